/*
 * Feeds bytes into an OpenSSL digest and renders bytes as lower-case hex. The constructor opens
 * the digest context, update_file_hasher adds pieces in call order, and finish_file_hasher_hex
 * takes the hasher over and returns the text. A failing OpenSSL call aborts the process.
 * append_hex serves both the digest and the preview.
 */
#include "download/file_hasher.hpp"

#include <cstdlib>
#include <utility>

#include <openssl/evp.h>

namespace quorvane::download {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The high nibble goes first: 0x4b gives '4', then 'b'.
void append_hex(std::string& out, unsigned char byte) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

const EVP_MD* message_digest(ChecksumAlgorithm algorithm) {
  return algorithm == ChecksumAlgorithm::Sha1 ? EVP_sha1() : EVP_sha256();
}

}  // namespace

struct FileHasher::Context {
  EVP_MD_CTX* ctx = nullptr;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

std::string_view checksum_algorithm_label(ChecksumAlgorithm algorithm) {
  return algorithm == ChecksumAlgorithm::Sha1 ? "SHA-1" : "SHA-256";
}

FileHasher::FileHasher(ChecksumAlgorithm algorithm) : algorithm_(algorithm), context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  // Only allocation can fail here, and the digests are always present in
  // libcrypto; treat either as fatal rather than hash nothing silently.
  if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, message_digest(algorithm), nullptr) != 1) {
    std::abort();
  }
}

// Defaulted here, where Context is complete, because unique_ptr has to see its destructor.
FileHasher::FileHasher(FileHasher&&) noexcept = default;
FileHasher& FileHasher::operator=(FileHasher&&) noexcept = default;
FileHasher::~FileHasher() = default;

void update_file_hasher(FileHasher& hasher, std::string_view bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(hasher.context_->ctx, bytes.data(), bytes.size()) != 1) std::abort();
}

std::string finish_file_hasher_hex(FileHasher&& hasher) {
  // Taking the hasher over frees the context on return and leaves the caller's object without one,
  // so it must not be fed or finished again.
  FileHasher owned = std::move(hasher);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(owned.context_->ctx, digest, &length) != 1) std::abort();
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) append_hex(hex, digest[i]);
  return hex;
}

std::string hex_bytes_preview(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return "aucun octet";
  std::string out;
  // Two digits and a blank per byte, one more than is used: two bytes reserve 6 and fill 5.
  out.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    if (!out.empty()) out.push_back(' ');
    append_hex(out, byte);
  }
  return out;
}

std::string hex_bytes_preview(std::string_view bytes) {
  return hex_bytes_preview(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvane::download
