// Work posted to the main thread from task threads: it runs there, in the
// order each thread posted it, never inside the posting call, and a task
// that throws stops nothing else; and the test that says where it runs.

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "platform/main_thread.hpp"

namespace quorvane::platform {
namespace {

TEST(MainThreadPost, RunsTasksOnTheMainThreadInTheOrderEachThreadPostedThem) {
  constexpr int kThreads = 4;
  constexpr int kTasks = 200;
  const auto main_thread = std::this_thread::get_id();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::map<int, std::vector<int>> ran;  // touched on the main thread only
  int elsewhere = 0;
  int remaining = kThreads * kTasks;

  std::vector<std::jthread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        post_to_main_thread([&, t, i] {
          if (std::this_thread::get_id() != main_thread) ++elsewhere;
          ran[t].push_back(i);
          if (--remaining == 0) g_main_loop_quit(loop);
        });
      }
    });
  }
  // One from the main thread itself: queued like the others, not run at once.
  bool inline_ran = false;
  post_to_main_thread([&] { inline_ran = true; });
  EXPECT_FALSE(inline_ran);
  // One that throws: a line on stderr and the loop goes on.
  post_to_main_thread([] { throw std::runtime_error("boom"); });

  ::testing::internal::CaptureStderr();
  const guint guard = g_timeout_add_seconds(30, [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_source_remove(guard);
  // The main thread's own two tasks may still be queued behind the last poster's.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  g_main_loop_unref(loop);

  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_TRUE(inline_ran);
  std::vector<int> in_order(kTasks);
  for (int i = 0; i < kTasks; ++i) in_order[i] = i;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ran[t], in_order) << "thread " << t;
  EXPECT_EQ(err, "[host] a task on the main thread failed: boom\n");
}

// Work for the main thread may be done in place only where the loop runs it.
TEST(MainThreadPost, TellsTheLoopsThreadWhileItRuns) {
  EXPECT_FALSE(on_main_thread()) << "no loop runs yet";
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool inside = false;
  bool from_thread = true;
  post_to_main_thread([&] {
    inside = on_main_thread();
    std::thread([&] { from_thread = on_main_thread(); }).join();
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(from_thread);
}

}  // namespace
}  // namespace quorvane::platform
