// The low-speed limit, measured over the whole window from the transfer's own
// byte counts. Notes and looks come many times a second while data moves, so
// each costs a clock read and a few integer operations.
#include "net/http_low_speed.hpp"

#include <algorithm>

namespace quorvane::net::detail {
namespace {

bool limited(const HttpClientSettings& settings) {
  return settings.lowSpeedWindow.count() > 0 && settings.lowSpeedBytesPerSecond > 0;
}

}  // namespace

void LowSpeedWatch::begin(Clock::time_point now, std::int64_t moved) {
  started_ = true;
  slow_ = false;
  start_ = now;
  step_ = 0;
  seen_ = moved;
  at_step_.fill(moved);
}

void LowSpeedWatch::step_to(Clock::time_point now, std::int64_t at_most, const HttpClientSettings& settings) {
  const auto step_length = std::chrono::duration_cast<Clock::duration>(settings.lowSpeedWindow) / kSteps;
  const std::int64_t step = (now - start_) / step_length;
  if (step == step_) return;
  // Nothing was seen between the previous note or look and now: every step
  // begun in between starts with at least what had been seen then.
  constexpr std::int64_t ring = kSteps + 1;
  for (std::int64_t s = std::max(step_ + 1, step - kSteps); s <= step; ++s) at_step_[s % ring] = seen_;
  step_ = step;
  if (step < kSteps) return;
  // Of the windows that ended since, the one that ended at the start of this
  // step moved the least: the same count at its end, the largest at its start.
  const std::int64_t minimum = static_cast<std::int64_t>(settings.lowSpeedBytesPerSecond) *
                               static_cast<std::int64_t>(settings.lowSpeedWindow.count());
  if (at_most - at_step_[(step - kSteps) % ring] < minimum) slow_ = true;
}

bool LowSpeedWatch::arrived(Clock::time_point now, std::int64_t bytes, const HttpClientSettings& settings) {
  if (!limited(settings)) return false;
  // A piece before the request's first look: its count starts from zero.
  if (!started_) begin(now, 0);
  // The piece came now, after the start of the current step.
  step_to(now, seen_, settings);
  seen_ += bytes;
  return slow_;
}

bool LowSpeedWatch::too_slow(Clock::time_point now, std::int64_t moved, const HttpClientSettings& settings) {
  if (!limited(settings)) return false;
  // A new request of the transfer counts from zero again.
  if (!started_ || moved < seen_) {
    begin(now, moved);
    return false;
  }
  // Bytes not noted as they came (sent ones, or a body libcurl reads past)
  // may have come before the start of the current step.
  step_to(now, moved, settings);
  seen_ = moved;
  return slow_;
}

}  // namespace quorvane::net::detail
