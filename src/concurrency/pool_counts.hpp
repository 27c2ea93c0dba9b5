#pragma once
// What a per-file pool did with its files: fetched anew, or kept as they were.

#include <cstdint>

namespace quorvane::concurrency {

struct PoolCounts {
  std::uint64_t downloaded = 0;
  std::uint64_t reused = 0;
  friend bool operator==(const PoolCounts&, const PoolCounts&) = default;
};

}  // namespace quorvane::concurrency
