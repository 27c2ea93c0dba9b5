// Whether one path lies strictly below a folder, on the texts alone: the guard
// of the mods-folder pruning, the game-folder reset and the runtime manifest.

#include "storage/folders.hpp"

#include <gtest/gtest.h>

namespace quorvane::storage {
namespace {

TEST(StrictlyBelow, JudgesNormalisedComponents) {
  struct Case {
    const char* inside;
    const char* folder;
    bool below;
  };
  const Case cases[] = {
      {"/data/mods/a.jar", "/data/mods", true},
      {"/data/mods/lib/a.jar", "/data/mods/", true},   // trailing separator of the folder
      {"/data/mods/lib/", "/data/mods", true},         // trailing separator of the path
      {"/data/./mods/lib", "/data/mods/.", true},      // dots of either side
      {"/data/mods", "/data/mods", false},             // the folder itself
      {"/data/mods/", "/data/mods", false},
      {"/data/mods/lib/..", "/data/mods", false},      // climbs back to the folder
      {"/data/mods/../etc/game", "/data/mods", false}, // climbs out
      {"/data/modsextra/a", "/data/mods", false},      // a sibling sharing the prefix text
      {"/data", "/data/mods", false},
      {"/data/mods/a", "", false},                     // nothing is below no folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strictly_below(c.inside, c.folder), c.below) << c.inside << " below " << c.folder;
  }
}

}  // namespace
}  // namespace quorvane::storage
