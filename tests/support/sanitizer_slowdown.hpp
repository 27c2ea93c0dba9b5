#pragma once
// How many times slower code built with a sanitizer runs, at most: a bound on
// real time that a test checks (a window that keeps drawing through a burst)
// is widened by it, so the checker's own cost is never what fails the test.

namespace quorvane::testing {

// QUORVANE_SANITIZED is defined by the sanitizer builds (scripts/sanitize.sh).
#if defined(QUORVANE_SANITIZED)
inline constexpr int kSanitizerSlowdown = 10;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace quorvane::testing
