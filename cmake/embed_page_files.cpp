// Build-time generator of the embedded page-file table.
//
//   quorvane-embed-page-files OUTPUT.cpp PAGE_BUILD_DIR
//
// Reads every file below PAGE_BUILD_DIR (the Vite build of ui/), compresses each
// one as a brotli stream, computes the script hashes the page server adds to the
// content security policy, places the keys in a perfect-hash table and writes
// one C++ source that defines quorvane::app::embedded_page_files().

#include <openssl/evp.h>

#include <algorithm>
#include <brotli/encode.h>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/page_files.hpp"

namespace fs = std::filesystem;
using quorvane::app::page_key_hash;

namespace {

struct PageFile {
  std::string key;
  std::string bytes;
  std::string compressed;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool ends_with_any(const std::string& key, std::initializer_list<const char*> suffixes) {
  const std::string k = lower(key);
  return std::ranges::any_of(suffixes, [&](const char* s) { return k.ends_with(s); });
}

bool is_text(const std::string& key) {
  return ends_with_any(key, {".html", ".js", ".mjs", ".css", ".svg", ".json", ".txt"});
}

std::optional<std::string> brotli_compress(const std::string& bytes, bool text) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t out_size = out.size();
  const int ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                                       text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                                       reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size,
                                       reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return std::nullopt;
  out.resize(out_size);
  return out;
}

// "'sha256-<standard base64 with padding>'" of the bytes.
std::string script_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(encoded_size)) + "'";
}

// The bodies of the <script> elements of an HTML page that have no src.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string lowered = lower(html);
  std::size_t pos = 0;
  while ((pos = lowered.find("<script", pos)) != std::string::npos) {
    const std::size_t tag_end = lowered.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::string tag = lowered.substr(pos, tag_end - pos);
    const std::size_t close = lowered.find("</script", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos &&
        tag.find("\nsrc=") == std::string::npos) {
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    pos = close + 1;
  }
  return scripts;
}

// A C++ string literal of the bytes: printable characters as they are, the rest
// as three-digit octal escapes (which never swallow a following digit).
void write_literal(std::ostream& out, std::string_view bytes) {
  out << '"';
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out << "\"\n\"";
      column = 0;
    }
    if (c == '"' || c == '\\' || c == '?') {
      out << '\\' << c;
      column += 2;
    } else if (c >= 0x20 && c < 0x7f) {
      out << c;
      column += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
      column += 4;
    }
  }
  out << '"';
}

struct Placement {
  std::uint64_t seed;
  std::vector<int> slot_of_file;
  std::size_t slot_count;
};

// Finds a seed under which no two keys share a slot; widens the table if needed.
std::optional<Placement> place_keys(const std::vector<PageFile>& files) {
  for (std::size_t slots = std::max<std::size_t>(1, 2 * files.size()); slots <= 64 * files.size() + 64; slots *= 2) {
    for (std::uint64_t seed = 0; seed < 2'000'000; ++seed) {
      std::vector<int> taken(slots, -1);
      std::vector<int> slot_of(files.size());
      bool clash = false;
      for (std::size_t i = 0; i < files.size() && !clash; ++i) {
        const auto slot = page_key_hash(seed, files[i].key) % slots;
        if (taken[slot] >= 0) clash = true;
        taken[slot] = static_cast<int>(i);
        slot_of[i] = static_cast<int>(slot);
      }
      if (!clash) return Placement{seed, std::move(slot_of), slots};
    }
  }
  return std::nullopt;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "[embed-page-files] %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: quorvane-embed-page-files OUTPUT.cpp PAGE_BUILD_DIR");
  const fs::path output = argv[1];
  const fs::path root = argv[2];

  std::vector<PageFile> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    PageFile file;
    file.key = "/" + it->path().lexically_relative(root).generic_string();
    auto bytes = read_file(it->path());
    if (!bytes) return fail("cannot read " + it->path().string());
    file.bytes = std::move(*bytes);
    auto compressed = brotli_compress(file.bytes, is_text(file.key));
    if (!compressed) return fail("cannot compress " + it->path().string());
    file.compressed = std::move(*compressed);
    files.push_back(std::move(file));
  }
  if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
  std::ranges::sort(files, {}, &PageFile::key);
  if (std::ranges::none_of(files, [](const PageFile& f) { return f.key == "/index.html"; })) {
    return fail("no index.html in " + root.string());
  }

  std::vector<const PageFile*> scripts;
  for (const auto& f : files) {
    if (ends_with_any(f.key, {".js", ".mjs"})) scripts.push_back(&f);
  }
  std::ranges::stable_sort(scripts, {}, [](const PageFile* f) { return lower(fs::path(f->key).filename().string()); });

  const auto placement = place_keys(files);
  if (!placement) return fail("no perfect hash found for the page files");

  std::ostringstream out;
  out << "// Generated at build time from the page build; do not edit.\n"
      << "#include \"app/page_files.hpp\"\n\n"
      << "namespace quorvane::app {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "constexpr std::string_view kData" << i << " = ";
    write_literal(out, files[i].compressed);
    out << "sv;\n";
  }
  out << "\nconstexpr EmbeddedPageFile kSlots[" << placement->slot_count << "] = {\n";
  for (std::size_t slot = 0; slot < placement->slot_count; ++slot) {
    const auto it = std::ranges::find(placement->slot_of_file, static_cast<int>(slot));
    if (it == placement->slot_of_file.end()) {
      out << "  {},\n";
      continue;
    }
    const auto i = static_cast<std::size_t>(it - placement->slot_of_file.begin());
    out << "  {";
    write_literal(out, files[i].key);
    out << "sv, kData" << i << ", " << files[i].bytes.size() << "},\n";
  }
  out << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const auto* f : scripts) out << "  \"" << script_hash(f->bytes) << "\"sv,\n";
  if (scripts.empty()) out << "  \"\"sv,\n";
  out << "};\n\n";

  std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes;
  for (const auto& f : files) {
    if (!ends_with_any(f.key, {".html"})) continue;
    std::vector<std::string> hashes;
    for (const auto& body : inline_scripts(f.bytes)) hashes.push_back(script_hash(body));
    inline_hashes.emplace_back(f.key, std::move(hashes));
  }
  for (std::size_t i = 0; i < inline_hashes.size(); ++i) {
    out << "constexpr std::string_view kInline" << i << "[] = {";
    for (const auto& h : inline_hashes[i].second) out << "\"" << h << "\"sv, ";
    if (inline_hashes[i].second.empty()) out << "\"\"sv";
    out << "};\n";
  }
  out << "constexpr InlineScriptHashes kInlineScriptHashes[] = {\n";
  for (std::size_t i = 0; i < inline_hashes.size(); ++i) {
    out << "  {";
    write_literal(out, inline_hashes[i].first);
    out << "sv, std::span<const std::string_view>(kInline" << i << ", " << inline_hashes[i].second.size()
        << ")},\n";
  }
  out << "};\n\nconstexpr EmbeddedPageFiles kPageFiles{\n"
      << "  kSlots, " << placement->seed << "ULL,\n"
      << "  std::span<const std::string_view>(kScriptHashes, " << scripts.size() << "),\n"
      << "  kInlineScriptHashes,\n};\n\n}  // namespace\n\n"
      << "const EmbeddedPageFiles& embedded_page_files() { return kPageFiles; }\n\n"
      << "}  // namespace quorvane::app\n";

  // Write only when the text changed, so an unchanged page rebuilds nothing.
  const std::string text = out.str();
  if (auto current = read_file(output); current && *current == text) return 0;
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) return fail("cannot write " + output.string());
  return 0;
}
