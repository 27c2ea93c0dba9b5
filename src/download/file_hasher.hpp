#pragma once
// Running SHA-1 / SHA-256 digests and the printable form of a few raw bytes.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::download {

enum class ChecksumAlgorithm { Sha1, Sha256 };

// "SHA-1" or "SHA-256".
std::string_view checksum_algorithm_label(ChecksumAlgorithm algorithm);

// A digest fed in any number of pieces and finished once.
class FileHasher {
 public:
  explicit FileHasher(ChecksumAlgorithm algorithm);
  FileHasher(FileHasher&&) noexcept;
  FileHasher& operator=(FileHasher&&) noexcept;
  ~FileHasher();

  ChecksumAlgorithm algorithm() const { return algorithm_; }

 private:
  friend void update_file_hasher(FileHasher& hasher, std::string_view bytes);
  friend std::string finish_file_hasher_hex(FileHasher&& hasher);

  struct Context;
  ChecksumAlgorithm algorithm_;
  std::unique_ptr<Context> context_;
};

void update_file_hasher(FileHasher& hasher, std::string_view bytes);

// Lower-case hexadecimal: 40 digits for SHA-1, 64 for SHA-256.
std::string finish_file_hasher_hex(FileHasher&& hasher);

// Lower-case hexadecimal of each byte, separated by single blanks ("50 4b"),
// or "aucun octet" when there is none.
std::string hex_bytes_preview(std::span<const unsigned char> bytes);
std::string hex_bytes_preview(std::string_view bytes);

}  // namespace quorvane::download
