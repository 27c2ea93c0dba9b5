#pragma once
// Release signatures in the minisign format: the public key of the launcher's
// releases and the signature file published with each release. Every failure
// text names the "public key" or the "signature" it is about, so the page can
// tell the player which of the two went wrong.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvane::updater {

// A legacy "Ed" signature signs the whole file, which the signature library
// can only check in one piece held in memory; files signed so are refused
// above this size. The default "ED" form is read in pieces, whatever its size.
inline constexpr std::uint64_t kMaxLegacySignedBytes = 64ull * 1024 * 1024;

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 digest of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// `encoded`: the Base64 text of a whole public-key file (its comment line and
// its key line), as the launcher's settings carry it.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view encoded);

// `encoded`: the Base64 text of a whole signature file, as a release manifest
// carries it.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view encoded);

// Checks the key id and the signature of the trusted comment, then that each
// of `required_words` is one of the comment's blank- or tab-separated words.
// Needs no file: what the signer vouched for is known before any download.
std::expected<void, std::string> verify_minisign_comment(const MinisignPublicKey& key,
                                                         const MinisignSignature& signature,
                                                         std::initializer_list<std::string_view> required_words = {});

// The legacy-form refusal of a file of `size` bytes above `legacy_limit`.
std::expected<void, std::string> check_signed_size(const MinisignSignature& signature, std::uint64_t size,
                                                   std::uint64_t legacy_limit = kMaxLegacySignedBytes);

// Checks the key id, the signature of the file's content (read in pieces for
// the prehashed form; for the legacy form, refused above `legacy_limit` bytes
// before more than that is read) and the signature of the trusted comment.
std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                      const std::filesystem::path& file,
                                                      std::uint64_t legacy_limit = kMaxLegacySignedBytes);

}  // namespace quorvane::updater
