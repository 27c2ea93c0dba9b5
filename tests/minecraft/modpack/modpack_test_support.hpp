/*
 * Turns lists of PackFile into a manifest document, then into JSON, and has ModpackWorld serve
 * that text and the files' bytes from its server. The services it hands out point at this server
 * and at the scratch folder. A test first publishes a pack and puts local files in place, then
 * runs a command on the services, and last reads back the recorded requests and the listing of
 * `mods`. InFlightCounter works on its own: its handlers take the place of the published answers
 * where a test needs to know how many downloads overlap.
 */
#pragma once
// A data folder in a scratch folder, a content server on loopback that
// serves a manifest and its files, and the helpers the modpack suites share.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/remote.hpp"
#include "fakes/fake_http_server.hpp"
#include "services/services.hpp"
#include "storage/layout.hpp"
#include "support/digests.hpp"
#include "support/scratch.hpp"
#include "support/services.hpp"

namespace quorvane::minecraft::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using quorvane::testing::read_bytes;
using quorvane::testing::ScopedEnv;
using quorvane::testing::TempFolder;
using quorvane::testing::sha256_of;
using quorvane::testing::write_bytes;

// Changes a to z only and leaves digits alone, so a hex digest keeps its value.
inline std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One entry of a served manifest and the bytes the server holds for it.
struct PackFile {
  // Written to the manifest as it stands, `mods/` included, and also used for the server route.
  std::string path;
  std::string content;
  // Writes the digest in capitals, to show that the comparison ignores case.
  bool upperCaseDigest = false;
};

// Contents differ in number and length, so no two share a size or digest: file 2 is
// "mods/mod02.jar" and ends in 74 x's. Two-digit names keep byte order equal to number order below
// 100.
inline std::vector<PackFile> numbered_pack(std::size_t count) {
  std::vector<PackFile> files;
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back({fmt::format("mods/mod{:02}.jar", i), fmt::format("jar number {} {}", i, std::string(i * 37, 'x'))});
  }
  return files;
}

// Size and digest are computed from the content, so they match what publish() serves. The versions
// must stay equal to those in the suites' main_instance().
inline documents::RemoteModpackManifest manifest_document(const std::vector<PackFile>& files, std::string base_url) {
  documents::RemoteModpackManifest document;
  document.manifestVersion = 1;
  document.packName = "Quorvane RP";
  document.packVersion = "2.4.0";
  document.channel = "stable";
  document.minecraftVersion = "1.20.1";
  document.forgeVersion = "47.4.10";
  document.baseUrl = std::move(base_url);
  for (const PackFile& file : files) {
    const std::string digest = sha256_of(file.content);
    document.files.push_back({file.path, file.upperCaseDigest ? ascii_upper(digest) : digest, file.content.size()});
  }
  return document;
}

inline std::string manifest_text(const documents::RemoteModpackManifest& document) {
  return *json::write_json_compact(document);
}

// A scratch data folder given to the services, and a content server.
class ModpackWorld {
 public:
  // paths_ may read root_ here because members are built in the order of their declaration, and
  // root_ comes first.
  ModpackWorld() : paths_(storage::launcher_paths_under(root_.path())) {
    services_.settings.content_origin = server_.origin();
    services_.http = [] {
      net::HttpClientSettings settings;
      settings.connectTimeout = 5s;
      settings.idleTimeout = 10s;
      return net::build_http_client(settings);
    };
    services_.host = platform::kLinuxPlatform;
  }

  FakeHttpServer& server() { return server_; }
  Services& services() { return services_; }
  const storage::LauncherPaths& paths() const { return paths_; }
  const fs::path& root() const { return root_.path(); }
  fs::path mods() const { return paths_.modsDir; }

  // The final slash matters: without it, resolving "mods/a.jar" would replace "pack", and the
  // requests would miss the routes of file_route().
  std::string base_url() const { return server_.url("/pack/"); }
  static std::string file_route(const std::string& path) { return "/pack/" + path; }

  // The manifest of these files, each file served as it is.
  void publish(const std::vector<PackFile>& files) {
    publish_manifest(manifest_text(manifest_document(files, base_url())));
    // Entries outside `mods` are served too, so an unwanted download would succeed and show up in
    // the requests.
    for (const PackFile& file : files) server_.script("GET", file_route(file.path), {FakeResponse::ok(file.content)});
  }
  void publish_manifest(std::string text) {
    server_.script("GET", "/quorvane/manifests/stable.json", {FakeResponse::json(std::move(text))});
  }

  // Requests for anything but the manifest.
  std::size_t file_requests() const {
    // Counts requests, not distinct files: one fetched twice counts as two.
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.path.starts_with("/pack/") ? 1 : 0;
    return count;
  }

  void put(const fs::path& relative, std::string_view bytes) const {
    const fs::path file = root_.path() / relative;
    fs::create_directories(file.parent_path());
    write_bytes(file, bytes);
  }
  void put_mod(const std::string& relative, std::string_view bytes) const {
    // Creates `mods` itself when needed, so a test of a missing folder must not call this.
    fs::create_directories((paths_.modsDir / relative).parent_path());
    write_bytes(paths_.modsDir / relative, bytes);
  }
  void put_user_mod(const std::string& name, std::string_view bytes) const {
    fs::create_directories(paths_.userModsDir);
    write_bytes(paths_.userModsDir / name, bytes);
  }

  // Every name below `mods` ("sub/x.jar"), links included, sorted.
  std::vector<std::string> mods_listing() const {
    std::vector<std::string> names;
    // The iterator below would throw on a missing folder.
    if (!fs::exists(paths_.modsDir)) return names;
    for (auto it = fs::recursive_directory_iterator(paths_.modsDir); it != fs::recursive_directory_iterator(); ++it) {
      // The link test comes first because is_directory() follows links and would hide a link to a
      // folder. The iterator does not enter such links, so a cycle ends. Empty folders are not
      // listed.
      if (it->is_symlink() || !it->is_directory()) names.push_back(fs::relative(it->path(), paths_.modsDir).string());
    }
    std::ranges::sort(names);
    return names;
  }

 private:
  // Keep this first: paths_ and services_ are built from it, and it is destroyed last.
  TempFolder root_{"qmodpack"};
  storage::LauncherPaths paths_;
  FakeHttpServer server_;
  Services services_ = quorvane::testing::services_in(root_.path());
};

// Counts the answers being prepared at the same moment on the server.
class InFlightCounter {
 public:
  // An answer that holds its request for `hold` before it is sent.
  FakeHttpServer::Handler serving(std::string body, std::chrono::milliseconds hold) {
    // The handler keeps a pointer to this counter, which must outlive its use by the server.
    return [this, body = std::move(body), hold](const fakes::RecordedRequest&) {
      const int now = ++inside_;
      int seen = most_.load();
      // Raises the maximum without a lock. A failed exchange reloads `seen`, so with now 3 the
      // loop ends once 3 is stored or another thread has stored 3 or more.
      while (now > seen && !most_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(hold);
      // Leaves the count before the answer is sent; otherwise the client could start its next
      // download while this one still counted, and the maximum would exceed the pool.
      --inside_;
      return FakeResponse::ok(body);
    };
  }
  int most() const { return most_.load(); }

 private:
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
};

}  // namespace quorvane::minecraft::testing
