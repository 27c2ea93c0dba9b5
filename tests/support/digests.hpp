#pragma once
// The SHA-1 and SHA-256 of some bytes as lowercase hex, for the suites that
// serve or check downloaded files.

#include <string>
#include <string_view>
#include <utility>

#include "download/file_hasher.hpp"

namespace quorvane::testing {

inline std::string digest_of(download::ChecksumAlgorithm algorithm, std::string_view bytes) {
  download::FileHasher hasher(algorithm);
  download::update_file_hasher(hasher, bytes);
  return download::finish_file_hasher_hex(std::move(hasher));
}

inline std::string sha1_of(std::string_view bytes) { return digest_of(download::ChecksumAlgorithm::Sha1, bytes); }

inline std::string sha256_of(std::string_view bytes) { return digest_of(download::ChecksumAlgorithm::Sha256, bytes); }

}  // namespace quorvane::testing
