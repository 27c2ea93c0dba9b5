// What the updater reads from the content server, from any bytes: the release
// manifest and the versions it compares, and the minisign public key and
// signature files (as given, and as the Base64 of any file, so the lines
// inside are reached too). Each gives its value or a failure text naming what
// it is about; a signature that was read is checked against a key with its id
// without a crash, and never accepted for a file it does not sign.
#include <sodium.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"
#include "updater/release_manifest.hpp"

namespace {

using namespace quorvane::updater;

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

void check_key(std::string_view encoded) {
  auto key = parse_minisign_public_key(encoded);
  if (!key && key.error().find("(public key)") == std::string::npos) std::abort();
}

void check_signature(std::string_view encoded) {
  auto signature = parse_minisign_signature(encoded);
  if (!signature) {
    if (signature.error().find("(signature)") == std::string::npos) std::abort();
    return;
  }
  // An all-zero key with the signature's id: the check runs to its end and
  // refuses (no signature made with a real key verifies under it).
  MinisignPublicKey key;
  key.key_id = signature->key_id;
  if (verify_minisign_file(key, *signature, "/dev/null")) std::abort();
}

void check_versions(std::string_view text) {
  const auto half = text.size() / 2;
  auto a = parse_release_version(text.substr(0, half));
  auto b = parse_release_version(text.substr(half));
  if (a) {
    if ((*a <=> *a) != 0) std::abort();
  }
  if (a && b) {
    const auto ab = *a <=> *b;
    const auto ba = *b <=> *a;
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  }
  auto manifest = read_release_manifest(text);
  if (manifest && !parse_release_version(manifest->version)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_key(rest); break;
    case 1: check_key(base64(rest)); break;
    case 2: check_signature(rest); break;
    case 3: check_signature(base64(rest)); break;
    default: check_versions(rest); break;
  }
  return 0;
}
