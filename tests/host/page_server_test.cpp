// The page server over the embedded page files and over small hand-made
// tables; the asset protocol's scope over a scratch data folder.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "app/page_server.hpp"
#include "storage/test_support.hpp"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;
using storage::testing::read_bytes;
using storage::testing::TempFolder;
using storage::testing::write_bytes;

// The script-src directive stands between two others, so an exact comparison shows that the hashes
// go into the middle and the rest stays unchanged.
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline';";
// The explicit lengths keep the zero bytes, at which a plain C-string constructor would stop. The
// 8 signature bytes are followed by the IHDR chunk's length and name; what comes after is no real
// picture, so only the leading bytes can identify it as PNG.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "rest-of-picture";

// Names are compared with their case, and the first match wins. An absent header and one with an
// empty value both give an empty string.
std::string header(const PageResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return {};
}

// Builds a hash source as a Content-Security-Policy writes it; the single quotes are part of that
// syntax. A SHA-256 digest is 32 bytes, which become 44 base64 characters plus the terminating NUL
// that EVP_EncodeBlock writes, so 64 bytes are enough.
std::string sha256_source(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char encoded[64];
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n)) + "'";
}

std::string brotli(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  // `size` goes in as the room available and comes back as the bytes written, which the resize
  // below then trims to.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A page-file table built at run time, placed like the build's generator does.
using Contents = std::map<std::string, std::string>;

// The table handed out is made of views into this object's own strings and vectors. The object
// must therefore outlive each use of files(), and it cannot be copied: a copied table would still
// point into the original's storage.
class HandMadeTable {
 public:
  HandMadeTable(const HandMadeTable&) = delete;
  HandMadeTable& operator=(const HandMadeTable&) = delete;

  // contents: key → file bytes; a value starting with "!corrupt" is stored as
  // a stream that does not decompress.
  explicit HandMadeTable(Contents contents,
                         std::map<std::string, std::vector<std::string>> inline_hashes = {})
      : contents_(std::move(contents)), inline_hash_texts_(std::move(inline_hashes)) {
    // All streams are stored before a slot takes a view of one. A later push_back could move the
    // strings and leave earlier views dangling.
    for (const auto& [key, bytes] : contents_) {
      compressed_.push_back(bytes.starts_with("!corrupt") ? std::string("\xff\xff\xff garbage") : brotli(bytes));
    }
    // Tries seeds 0, 1, 2 and so on until no two keys fall into the same slot. Each attempt starts
    // from an empty slot array.
    for (std::uint64_t seed = 0;; ++seed) {
      // Four slots per key make a clash-free seed quick to find: 11 files get 45 slots. The extra
      // one keeps the modulo below from dividing by zero when a table has no files.
      std::vector<EmbeddedPageFile> slots(4 * contents_.size() + 1);
      bool clash = false;
      std::size_t i = 0;
      for (const auto& [key, bytes] : contents_) {
        auto& slot = slots[page_key_hash(seed, key) % slots.size()];
        // An empty key marks a free slot. After a clash the slot is simply overwritten, since the
        // whole attempt is thrown away.
        if (!slot.key.empty()) clash = true;
        // compressed_ was filled in the map's key order, the order walked here, so the running
        // index pairs each key with its own stream. The size stored is that of the bytes before
        // compression.
        slot = {key, compressed_[i++], bytes.size()};
      }
      if (!clash) {
        slots_ = std::move(slots);
        table_.slots = slots_;
        // The seed goes with the slots, because a key hashes to its place only under the seed that
        // put it there.
        table_.seed = seed;
        break;
      }
    }
    for (const auto& [page, hashes] : inline_hash_texts_) {
      auto& views = inline_views_.emplace_back();
      for (const auto& h : hashes) views.emplace_back(h);
    }
    std::size_t i = 0;
    // This second walk over the same map keeps the same order, so inline_views_[i] belongs to the
    // page at hand. The entries are handed to the table once the vector has stopped growing.
    for (const auto& [page, hashes] : inline_hash_texts_) inline_entries_.push_back({page, inline_views_[i++]});
    table_.inline_script_hashes = inline_entries_;
    table_.script_hashes = script_hashes_;
  }

  const EmbeddedPageFiles& files() const { return table_; }

 private:
  std::map<std::string, std::string> contents_;
  std::map<std::string, std::vector<std::string>> inline_hash_texts_;
  std::vector<std::string> compressed_;
  std::vector<EmbeddedPageFile> slots_;
  std::vector<std::vector<std::string_view>> inline_views_;
  std::vector<InlineScriptHashes> inline_entries_;
  // The order matters: the expected policies below list these two first, in this order, before a
  // page's own inline hashes.
  std::vector<std::string_view> script_hashes_{"'sha256-AAAA'", "'sha256-BBBB'"};
  EmbeddedPageFiles table_;
};

// Free slots are skipped, and the keys are sorted because their order in the table comes from the
// hash.
std::vector<std::string> embedded_keys() {
  std::vector<std::string> keys;
  for (const auto& slot : embedded_page_files().slots) {
    if (!slot.key.empty()) keys.emplace_back(slot.key);
  }
  std::ranges::sort(keys);
  return keys;
}

// Gives the alphabetically first match, or an empty string when there is none, which callers must
// check before using it as a path.
std::string first_key_ending(std::string_view suffix) {
  for (const auto& key : embedded_keys()) {
    if (key.ends_with(suffix)) return key;
  }
  return {};
}

TEST(EmbeddedPageFiles, HoldTheWholePageBuildExactly) {
  const auto keys = embedded_keys();
  ASSERT_NE(std::ranges::find(keys, "/index.html"), keys.end());
  const fs::path dist = fs::path(QUORVANE_SOURCE_DIR) / "ui" / "dist";
  std::size_t files_on_disk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) files_on_disk += entry.is_regular_file() ? 1 : 0;
  // Equal counts, together with the byte comparison of each key against its file below, show that
  // neither side has a file the other lacks.
  EXPECT_EQ(keys.size(), files_on_disk) << "the build embeds every file of " << dist;

  std::vector<std::pair<std::string, std::string>> scripts;  // lower-cased file name, hash
  for (const auto& key : keys) {
    const EmbeddedPageFile* file = find_page_file(embedded_page_files(), key);
    ASSERT_NE(file, nullptr) << key;
    auto bytes = decompress_page_file(*file);
    ASSERT_TRUE(bytes) << key << ": " << bytes.error();
    EXPECT_EQ(bytes->size(), file->size) << key;
    // The key's leading slash is dropped because joining an absolute path to `dist` would replace
    // `dist` altogether.
    EXPECT_EQ(*bytes, read_bytes(dist / key.substr(1))) << key;
    if (key.ends_with(".js")) {
      std::string name = fs::path(key).filename().string();
      std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      scripts.emplace_back(name, sha256_source(*bytes));
    }
  }
  // The hashes are expected in the order of the lower-cased file names, without their folders.
  // "B.js" thus comes after "a.js", where plain byte order would put it first.
  std::ranges::sort(scripts);
  std::vector<std::string> expected;
  for (const auto& s : scripts) expected.push_back(s.second);
  const auto& hashes = embedded_page_files().script_hashes;
  EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected);
  EXPECT_TRUE(inline_script_hashes_of(embedded_page_files(), "/index.html").empty());
  EXPECT_EQ(find_page_file(embedded_page_files(), "/no-such-file.js"), nullptr);
}

