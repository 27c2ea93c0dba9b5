#pragma once
// The page's files (the Vite build of ui/), compressed with brotli and compiled
// into the program. Nothing of the page is read from disk at run time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane::app {

struct EmbeddedPageFile {
  std::string_view key;         // path below the build folder with a leading "/"; empty for a free slot
  std::string_view compressed;  // the file as one brotli stream
  std::size_t size = 0;         // bytes of the file once decompressed
};

struct InlineScriptHashes {
  std::string_view page;                     // key of an HTML file
  std::span<const std::string_view> hashes;  // "'sha256-…'" of each inline script of that page
};

struct EmbeddedPageFiles {
  // Perfect-hash table: each key sits in slot page_key_hash(seed, key) % size.
  std::span<const EmbeddedPageFile> slots;
  std::uint64_t seed = 0;
  // "'sha256-<base64>'" of every script file, ordered by file name ignoring case;
  // added to script-src of every HTML page served.
  std::span<const std::string_view> script_hashes;
  std::span<const InlineScriptHashes> inline_script_hashes;
};

// Shared by the table generator and the lookup, so both place keys alike.
constexpr std::uint64_t page_key_hash(std::uint64_t seed, std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// The file stored under exactly this key, or null.
inline const EmbeddedPageFile* find_page_file(const EmbeddedPageFiles& files, std::string_view key) {
  if (files.slots.empty()) return nullptr;
  const auto& slot = files.slots[page_key_hash(files.seed, key) % files.slots.size()];
  return (!slot.key.empty() && slot.key == key) ? &slot : nullptr;
}

// The hashes of the inline scripts of one HTML page (none for most pages).
inline std::span<const std::string_view> inline_script_hashes_of(const EmbeddedPageFiles& files,
                                                                 std::string_view page_key) {
  for (const auto& entry : files.inline_script_hashes) {
    if (entry.page == page_key) return entry.hashes;
  }
  return {};
}

// The table compiled from the page build; defined by the generated source.
const EmbeddedPageFiles& embedded_page_files();

}  // namespace quorvane::app
