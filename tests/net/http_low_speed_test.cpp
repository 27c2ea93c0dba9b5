#include "net/http_low_speed.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane::net::detail {
namespace {

using namespace std::chrono_literals;
using Clock = LowSpeedWatch::Clock;
using Ms = std::chrono::milliseconds;

// 2048 bytes in any 2 s.
HttpClientSettings two_second_window() {
  HttpClientSettings settings;
  settings.lowSpeedBytesPerSecond = 1024;
  settings.lowSpeedWindow = 2s;
  return settings;
}

struct Piece {
  Ms at;
  std::int64_t bytes;
};

// `count` pieces of `bytes`, one every `every` from the start.
std::vector<Piece> pieces(std::int64_t bytes, Ms every, int count) {
  std::vector<Piece> out;
  for (int i = 0; i < count; ++i) out.push_back({every * i, bytes});
  return out;
}

enum class Looks { Dense, Sparse, AfterEachPiece, Uneven };

// When the transfer looks: libcurl reports after each read and, while nothing
// moves, about once a second, or less often on a slow machine.
std::vector<Ms> looks(Looks kind, const std::vector<Piece>& body, Ms until) {
  std::vector<Ms> out;
  switch (kind) {
    case Looks::Dense:
      for (Ms t{0}; t <= until; t += 10ms) out.push_back(t);
      break;
    case Looks::Sparse:
      for (Ms t{0}; t <= until; t += 900ms) out.push_back(t);
      break;
    case Looks::AfterEachPiece:
      for (const Piece& p : body) out.push_back(p.at);
      out.push_back(until);
      break;
    case Looks::Uneven:
      for (Ms t{0}, gap{50}; t <= until; t += gap, gap = gap * 3 % 1700 + 40ms) out.push_back(t);
      break;
  }
  return out;
}

// Feeds the watch the pieces as they come (`noted`) or only through the looks'
// counts, and the looks, in time order (at the same moment, the piece first).
// Returns the moment of the first note or look that finds the transfer too slow.
std::optional<Ms> first_cut(const std::vector<Piece>& body, const std::vector<Ms>& look_times, bool noted,
                            const HttpClientSettings& settings = two_second_window()) {
  LowSpeedWatch watch;
  const Clock::time_point origin{};
  std::int64_t moved = 0;
  std::size_t next = 0;
  auto pieces_until = [&](Ms moment) -> std::optional<Ms> {
    for (; next < body.size() && body[next].at <= moment; ++next) {
      if (noted && watch.arrived(origin + body[next].at, body[next].bytes, settings)) return body[next].at;
      moved += body[next].bytes;
    }
    return std::nullopt;
  };
  for (Ms look : look_times) {
    if (auto cut = pieces_until(look)) return cut;
    if (watch.too_slow(origin + look, moved, settings)) return look;
  }
  return pieces_until(Ms::max());
}

// What the check is: the window is cut into kSteps steps from the first look,
// and the transfer is too slow from the first step start whose whole window
// before it moved fewer than the limit's bytes. Worked out here from the
// pieces alone, without a watch.
std::optional<Clock::duration> first_slow_window_end(const std::vector<Piece>& body, Ms until) {
  const HttpClientSettings settings = two_second_window();
  const auto step = std::chrono::duration_cast<Clock::duration>(settings.lowSpeedWindow) / LowSpeedWatch::kSteps;
  const std::int64_t minimum = 1024 * 2;
  auto moved_before = [&](Clock::duration moment) {
    std::int64_t sum = 0;
    for (const Piece& p : body) sum += p.at < moment ? p.bytes : 0;
    return sum;
  };
  for (std::int64_t s = LowSpeedWatch::kSteps; step * s <= until; ++s) {
    if (moved_before(step * s) - moved_before(step * (s - LowSpeedWatch::kSteps)) < minimum) return step * s;
  }
  return std::nullopt;
}

// Whether a transfer is cut, and which window cuts it, depends on when its
// bytes came, never on how often it is looked at: a slow window that went by
// between two sparse looks is found at the next piece or look.
TEST(LowSpeedWatch, TheVerdictDoesNotDependOnHowOftenItIsLookedAt) {
  struct Case {
    const char* name;
    std::vector<Piece> body;
    // For a cut transfer, about when the first slow window ends.
    std::optional<Ms> slow_from;
  };
  const Case cases[] = {
      // [0.0 s, 2.5 s) holds one burst, but [0.1 s, 2.1 s) none.
      {"bursts wider apart than the window", pieces(3000, 2500ms, 10), 2000ms},
      {"a trickle under the limit", pieces(50, 100ms, 100), 2000ms},
      {"bursts within every window", pieces(2100, 1900ms, 10), std::nullopt},
      {"a trickle just over the limit", pieces(110, 100ms, 200), std::nullopt},
      {"a pause longer than the window, ended by a last piece",
       [] {
         auto body = pieces(5000, 100ms, 30);
         body.push_back({5000ms, 5000});
         return body;
       }(),
       4900ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The transfer ends with its last piece.
    const Ms until = c.body.back().at;
    const auto slow = first_slow_window_end(c.body, until);
    ASSERT_EQ(slow.has_value(), c.slow_from.has_value());
    if (slow) {
      EXPECT_LT(*slow - *c.slow_from, 100ms);
      EXPECT_GT(*slow - *c.slow_from, -100ms);
    }
    for (Looks kind : {Looks::Dense, Looks::Sparse, Looks::AfterEachPiece, Looks::Uneven}) {
      SCOPED_TRACE(static_cast<int>(kind));
      const std::vector<Ms> times = looks(kind, c.body, until);
      const auto cut = first_cut(c.body, times, true);
      if (!slow) {
        EXPECT_EQ(cut, std::nullopt);
        continue;
      }
      // At the first piece or look from the end of the slow window on.
      std::optional<Ms> expected;
      for (Ms t : times) {
        if (t >= *slow) {
          expected = t;
          break;
        }
      }
      for (const Piece& p : c.body) {
        if (p.at >= *slow && (!expected || p.at < *expected)) {
          expected = p.at;
          break;
        }
      }
      EXPECT_EQ(cut, expected);
    }
  }
}

// Bytes only a look sees (sent ones, or when pieces are not noted) may have
// come at any moment since the previous look: however sparse the looks, a
// transfer that keeps to the limit is never cut, and one far under it still is.
TEST(LowSpeedWatch, BytesOnlyALookSeesNeverCutATransferThatKeepsToTheLimit) {
  const auto keeping = pieces(110, 100ms, 200);
  const auto trickling = pieces(20, 100ms, 200);
  for (Looks kind : {Looks::Dense, Looks::Sparse, Looks::Uneven}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(first_cut(keeping, looks(kind, keeping, 20000ms), false), std::nullopt);
    EXPECT_TRUE(first_cut(trickling, looks(kind, trickling, 20000ms), false));
  }
}

TEST(LowSpeedWatch, ANewRequestStartsTheMeasureOverAndAnEmptyWindowMeansNoLimit) {
  const HttpClientSettings settings = two_second_window();
  const Clock::time_point origin{};
  LowSpeedWatch watch;
  EXPECT_FALSE(watch.too_slow(origin, 0, settings));
  watch.arrived(origin + 100ms, 5000, settings);
  EXPECT_FALSE(watch.too_slow(origin + 1900ms, 5000, settings));
  // A redirect: libcurl counts the next request from zero.
  EXPECT_FALSE(watch.too_slow(origin + 2000ms, 0, settings));
  EXPECT_FALSE(watch.too_slow(origin + 3900ms, 10, settings));
  EXPECT_TRUE(watch.too_slow(origin + 4100ms, 10, settings));

  // Measuring starts over with the next look, also after a cut.
  watch.restart();
  EXPECT_FALSE(watch.too_slow(origin + 5000ms, 10, settings));
  EXPECT_FALSE(watch.too_slow(origin + 6900ms, 10, settings));

  HttpClientSettings unlimited = settings;
  unlimited.lowSpeedWindow = 0s;
  LowSpeedWatch free;
  for (Ms t{0}; t < 10000ms; t += 500ms) EXPECT_FALSE(free.too_slow(origin + t, 0, unlimited));
}

}  // namespace
}  // namespace quorvane::net::detail
