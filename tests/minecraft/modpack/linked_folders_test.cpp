// A folder of the game replaced by a link to a folder elsewhere: every
// operation on the modpack and the personal content refuses it before it reads
// or deletes anything, and what the link leads to stays as it was.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "minecraft/modpack/imports.hpp"
#include "minecraft/modpack/injection.hpp"
#include "minecraft/modpack/state_command.hpp"
#include "minecraft/modpack/sync.hpp"
#include "modpack_test_support.hpp"

namespace quorvane::minecraft {
namespace {

using namespace testing;
using Code = MinecraftErrorCode;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
  }
  return files;
}

// The three player files that a link to a folder elsewhere exposes.
void put_player_files(const ModpackWorld& world, const fs::path& relative) {
  world.put(relative / "keep1.jar", "one");
  world.put(relative / "keep2.txt", "two");
  world.put(relative / "dir/keep3.jar", "three");
}

// `folder` ("game", or a folder of the game) made a link to "outside", which
// holds player files where the operation would look for its own.
fs::path link_to_outside(const ModpackWorld& world, const std::string& folder) {
  const storage::LauncherPaths& paths = world.paths();
  if (folder == "game") {
    for (const char* below : {"mods", "user-mods", "resourcepacks"}) put_player_files(world, fs::path("outside") / below);
    fs::create_directories(paths.gameDir.parent_path());
    fs::create_directory_symlink(world.root() / "outside", paths.gameDir);
    return paths.gameDir;
  }
  put_player_files(world, "outside");
  fs::create_directories(paths.gameDir);
  fs::create_directory_symlink(world.root() / "outside", paths.gameDir / folder);
  return paths.gameDir / folder;
}

TEST(LinkedGameFolders, EveryOperationRefusesThemAndLeavesWhatTheyLeadTo) {
  using Run = std::function<MinecraftResult<void>(ModpackWorld&)>;
  auto as_void = [](auto result) -> MinecraftResult<void> {
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
  };
  struct Operation {
    std::string name;
    Run run;
    std::vector<std::string> folders;
  };
  const std::vector<std::string> mod_folders = {"game", "mods", "user-mods"};
  const std::vector<Operation> operations = {
      {"state", [&](ModpackWorld& w) { return as_void(check_main_instance_modpack_state(w.services())); }, mod_folders},
      {"sync", [&](ModpackWorld& w) { return as_void(sync_main_instance_modpack(w.services())); }, mod_folders},
      {"eject", [&](ModpackWorld& w) { return as_void(eject_injected_user_mods(w.paths(), {}, w.services().host)); },
       mod_folders},
      {"inject", [&](ModpackWorld& w) { return as_void(inject_user_mods(w.paths(), {}, w.services().host)); },
       mod_folders},
      {"import mods",
       [&](ModpackWorld& w) {
         w.put("picked/mine.jar", "mine");
         return as_void(import_main_instance_user_mods(w.services(), {w.root() / "picked/mine.jar"}));
       },
       {"game", "user-mods"}},
      {"import pack",
       [&](ModpackWorld& w) {
         w.put("picked/pack.zip", "pack");
         return as_void(add_custom_resource_pack(w.services(), w.root() / "picked/pack.zip"));
       },
       {"game", "resourcepacks"}},
  };
  for (const Operation& operation : operations) {
    for (const std::string& folder : operation.folders) {
      SCOPED_TRACE(operation.name + " with a linked " + folder);
      ModpackWorld world;
      world.publish({{"mods/a.jar", "a"}});
      const fs::path link = link_to_outside(world, folder);
      const auto before = files_below(world.root() / "outside");

      auto result = operation.run(world);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code, Code::instanceStateInvalid);
      EXPECT_EQ(result.error().path, link);
      EXPECT_NE(result.error().message.find(link.string()), std::string::npos) << result.error().message;
      EXPECT_NE(result.error().message.find("lien symbolique"), std::string::npos) << result.error().message;
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(files_below(world.root() / "outside"), before);
      EXPECT_EQ(world.file_requests(), 0u);
    }
  }
}

}  // namespace
}  // namespace quorvane::minecraft
