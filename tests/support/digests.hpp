#pragma once
// The SHA-1 and SHA-256 of some bytes as lowercase hex, for the suites that
// serve or check downloaded files. Computed with OpenSSL directly, not with
// the launcher's own hasher, so a fault in that hasher cannot agree with
// itself on both sides of a test.

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "download/file_hasher.hpp"

namespace quorvane::testing {

inline std::string digest_of(download::ChecksumAlgorithm algorithm, std::string_view bytes) {
  const EVP_MD* kind = algorithm == download::ChecksumAlgorithm::Sha1 ? EVP_sha1() : EVP_sha256();
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), raw, &length, kind, nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text += kDigits[raw[i] >> 4];
    text += kDigits[raw[i] & 15];
  }
  return text;
}

inline std::string sha1_of(std::string_view bytes) { return digest_of(download::ChecksumAlgorithm::Sha1, bytes); }

inline std::string sha256_of(std::string_view bytes) { return digest_of(download::ChecksumAlgorithm::Sha256, bytes); }

}  // namespace quorvane::testing
