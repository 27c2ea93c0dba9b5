/*
 * Reads minisign public keys and signatures and checks them with libsodium. Both parsers decode
 * twice: the outer Base64 gives the text of a small file, whose lines are then checked and decoded
 * into fixed-size arrays. Verifying a file compares key ids, checks the signature over the digest
 * or the whole content, and ends with the trusted comment's own signature. The comment check also
 * stands alone, so a caller can run it with required words before it has the file.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "result/try.hpp"

namespace quorvane::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kReadPiece = 64 * 1024;

// sodium_init returns 1 when the library is already initialised, so calling this at the start of
// each entry point that uses libsodium is harmless; a negative result is the failure.
std::expected<void, std::string> ready() {
  if (sodium_init() < 0) return std::unexpected("La bibliothèque de vérification ne démarre pas (signature).");
  return {};
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Three bytes for each full group of four characters, plus room for a partial group. A
  // 56-character key line gets 45 bytes and decodes to 42.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so a blank or line break inside the text stops the decoding.
  // Because `end` is passed, libsodium does not report such a stop as an error; comparing `end`
  // with the end of the text is what refuses trailing characters.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, so its buffer must outlive them. A final line end adds no
  // empty line ("a\nb\n" gives two), while an empty line in between is kept and shifts the ones
  // after it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The blank- or tab-separated words of a trusted comment.
std::vector<std::string_view> words_of(std::string_view text) {
  // Runs of separators give no empty words, and a blank text gives none at all. The words are
  // views into `text`.
  std::vector<std::string_view> words;
  for (;;) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return words;
    text.remove_prefix(start);
    const auto end = text.find_first_of(" \t");
    words.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return words;
    text.remove_prefix(end);
  }
}

// Returning std::unexpected rather than a full result lets the same helper serve functions with
// different value types.
std::unexpected<std::string> key_error(std::string_view reason) {
  return std::unexpected("Clé de vérification des mises à jour invalide (public key) : " + std::string(reason));
}

std::unexpected<std::string> signature_error(std::string_view reason) {
  return std::unexpected("Signature de la mise à jour invalide (signature) : " + std::string(reason));
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& source, std::size_t from) {
  // Does no bounds check: callers must first make sure that `source` holds at least `from` + N
  // bytes.
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), N, target.begin());
}

std::unexpected<std::string> unreadable(const std::filesystem::path& file) {
  return std::unexpected("Impossible de lire la mise à jour téléchargée '" + file.string() + "'.");
}

std::unexpected<std::string> legacy_too_large(std::uint64_t legacy_limit) {
  return signature_error("une signature à l'ancien format (Ed) ne couvre pas plus de " +
                         std::to_string(legacy_limit) + " octets");
}

// The whole file, for the legacy form; refused as soon as it passes the limit,
// so no more than that is ever held.
std::expected<std::vector<std::uint8_t>, std::string> read_whole(const std::filesystem::path& file,
                                                                 std::uint64_t legacy_limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable(file);
  std::vector<std::uint8_t> bytes;
  std::error_code unknown_size;
  // The size is an early refusal and a hint for reserving memory. If it cannot be read, the limit
  // in the loop still holds.
  const auto size = std::filesystem::file_size(file, unknown_size);
  if (!unknown_size) {
    if (size > legacy_limit) return legacy_too_large(legacy_limit);
    bytes.reserve(static_cast<std::size_t>(size));
  }
  std::vector<char> piece(kReadPiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually comes up short and sets the fail bit, but its bytes still count;
    // gcount tells how many there are.
    const auto got = static_cast<std::size_t>(in.gcount());
    // The file may still grow while it is read.
    if (got > legacy_limit - bytes.size()) return legacy_too_large(legacy_limit);
    // `bytes` stays within `legacy_limit` after this, which keeps the subtraction above from
    // wrapping in the next round.
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  // Reaching the end also sets the fail bit, so bad() is what separates a read error from a normal
  // end.
  if (in.bad()) return unreadable(file);
  return bytes;
}

// Hashes piece by piece, so memory use does not grow with the file. The digest length is part of
// BLAKE2b's parameters: init and final must both get the same 64 bytes, with no key, to match what
// the signer computed.
std::expected<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>, std::string> blake2b_512(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable(file);
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> piece(kReadPiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = in.gcount();
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  if (in.bad()) return unreadable(file);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view encoded) {
  TRY(ready());
  if (encoded.empty()) return key_error("aucune clé n'est configurée");
  const auto file = from_base64(encoded);
  if (!file) return key_error("le texte n'est pas du Base64");
  // `text` and `lines` view the bytes held by `file`, which must stay alive until the parsing is
  // done.
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return key_error("ce n'est pas un fichier de clé");
  const auto key = from_base64(lines[1]);
  // Two bytes of algorithm, eight of key id and 32 of key: 42 in all, which is why the copies
  // below start at 2 and 10.
  if (!key || key->size() != 2 + 8 + 32) return key_error("la ligne de la clé est illisible");
  // A key is marked "Ed" for both signature forms; the "ED" variant is accepted in signatures
  // alone.
  if ((*key)[0] != 'E' || (*key)[1] != 'd') return key_error("algorithme de clé inconnu");
  MinisignPublicKey parsed;
  copy_into(parsed.key_id, *key, 2);
  copy_into(parsed.key, *key, 10);
  return parsed;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view encoded) {
  TRY(ready());
  const auto file = from_base64(encoded);
  if (!file) return signature_error("le texte n'est pas du Base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto lines = lines_of(text);
  // The order is fixed: untrusted comment, signature, trusted comment, global signature. Lines
  // after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return signature_error("ce n'est pas un fichier de signature");
  }
  const auto signature = from_base64(lines[1]);
  if (!signature || signature->size() != 2 + 8 + 64) return signature_error("la ligne de signature est illisible");
  MinisignSignature parsed;
  // The case of the second letter picks the form: "ED" signs the digest, "Ed" the file itself.
  if ((*signature)[0] == 'E' && (*signature)[1] == 'D') {
    parsed.prehashed = true;
  } else if (!((*signature)[0] == 'E' && (*signature)[1] == 'd')) {
    return signature_error("algorithme de signature inconnu");
  }
  copy_into(parsed.key_id, *signature, 2);
  copy_into(parsed.signature, *signature, 10);
  // Kept byte for byte, trailing blanks included, because the global signature covers this exact
  // text.
  parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return signature_error("la signature du commentaire est illisible");
  copy_into(parsed.global_signature, *global, 0);
  return parsed;
}

std::expected<void, std::string> verify_minisign_comment(const MinisignPublicKey& key,
                                                         const MinisignSignature& signature,
                                                         std::initializer_list<std::string_view> required_words) {
  TRY(ready());
  if (signature.key_id != key.key_id) return signature_error("la signature vient d'une autre clé");
  // The trusted comment is signed together with the file's signature, so it
  // cannot be edited without the key.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  // The order matters: the 64 signature bytes come first, then the comment, as they were signed.
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return signature_error("le commentaire de confiance a été modifié");
  }
  const auto words = words_of(signature.trusted_comment);
  for (std::string_view required : required_words) {
    // Whole words are compared, so "version:1.2.10" does not satisfy a required "version:1.2.1".
    if (std::ranges::find(words, required) == words.end()) {
      return signature_error("le commentaire de confiance ne contient pas « " + std::string(required) + " »");
    }
  }
  return {};
}

// A size equal to the limit passes, and the prehashed form passes at any size.
std::expected<void, std::string> check_signed_size(const MinisignSignature& signature, std::uint64_t size,
                                                   std::uint64_t legacy_limit) {
  if (!signature.prehashed && size > legacy_limit) return legacy_too_large(legacy_limit);
  return {};
}

std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                      const std::filesystem::path& file, std::uint64_t legacy_limit) {
  TRY(ready());
  if (signature.key_id != key.key_id) return signature_error("la signature vient d'une autre clé");

  int verified = -1;
  if (signature.prehashed) {
    TRY_ASSIGN(digest, blake2b_512(file));
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    TRY_ASSIGN(content, read_whole(file, legacy_limit));
    verified = crypto_sign_verify_detached(signature.signature.data(), content.data(), content.size(), key.key.data());
  }
  // libsodium returns 0 for a match and -1 otherwise.
  if (verified != 0) return signature_error("le fichier ne correspond pas à sa signature");
  // Called without required words: this confirms the comment's signature, not what it says. A
  // caller that depends on the version or platform must ask for those words itself.
  return verify_minisign_comment(key, signature);
}

}  // namespace quorvane::updater