TEST(PageServer, AnswersTheEmbeddedPage) {
  const auto& files = embedded_page_files();
  const std::string script = first_key_ending(".js");
  const std::string style = first_key_ending(".css");
  const std::string icon = first_key_ending(".svg");
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  ASSERT_FALSE(icon.empty());
  // Percent-encoding the first letter of the file name must not matter.
  std::string encoded_script = script;
  const auto name_at = encoded_script.rfind('/') + 1;
  // Room for the percent sign, two hex digits and the closing NUL: an "i" becomes "%69".
  char escape[4];
  std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(encoded_script[name_at]));
  encoded_script.replace(name_at, 1, escape);

  struct Case {
    std::string path;
    std::string type;
    std::string key;  // the file expected
  };
  const Case cases[] = {
      {"", "text/html", "/index.html"},
      {"/", "text/html", "/index.html"},
      {"/index.html", "text/html", "/index.html"},
      {"/index.html/", "text/html", "/index.html"},
      {"/index", "text/html", "/index.html"},           // "{path}.html"
      {"/settings/skins", "text/html", "/index.html"},  // no such file: the start page
      {"/assets/missing-abc.js", "text/html", "/index.html"},
      {script, "text/javascript", script},
      {encoded_script, "text/javascript", script},
      {style, "text/css", style},
      {icon, "image/svg+xml", icon},
  };
  // The expected directive repeats the table's hashes in the table's own order, so a reordered or
  // dropped hash fails the search below.
  std::string script_src = "script-src 'self'";
  for (auto h : files.script_hashes) script_src += " " + std::string(h);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PageResponse r = serve(files, kPolicy, c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.body, read_bytes(fs::path(QUORVANE_SOURCE_DIR) / "ui" / "dist" / c.key.substr(1)));
    const std::string csp = header(r, "Content-Security-Policy");
    if (c.key == "/index.html") {
      // The semicolon added to the search text makes sure that nothing follows the last hash in
      // the directive.
      EXPECT_NE(csp.find(script_src + ";"), std::string::npos) << csp;
      EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << csp;
    } else {
      EXPECT_TRUE(csp.empty());
    }
  }
}

