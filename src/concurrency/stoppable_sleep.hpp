#pragma once
// A wait that a stop request cuts short: the pause between two attempts of a
// transfer must not hold back a caller that wants the work to end.

#include <chrono>
#include <stop_token>

namespace quorvane::concurrency {

// Waits `duration`, or less when `stop` is requested meanwhile (at once when it
// already is). True when the whole wait passed without a stop request.
bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop);

}  // namespace quorvane::concurrency
