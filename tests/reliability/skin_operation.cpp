// A skin import (import_minecraft_skin_to_library) of one of two PNG files
// kept outside the data folder: each round imports one more skin into the
// library of the rounds before, and now and then a listed skin's file is gone
// first (so the repairing load rewrites the index as well).

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "reliability/kill_operations.hpp"

namespace quorvane::reliability {
namespace {

using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;

// A 64 × 64 PNG as the library checks it (signature and header), padded to a
// few hundred kilobytes so that the copy takes a moment.
std::string skin_png(unsigned seed) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += std::string("\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\x06\0\0\0", 21);
  std::mt19937 random(seed);
  bytes.resize(300000 + seed * 1000);
  for (std::size_t i = 29; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
  return bytes;
}

class SkinImport final : public KillOperation {
 public:
  SkinImport() {
    fs::create_directories(sources());
    for (unsigned i = 0; i < 2; ++i) {
      write_bytes(source(i), skin_png(i + 1));
      source_digests_.insert(sha256_of(skin_png(i + 1)));
    }
  }

  std::string name() const override { return "skin import"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    if (round == 0) fs::remove_all(data_.paths().root);
    round_ = round;
    picked_ = std::uniform_int_distribution(0, 1)(random);
    if (round > 0 && std::bernoulli_distribution(0.2)(random)) {
      const auto index = read_index();
      if (index && !index->skins.empty()) fs::remove(index->skins.front().filePath);
    }
    before_ = tree_digests(skins_dir());
  }

  InvokeCall call() const override {
    return {"import_minecraft_skin_to_library",
            fmt::format(R"({{"payload":{{"skinPath":"{}","name":"{}","variant":"classic"}}}})",
                        source(picked_).string(), skin_name()),
            data_.environment()};
  }

  // Every PNG of the folder is as it was or a whole copy, and every listed
  // skin names a whole copy.
  void check_interrupted(Findings& findings) override {
    for (const auto& [path, digest] : tree_digests(skins_dir())) {
      // Temporary siblings, and the index (checked as a document), aside.
      if (path.filename().string().starts_with(".") || path.extension() != ".png") continue;
      const auto was = before_.find(path);
      if ((was == before_.end() || was->second != digest) && !source_digests_.contains(digest)) {
        findings.fail(fmt::format("{} is neither whole nor as it was ({} bytes)", path.string(), fs::file_size(path)));
      }
    }
    expect_listed_skins_whole(findings);
  }

  void check_completed(Findings& findings) override {
    expect_listed_skins_whole(findings);
    const auto index = read_index();
    if (!index || std::ranges::none_of(index->skins, [&](const auto& skin) { return skin.name == skin_name(); })) {
      findings.fail(fmt::format("the library does not list \"{}\" after a complete run", skin_name()));
    }
  }

 private:
  fs::path skins_dir() const { return data_.paths().skinsDir; }
  fs::path sources() const { return data_.app_data().parent_path() / "sources"; }
  fs::path source(int i) const { return sources() / fmt::format("skin-{}.png", i); }
  std::string skin_name() const { return fmt::format("Skin {}", round_); }

  std::optional<documents::SkinLibraryIndex> read_index() const {
    if (!fs::exists(data_.paths().skinsIndexFile)) return std::nullopt;
    auto index = json::read_json_record<documents::SkinLibraryIndex>(read_bytes(data_.paths().skinsIndexFile));
    return index ? std::optional(std::move(*index)) : std::nullopt;
  }

  void expect_listed_skins_whole(Findings& findings) const {
    const auto index = read_index();
    if (!index) return;  // a missing index is fine, an unreadable one is reported by the shared check
    for (const auto& skin : index->skins) {
      const std::optional<std::string> digest = file_digest(skin.filePath);
      // A file removed by prepare() stays listed until the next load repairs it.
      if (digest && !source_digests_.contains(*digest)) {
        findings.fail(fmt::format("listed skin {} is not a whole copy", skin.filePath.string()));
      }
    }
  }

  ScratchData data_{"qv-kill-skins"};
  std::set<std::string> source_digests_;
  int round_ = 0;
  int picked_ = 0;
  TreeDigests before_;
};

}  // namespace

std::unique_ptr<KillOperation> make_skin_import() { return std::make_unique<SkinImport>(); }

}  // namespace quorvane::reliability
