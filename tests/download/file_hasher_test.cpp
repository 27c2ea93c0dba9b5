/*
 * Checks the incremental hasher, the checksum labels, the byte preview and the HTTP status texts,
 * all without files or a network. A hasher is created for one algorithm, fed any number of pieces
 * and then finished once into lowercase hex.
 */
#include "download/file_hasher.hpp"
#include "net/http_status.hpp"

#include <gtest/gtest.h>

namespace quorvane::download {
namespace {

TEST(FileHasher, KnownDigestsInAnyNumberOfPieces) {
  struct Case {
    ChecksumAlgorithm algorithm;
    std::vector<std::string> pieces;
    const char* digest;
  };
  for (const Case& c : {
           Case{ChecksumAlgorithm::Sha1, {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
           Case{ChecksumAlgorithm::Sha1, {"a", "b", "", "c"}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
           Case{ChecksumAlgorithm::Sha256, {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           Case{ChecksumAlgorithm::Sha256, {"ab", "c"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
       }) {
    FileHasher hasher(c.algorithm);
    // With no pieces the loop does nothing, so finishing an unfed hasher must give the digest of
    // empty input. An empty piece in the middle must not change the result.
    for (const std::string& piece : c.pieces) update_file_hasher(hasher, piece);
    // Finishing takes the hasher by move, so each case builds a new one.
    EXPECT_EQ(finish_file_hasher_hex(std::move(hasher)), c.digest);
  }
}

TEST(FileHasher, LabelsAndBytePreview) {
  EXPECT_EQ(checksum_algorithm_label(ChecksumAlgorithm::Sha1), "SHA-1");
  EXPECT_EQ(checksum_algorithm_label(ChecksumAlgorithm::Sha256), "SHA-256");
  EXPECT_EQ(hex_bytes_preview(std::string_view()), "aucun octet");
  EXPECT_EQ(hex_bytes_preview(std::string_view("PK")), "50 4b");
  EXPECT_EQ(hex_bytes_preview(std::string_view("\x3c\x21", 2)), "3c 21");
  // The explicit length is needed: without it the view would end at the leading zero byte and be
  // empty.
  EXPECT_EQ(hex_bytes_preview(std::string_view("\x00\xff", 2)), "00 ff");
}

TEST(HttpStatus, TextOfKnownAndUnknownCodes) {
  EXPECT_EQ(net::http_status_text(404), "404 Not Found");
  EXPECT_EQ(net::http_status_text(503), "503 Service Unavailable");
  EXPECT_EQ(net::http_status_text(203), "203 Non Authoritative Information");
  EXPECT_EQ(net::http_status_text(418), "418 I'm a teapot");
  EXPECT_EQ(net::http_status_text(511), "511 Network Authentication Required");
  // Codes without a known reason keep their number and get a placeholder, even 0.
  EXPECT_EQ(net::http_status_text(306), "306 <unknown status code>");
  EXPECT_EQ(net::http_status_text(599), "599 <unknown status code>");
  EXPECT_EQ(net::http_status_text(0), "0 <unknown status code>");
}

}  // namespace
}  // namespace quorvane::download
