/*
 * Checks that game-side work runs one piece at a time and is refused while a game is alive. The
 * first test lets threads compete for the work; the second puts a real process in the shared game
 * slot, ends it and asks again.
 */
#include "minecraft/instance/game_work_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "minecraft/instance/process_slot.hpp"

namespace quorvane::minecraft {
namespace {

using namespace std::chrono_literals;

TEST(GameWorkLock, WorkWaitsForTheWorkBeforeIt) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      auto work = begin_game_side_work();
      ASSERT_TRUE(work);
      // Without the lock, the four workers, each staying 20 ms, would overlap and push this count
      // above 1.
      most = std::max(most.load(), ++inside);
      std::this_thread::sleep_for(20ms);
      --inside;
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(most.load(), 1);
}

TEST(GameWorkLock, ARunningGameRefusesTheWorkUntilItEnds) {
  auto child = platform::spawn_with_line_callbacks({"/bin/sleep", {"30"}}, nullptr, nullptr);
  ASSERT_TRUE(child) << child.error().message;
  {
    // The slot is held only inside this block, since begin_game_side_work consults the same
    // record.
    auto slot = lock_game_process_state();
    slot.state().record.emplace(GameProcessRecord{std::move(*child), {}});
  }
  auto refused = begin_game_side_work();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, MinecraftErrorCode::mainInstanceAlreadyRunning);
  EXPECT_EQ(refused.error().message,
            "Une instance de Minecraft est deja en cours d'execution. Veuillez la fermer avant d'en lancer une "
            "nouvelle.");

  {
    auto slot = lock_game_process_state();
    // Waiting after the kill makes sure the process has ended before work is asked for again.
    ASSERT_TRUE(slot.state().record->child.kill());
    ASSERT_TRUE(slot.state().record->child.wait());
  }
  EXPECT_TRUE(begin_game_side_work());
  auto slot = lock_game_process_state();
  EXPECT_FALSE(slot.state().record.has_value());  // the ended game was noticed and dropped
  EXPECT_FALSE(game_process_still_running(slot));
}

}  // namespace
}  // namespace quorvane::minecraft
