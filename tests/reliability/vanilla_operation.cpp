// The vanilla install (install_main_instance_vanilla_dependencies) against a
// small mirror of 1.20.1 on loopback: each round starts from a tree with some
// files gone or cut short, and now and then without the validation cache.

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "fakes/fake_http_server.hpp"
#include "minecraft/vanilla/vanilla_file_task.hpp"
#include "minecraft/vanilla/vanilla_mirror.hpp"
#include "platform/files.hpp"
#include "reliability/kill_operations.hpp"

namespace quorvane::reliability {
namespace {

using namespace std::chrono_literals;
using minecraft::testing::MirrorFile;
using quorvane::testing::read_bytes;

class VanillaInstall final : public KillOperation {
 public:
  std::string name() const override { return "vanilla install"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    if (round == 0) {
      fs::remove_all(data_.paths().root);
    } else {
      damage(random, round % 4 == 0);
    }
    before_.clear();
    for (const MirrorFile* file : files_) before_[local(*file)] = file_digest(local(*file));
  }

  InvokeCall call() const override {
    InvokeCall call{"install_main_instance_vanilla_dependencies", "{}", data_.environment()};
    call.environment.emplace_back("QUORVANE_VERSION_MANIFEST_ORIGIN", server_.origin());
    call.environment.emplace_back("QUORVANE_LIBRARIES_ORIGIN", server_.url("/libraries"));
    call.environment.emplace_back("QUORVANE_ASSETS_ORIGIN", server_.origin());
    return call;
  }

  void check_interrupted(Findings& findings) override {
    for (const MirrorFile* file : files_) {
      expect_whole_or_unchanged(findings, local(*file), before_[local(*file)], sha256_of(file->body));
    }
  }

  void check_completed(Findings& findings) override {
    for (const MirrorFile* file : files_) {
      if (file_digest(local(*file)) != sha256_of(file->body)) {
        findings.fail(fmt::format("{} is not the mirror's file after a complete run", file->relativePath.string()));
      }
    }
    expect_cache_lists_only_verified_files(findings);
  }

 private:
  fs::path local(const MirrorFile& file) const { return data_.paths().root / file.relativePath; }
  fs::path cache_file() const { return data_.paths().temp / "vanilla-validation-cache.json"; }

  // Undoes part of an installed tree: some files gone, some cut short, and
  // now and then the cache file gone too (so every file is hashed again).
  void damage(std::mt19937& random, bool drop_cache) {
    std::vector<const MirrorFile*> picked;
    std::ranges::sample(files_, std::back_inserter(picked), 18, random);
    for (std::size_t i = 0; i < picked.size(); ++i) {
      const fs::path path = local(*picked[i]);
      std::error_code ignored;
      if (i % 6 == 0 && fs::exists(path)) {
        fs::resize_file(path, picked[i]->body.size() / 2, ignored);
      } else {
        fs::remove(path, ignored);
      }
    }
    if (drop_cache) fs::remove(cache_file());
  }

  // Every entry of the cache describes a file as it is now, with its digest,
  // and every installed file has one.
  void expect_cache_lists_only_verified_files(Findings& findings) const {
    auto cache = json::read_json_record<documents::VanillaValidationCache>(read_bytes(cache_file()));
    if (!cache) {
      findings.fail("the validation cache does not read after a complete run: " + cache.error().display());
      return;
    }
    for (const auto& [key, entry] : cache->entries) {
      const std::string bytes = read_bytes(key);
      const auto status = platform::path_status(key);
      if (!status || minecraft::testing::sha1_of(bytes) != entry.sha1 || bytes.size() != entry.size ||
          minecraft::modified_at_millis(status->file.modified) != entry.modifiedAtMillis) {
        findings.fail(fmt::format("the validation cache describes {} otherwise than it is", key));
      }
    }
    if (cache->entries.size() != files_.size()) {
      findings.fail(fmt::format("the validation cache lists {} files of {}", cache->entries.size(), files_.size()));
    }
  }

  ScratchData data_{"qv-kill-vanilla"};
  fakes::FakeHttpServer server_;
  minecraft::testing::VanillaMirror mirror_{server_, 48, 1ms};
  std::vector<const MirrorFile*> files_ = mirror_.installed_files(platform::current_host_platform());
  std::map<fs::path, std::optional<std::string>> before_;
};

}  // namespace

std::unique_ptr<KillOperation> make_vanilla_install() { return std::make_unique<VanillaInstall>(); }

}  // namespace quorvane::reliability
