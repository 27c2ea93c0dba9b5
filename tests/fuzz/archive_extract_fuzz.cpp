// Any byte string given as an archive must extract or fail cleanly, and never
// leave anything outside its target: nothing beside the target folder, and no
// link made inside it that leads out.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder per run, removed at its end: libFuzzer may leave without
// running exit handlers.
fs::path make_scratch() {
  std::string pattern = (fs::temp_directory_path() / "quorvane-archive-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

bool inside(const fs::path& path, const fs::path& folder) {
  auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// The scratch holds only the input and the work folder, the work folder only
// the target: an entry that climbed one or two levels would show here.
void check_enclosed(const fs::path& scratch, const fs::path& input, const fs::path& work, const fs::path& target) {
  for (const auto& item : fs::directory_iterator(scratch)) {
    if (item.path() != input && item.path() != work) std::abort();
  }
  for (const auto& item : fs::directory_iterator(work)) {
    if (item.path() != target) std::abort();
  }
  const fs::path root = fs::canonical(target);
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) continue;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(it->path(), ec);
    if (ec) continue;  // a loop of links leads nowhere at all
    if (resolved != root && !inside(resolved, root)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path scratch = make_scratch();
  const fs::path input = scratch / "input";
  const fs::path work = scratch / "work";
  const fs::path target = work / "target";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(target);

  using namespace quorvane::archive;
  ExtractOptions options;
  options.links = LinkPolicy::allowInside;
  options.max_total_bytes = 16u << 20;
  (void)extract_archive(input, target, options);
  check_enclosed(scratch, input, work, target);
  (void)read_archive_entry(input, "a", 1u << 20);
  fs::remove_all(scratch);
  return 0;
}
