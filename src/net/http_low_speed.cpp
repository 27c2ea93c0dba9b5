// The low-speed limit, measured over the whole window from the transfer's own
// byte counts. libcurl reports progress many times a second while data moves,
// so a look costs a clock read and a few integer operations.
#include "net/http_client_impl.hpp"

#include <algorithm>

namespace quorvane::net::detail {

bool LowSpeedWatch::too_slow(std::chrono::steady_clock::time_point now, curl_off_t moved,
                             const HttpClientSettings& settings) {
  if (settings.lowSpeedWindow.count() <= 0 || settings.lowSpeedBytesPerSecond == 0) return false;
  // A new request of the transfer counts from zero again.
  if (!started_ || moved < last_moved_) {
    started_ = true;
    start_ = now;
    step_ = 0;
    last_moved_ = moved;
    at_step_.fill(moved);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const auto step_length = std::chrono::duration_cast<Clock::duration>(settings.lowSpeedWindow) / kSteps;
  const std::int64_t step = (now - start_) / step_length;
  if (step != step_) {
    // The steps begun since the last look start with its count: bytes first
    // seen now may have come before them, and count as later, never earlier.
    constexpr std::int64_t ring = kSteps + 1;
    for (std::int64_t s = std::max(step_ + 1, step - kSteps); s <= step; ++s) at_step_[s % ring] = last_moved_;
    step_ = step;
  }
  last_moved_ = moved;
  if (step < kSteps) return false;
  const curl_off_t minimum = static_cast<curl_off_t>(settings.lowSpeedBytesPerSecond) *
                             static_cast<curl_off_t>(settings.lowSpeedWindow.count());
  return moved - at_step_[(step - kSteps) % (kSteps + 1)] < minimum;
}

}  // namespace quorvane::net::detail
