// The Java runtime install (install_launcher_java_runtime) against a fake
// Adoptium API on loopback whose package is a small tar.gz holding a shell
// script that answers `-version` like a Java 17: each round starts with no
// runtime at all, with the install damaged (its java gone), or with the
// archive in temp corrupt and the install gone.

#include <algorithm>

#include <fmt/format.h>

#include "archive/archive_builder.hpp"
#include "fakes/fake_http_server.hpp"
#include "minecraft/runtime/discovery.hpp"
#include "minecraft/runtime/runtime_test_support.hpp"
#include "reliability/kill_operations.hpp"

namespace quorvane::reliability {
namespace {

using fakes::FakeResponse;
using quorvane::testing::Container;
using quorvane::testing::EntryType;
using quorvane::testing::TestEntry;
using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;

constexpr std::string_view kPackageName = "OpenJDK17U-jre_x64_linux_hotspot_17.0.13_11.tar.gz";
constexpr std::string_view kTop = "jdk-17.0.13+11-jre/";
const std::string kPackagePath = "/binary/" + std::string(kPackageName);

std::string filler(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The runtime: its java, a few small files, a link, and some weight in lib/.
std::vector<TestEntry> package_entries() {
  const std::string top(kTop);
  std::vector<TestEntry> entries{
      {top, "", EntryType::folder, 0755},
      {top + "bin/java", "#!/bin/sh\n" + runtime::testing::java_version_script("17.0.13") + "\n", EntryType::file,
       0755},
      {top + "legal/java.base/LICENSE", "GPLv2 with Classpath Exception\n"},
      {top + "legal/java.desktop/LICENSE", "../java.base/LICENSE", EntryType::link, 0777},
      {top + "release", "JAVA_VERSION=\"17.0.13\"\n"},
  };
  for (unsigned i = 0; i < 24; ++i) entries.push_back({fmt::format("{}lib/module{:02}.bin", top, i), filler(120000, i)});
  return entries;
}

class RuntimeInstall final : public KillOperation {
 public:
  RuntimeInstall() {
    const fs::path archive = data_.temp() / "package.tar.gz";
    quorvane::testing::write_archive(archive, Container::tarGz, package_entries());
    package_ = read_bytes(archive);
    fs::remove(archive);
    server_.script("GET", "/v3/assets/latest/17/hotspot",
                   {FakeResponse::json(fmt::format(
                       R"([{{"binary":{{"package":{{"name":"{}","link":"{}","checksum_link":"{}","size":{}}}}},)"
                       R"("version":{{"major":17,"semver":"17.0.13+11"}}}}])",
                       kPackageName, server_.url(kPackagePath), server_.url(kPackagePath + ".sha256.txt"),
                       package_.size()))});
    server_.script("GET", kPackagePath, {FakeResponse::ok(package_, "application/x-gzip")});
    server_.script("GET", kPackagePath + ".sha256.txt",
                   {FakeResponse::ok(sha256_of(package_) + "  " + std::string(kPackageName) + "\n", "text/plain")});
    for (const TestEntry& entry : package_entries()) {
      if (entry.type == EntryType::file) expected_install_[install_dir() / entry.name] = sha256_of(entry.data);
    }
  }

  std::string name() const override { return "Java runtime install"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    const int kind = round == 0 ? 0 : std::uniform_int_distribution(0, 2)(random);
    std::error_code ignored;
    if (kind == 0) {  // nothing installed, nothing downloaded
      fs::remove_all(data_.paths().runtime, ignored);
      fs::remove_all(archive().parent_path(), ignored);
    } else if (kind == 1) {  // an install whose java is gone
      fs::remove(install_dir() / kTop / "bin/java", ignored);
    } else {  // a corrupt archive and no install
      fs::remove_all(install_dir(), ignored);
      if (fs::exists(archive())) write_bytes(archive(), package_.substr(0, package_.size() / 2));
    }
    before_install_ = tree_digests(install_dir());
    before_archive_ = file_digest(archive());
    before_manifest_ = file_digest(manifest());
  }

  InvokeCall call() const override {
    InvokeCall call{"install_launcher_java_runtime", "{}", data_.environment()};
    call.environment.emplace_back("QUORVANE_ADOPTIUM_API_ORIGIN", server_.origin());
    return call;
  }

  void check_interrupted(Findings& findings) override {
    expect_whole_or_unchanged(findings, archive(), before_archive_, sha256_of(package_));
    // The install under its final name is whole, as it was, or not there; or
    // part of what it was: a damaged install (the only kind an install
    // replaces) cut short while it was being removed.
    const TreeDigests now = tree_digests(install_dir());
    const bool part_of_before = std::ranges::all_of(now, [&](const auto& file) {
      const auto was = before_install_.find(file.first);
      return was != before_install_.end() && was->second == file.second;
    });
    if (!now.empty() && !part_of_before && now != expected_install_) {
      findings.fail(fmt::format("{} is neither whole nor as it was ({} of {} files)", install_dir().string(),
                                now.size(), expected_install_.size()));
    }
    if (manifest_) expect_whole_or_unchanged(findings, manifest(), before_manifest_, *manifest_);
  }

  void check_completed(Findings& findings) override {
    if (tree_digests(install_dir()) != expected_install_) findings.fail("the runtime is not whole after a complete run");
    if (file_digest(archive()) != sha256_of(package_)) findings.fail("the package archive is not whole");
    // A run killed between moving the runtime into place and writing its
    // manifest leaves a runtime that the next run finds by its folder: it
    // answers with it and writes no manifest, which nothing needs.
    const std::optional<std::string> manifest_now = file_digest(manifest());
    if (manifest_now && !manifest_) {
      manifest_ = manifest_now;  // the first complete run's, the same for every later one
    } else if (manifest_now && manifest_now != manifest_) {
      findings.fail("runtime.json differs from the one of the first complete run");
    }
    std::error_code error;
    for (fs::directory_iterator it(install_dir().parent_path(), error), end; !error && it != end; it.increment(error)) {
      if (runtime::is_staging_folder_name(it->path().filename().string())) {
        findings.fail(fmt::format("staging folder {} left", it->path().string()));
      }
    }
  }

 private:
  fs::path install_dir() const {
    return data_.paths().runtime / "java" / "installs" / "temurin-17.0.13_11-linux-x64-jre";
  }
  fs::path archive() const { return data_.paths().temp / "java" / kPackageName; }
  fs::path manifest() const { return data_.paths().runtime / "java" / "runtime.json"; }

  ScratchData data_{"qv-kill-runtime"};
  fakes::FakeHttpServer server_;
  std::string package_;
  TreeDigests expected_install_;
  TreeDigests before_install_;
  std::optional<std::string> before_archive_;
  std::optional<std::string> before_manifest_;
  std::optional<std::string> manifest_;
};

}  // namespace

std::unique_ptr<KillOperation> make_runtime_install() { return std::make_unique<RuntimeInstall>(); }

}  // namespace quorvane::reliability
