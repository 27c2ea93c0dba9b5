#pragma once
// The low-speed limit of a transfer, kept apart from libcurl so it can be fed
// chosen moments. Only the HTTP client and its tests include it.

#include <array>
#include <chrono>
#include <cstdint>

#include "net/http_client.hpp"

namespace quorvane::net::detail {

// libcurl's own check compares a rate estimate over the last few seconds with
// the limit and starts over whenever the estimate climbs above it, so a burst
// now and then keeps a transfer alive that moves far less than the limit over
// the window. This keeps the count of bytes moved at the start of each of
// kSteps steps of the window instead, and judges the bytes between two step
// starts a whole window apart.
//
// The verdict must not depend on how often it is looked at: libcurl reports
// progress on its own schedule, and less often on a slow machine. So bytes are
// placed in time by when they came, not by when a look first sees them: body
// pieces are noted as they arrive. Bytes a look finds beyond those came at some
// moment since the previous note or look; they count in whichever way keeps a
// transfer from being cut falsely. A look judges every window that ended since
// the previous one, so a slow window that went by between two sparse looks is
// still found.
class LowSpeedWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Steps per window: a window is judged at most one step after it ends.
  static constexpr std::int64_t kSteps = 60;

  // Measuring starts over with the next note or look (the next request of a
  // redirect).
  void restart() { started_ = false; }
  // A body piece of `bytes` came now. True when a whole window that ended
  // before it was found too slow, as by `too_slow`.
  bool arrived(Clock::time_point now, std::int64_t bytes, const HttpClientSettings& settings);
  // A look at the bytes the current request moved so far, both ways (libcurl's
  // count; a smaller count than before is a new request). True once some whole
  // window from the first look or note on moved fewer than the limit's bytes
  // (bytes per second times the window's seconds), and from then on.
  bool too_slow(Clock::time_point now, std::int64_t moved, const HttpClientSettings& settings);

 private:
  void begin(Clock::time_point now, std::int64_t moved);
  // Moves to the step of `now` and judges the window that ended at its start,
  // when that step is new; `at_most` is the most that can have moved by then.
  void step_to(Clock::time_point now, std::int64_t at_most, const HttpClientSettings& settings);

  // The least count at the start of each step (what had been seen by then), a
  // ring of the last kSteps + 1.
  std::array<std::int64_t, kSteps + 1> at_step_{};
  Clock::time_point start_;
  std::int64_t step_ = 0;  // the step of the last note or look
  std::int64_t seen_ = 0;  // bytes seen so far
  bool started_ = false;
  bool slow_ = false;
};

}  // namespace quorvane::net::detail