TEST(PageServer, FollowsTheLookupOrderAndTypesByBytesThenExtension) {
  const HandMadeTable table(Contents{
      {"/index.html", "<!DOCTYPE html><title>start</title>"},
      {"/docs.html", "<html>docs</html>"},
      {"/guide/index.html", "<html>guide</html>"},
      {"/guide.txt", "plain guide"},
      {"/picture", kPng},
      {"/logo.svg", "<html>an svg that looks like html</html>"},
      {"/data.json", "{\"a\":1}"},
      {"/module.mjs", "export {}"},
      {"/page.js", "<html>not a script at all</html>"},
      {"/archive.bin", "\x01\x02"},
      {"/broken.js", "!corrupt"},
  }, {{"/docs.html", {"'sha256-INLINE'"}}});

  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  // "/guide" has neither an exact file nor a "/guide.html", so it reaches "/guide/index.html".
  // HTML bytes outweigh the ".js" extension but not ".svg", and ".txt" falls back to the generic
  // binary type.
  const Case cases[] = {
      {"/docs", 200, "text/html", "<html>docs</html>"},
      {"/guide", 200, "text/html", "<html>guide</html>"},
      {"/guide/", 200, "text/html", "<html>guide</html>"},
      {"/guide.txt", 200, "application/octet-stream", "plain guide"},
      {"/picture", 200, "image/png", kPng},
      {"/logo.svg", 200, "image/svg+xml", "<html>an svg that looks like html</html>"},
      {"/data.json", 200, "application/json", "{\"a\":1}"},
      {"/module.mjs", 200, "text/javascript", "export {}"},
      {"/page.js", 200, "text/html", "<html>not a script at all</html>"},
      {"/archive.bin", 200, "application/octet-stream", "\x01\x02"},
      {"/d%6Fcs.html", 200, "text/html", "<html>docs</html>"},
      {"/broken.js", 500, "text/plain", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PageResponse r = serve(table.files(), kPolicy, c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.type);
    // For the stream that cannot be decompressed only the status and type are fixed; the text of
    // the failure is left open.
    if (c.status == 200) {
      EXPECT_EQ(r.body, c.body);
    }
  }

  // The hashes of the served page's own inline scripts follow the shared ones.
  EXPECT_EQ(header(serve(table.files(), kPolicy, "/docs"), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB' 'sha256-INLINE'; "
            "style-src 'self' 'unsafe-inline';");
  EXPECT_EQ(header(serve(table.files(), kPolicy, "/guide"), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; style-src 'self' 'unsafe-inline';");
  // The policy follows the file served: the start page behind a missing
  // ".svg" path keeps it, a script that looks like HTML gets none.
  const PageResponse missing_svg = serve(table.files(), kPolicy, "/missing.svg");
  // The type comes from the path asked for, although the body is the start page's.
  EXPECT_EQ(missing_svg.content_type, "image/svg+xml");
  EXPECT_EQ(missing_svg.body, "<!DOCTYPE html><title>start</title>");
  EXPECT_EQ(header(missing_svg, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; style-src 'self' 'unsafe-inline';");
  EXPECT_TRUE(serve(table.files(), kPolicy, "/page.js").headers.empty());
  // Without a policy, no header at all.
  EXPECT_TRUE(serve(table.files(), "", "/").headers.empty());
}

TEST(PageServer, AnswersFiveHundredWithoutAStartPage) {
  const HandMadeTable broken_start(Contents{{"/index.html", "!corrupt"}, {"/app.js", "x"}});
  EXPECT_EQ(serve(broken_start.files(), kPolicy, "/").status, 500);
  // A start page that cannot be decompressed fails only the requests that need it; other files are
  // still answered.
  EXPECT_EQ(serve(broken_start.files(), kPolicy, "/app.js").status, 200);
  const HandMadeTable no_start(Contents{{"/app.js", "x"}});
  EXPECT_EQ(serve(no_start.files(), kPolicy, "/elsewhere").status, 500);
  EXPECT_EQ(serve(EmbeddedPageFiles{}, kPolicy, "/").status, 500);
}

TEST(PageServer, AddsScriptHashesToThePolicy) {
  const std::string_view hashes[] = {"'sha256-A='", "'sha256-B='"};
  struct Case {
    std::string_view policy;
    std::string_view expected;
  };
  // The cases cover four rules: other directives keep their place, a missing 'self' is put first,
  // an absent script-src is added at the end, and a hash already listed is not repeated. The last
  // case also expects a lower-cased name, single spaces and no empty directives.
  const Case cases[] = {
      {"default-src 'self'; script-src 'self'; img-src 'self' data:;",
       "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B='; img-src 'self' data:;"},
      {"script-src https://cdn.example", "script-src 'self' https://cdn.example 'sha256-A=' 'sha256-B=';"},
      {"default-src 'none'", "default-src 'none'; script-src 'self' 'sha256-A=' 'sha256-B=';"},
      {"  Script-Src   'self' 'sha256-A=' ;;", "script-src 'self' 'sha256-A=' 'sha256-B=';"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_with_script_hashes(c.policy, hashes, {}), c.expected) << c.policy;
}

TEST(PageServer, DecodesPercentEscapesAndRequestPaths) {
  EXPECT_EQ(percent_decode("%41%2fb%20c"), "A/b c");
  // An escape with digits that are not hexadecimal, or one cut short by the end of the text, stays
  // as written.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(request_path_of("quorvane://localhost/assets/a.js?v=1#top"), "/assets/a.js");
  EXPECT_EQ(request_path_of("quorvane://localhost"), "");
  EXPECT_EQ(request_path_of("quorvane://localhost/"), "/");
  // The query can follow the host directly; the path is then empty, not "/".
  EXPECT_EQ(request_path_of("quorvane://localhost?x"), "");
}

// --- the asset protocol --------------------------------------------------

// What the page's convertFileSrc makes of a path (encodeURIComponent).
std::string asset_url(std::string_view path) {
  std::string out = "asset://localhost/";
  for (unsigned char c : path) {
    // These characters stay as they are; others are escaped byte by byte, the slash included, so
    // "/a b" becomes "%2Fa%20b". A UTF-8 letter gives one escape per byte.
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(skins / "sub");
    // This sibling's name begins with "skins", so a scope check that merely compared text prefixes
    // would let it through.
    fs::create_directories(root / "skins-evil");
    write_bytes(skins / "alex.png", kPng);
    write_bytes(skins / "sub" / "steve.png", kPng);
    write_bytes(skins / "skins.json", "{\"version\":1}");
    // The word "secret" in this file is what the refused answers are searched for.
    write_bytes(root / "auth_session.json", "{\"access_token\":\"secret\"}");
    write_bytes(root / "skins-evil" / "x.png", kPng);
    // The link's own path lies inside the skins folder and ends in ".png"; only following it shows
    // that its target lies outside.
    fs::create_symlink(root / "auth_session.json", skins / "link.png");
  }

  TempFolder data;
  fs::path root = data.path() / "Launcher Quorvane";
  fs::path skins = root / "skins";
  // Members are initialised in the order declared, before SetUp runs, so the scope is built while
  // the skins folder does not exist yet.
  AssetScope scope = skin_asset_scope(data.path());
};

TEST_F(AssetScopeTest, ServesSkinImagesAndNothingElse) {
  struct Case {
    std::string url;
    int status;
  };
  const std::string s = skins.string();
  // A path with ".." is judged by where it ends: "/sub/../alex.png" stays inside and is served. A
  // missing file gives 404 only within the scope; outside it the answer is 403.
  const Case cases[] = {
      {asset_url(s + "/alex.png"), 200},
      {asset_url(s + "/sub/steve.png"), 200},
      {asset_url(s + "/sub/../alex.png"), 200},
      {asset_url(s + "/skins.json"), 200},
      {asset_url(s + "/missing.png"), 404},
      {asset_url(s), 403},  // the folder itself is not below it
      {asset_url(root.string() + "/auth_session.json"), 403},
      {asset_url(s + "/../auth_session.json"), 403},
      {"asset://localhost/" + s + "/%2E%2E/auth_session.json", 403},
      {"asset://localhost/" + s + "/../auth_session.json", 403},
      {asset_url(s + "/link.png"), 403},  // a link out of the folder
      {asset_url(root.string() + "/skins-evil/x.png"), 403},
      {asset_url("Launcher Quorvane/skins/alex.png"), 403},  // relative
      {asset_url("/etc/passwd"), 403},
      {"asset://localhost", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const PageResponse r = serve_asset(scope, c.url);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(r.body, read_bytes(percent_decode(c.url.substr(std::string("asset://localhost/").size()))));
      // Asset URLs have another origin than the page, so the page needs this header to read their
      // bytes.
      EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    } else {
      EXPECT_EQ(r.body.find("secret"), std::string::npos);
    }
  }
  EXPECT_EQ(serve_asset(scope, asset_url(s + "/alex.png")).content_type, "image/png");
  // A default-built scope permits no folder, so even a valid skin is refused.
  EXPECT_EQ(serve_asset(AssetScope{}, asset_url(s + "/alex.png")).status, 403);
}

// A file dropped in the skins folder may be anything: one past the cap is
// refused from its size, without being read into memory (the sparse gigabyte
// would otherwise take a gigabyte and seconds to answer).
TEST_F(AssetScopeTest, RefusesFilesPastTheCapWithoutReadingThem) {
  // Exactly at the cap, PNG lead included; the next file is one byte longer, which pins the limit
  // as inclusive.
  const std::string picture = kPng + std::string(kMaxAssetBytes - kPng.size(), 'p');
  write_bytes(skins / "at-cap.png", picture);
  write_bytes(skins / "past-cap.png", picture + "p");
  write_bytes(skins / "huge.png", kPng);
  fs::resize_file(skins / "huge.png", std::uintmax_t{1} << 30);

  const PageResponse at_cap = serve_asset(scope, asset_url(skins.string() + "/at-cap.png"));
  EXPECT_EQ(at_cap.status, 200);
  EXPECT_EQ(at_cap.body.size(), kMaxAssetBytes);
  EXPECT_EQ(at_cap.content_type, "image/png");
  for (const char* name : {"past-cap.png", "huge.png"}) {
    SCOPED_TRACE(name);
    const PageResponse r = serve_asset(scope, asset_url(skins.string() + "/" + name));
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.content_type, "text/plain");
    // A plain truth check, since EXPECT_EQ would print the whole body on failure, possibly many
    // megabytes.
    EXPECT_TRUE(r.body == "asset too large") << "a body of " << r.body.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorvane::app
