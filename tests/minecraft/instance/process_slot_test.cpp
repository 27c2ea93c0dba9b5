#include "minecraft/instance/process_slot.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "support/process_end.hpp"
#include "support/scratch.hpp"

namespace quorvane::minecraft {
namespace {

// A game taken out of the slot and dropped without being stopped (its stop's
// work never ran) still ends with it, also when Java has ended and the game
// lives on in what Java started.
TEST(ProcessSlot, DroppingAnEndingGameEndsWhatJavaLeftInItsGroup) {
  const quorvane::testing::TempFolder folder{"qv-slot"};
  const std::string pid_file = (folder / "left.pid").string();
  platform::ChildProcessRequest request{"/bin/sh", {"-c", "sleep 100 >/dev/null 2>&1 & echo $! > \"" + pid_file + "\""}};
  request.grouping = platform::ProcessGrouping::ownGroup;
  auto java = platform::spawn_with_line_callbacks(request, nullptr, nullptr);
  ASSERT_TRUE(java) << java.error().message;
  ASSERT_TRUE(java->wait());
  const pid_t left = std::stoi(quorvane::testing::read_bytes(pid_file));

  std::optional<EndingGame> ending = [&] {
    auto slot = lock_game_process_state();
    slot.state().record.emplace(GameProcessRecord{std::move(*java), {}});
    EXPECT_TRUE(game_process_still_running(slot));
    return take_game_to_end(slot);
  }();
  ASSERT_TRUE(ending);
  ending.reset();

  EXPECT_TRUE(quorvane::testing::ended_within_seconds(left, 5));
  auto slot = lock_game_process_state();
  EXPECT_FALSE(game_process_still_running(slot));
  ::kill(left, SIGKILL);
}

}  // namespace
}  // namespace quorvane::minecraft
