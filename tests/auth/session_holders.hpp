#pragma once
// Another launcher stopped while it holds one of the session's locks (held in
// a debugger, suspended from its terminal): the test program started again
// takes the lock on the data folder named by its first argument, tells the
// test "held", and waits until it is killed (or, for the timed hold, for the
// milliseconds of its second argument).

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "auth/stored_session.hpp"
#include "support/other_launcher_steps.hpp"

namespace quorvane::auth::testing {

inline constexpr std::string_view kHeldLine = "held";

// The lock of the short changes of auth_session.json.
inline const quorvane::testing::OtherLauncherStep kHoldSessionFile{
    "hold-session-file", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      auto held = StoredSessionLock::acquire(storage::launcher_paths_under(arguments.at(0)));
      if (!held) return false;
      quorvane::testing::tell_test(kHeldLine);
      for (;;) ::pause();
    }};

// The same lock, let go after a while (a launcher that was stopped, then resumed).
inline const quorvane::testing::OtherLauncherStep kHoldSessionFileFor{
    "hold-session-file-for", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      auto held = StoredSessionLock::acquire(storage::launcher_paths_under(arguments.at(0)));
      if (!held) return false;
      quorvane::testing::tell_test(kHeldLine);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(arguments.at(1))));
      return true;
    }};

// The lock of the sign-ins and renewals.
inline const quorvane::testing::OtherLauncherStep kHoldRenewal{
    "hold-renewal", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      auto held = SessionRenewalLock::acquire(Services{}, storage::launcher_paths_under(arguments.at(0)));
      if (!held) return false;
      quorvane::testing::tell_test(kHeldLine);
      for (;;) ::pause();
    }};

}  // namespace quorvane::auth::testing
