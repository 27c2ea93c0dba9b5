#pragma once
// The state behind the test seams inject_seen_write_back_failure and
// inject_file_system_type (durable_files.hpp): the last write-back failure
// injected on each file system, the mark a flushable handle takes when it is
// opened, and the types given to file systems. The mark
// lives in the handle, as the system's own record of what a handle has been
// told lives in the open file: a flush reports an injected failure only
// through a handle opened before it, so a flush moved to a handle opened
// later misses the injected failure just as it would miss the real one.
// Nothing outside src/platform includes it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <system_error>

namespace quorvane::platform::detail {

// The mark of a handle opened now: the failures injected so far are not its own.
std::uint64_t write_back_mark();

// The failure injected on the file system of `fd` after `mark`, if any;
// `mark` then moves past it, so that each handle reports it once. Costs one
// atomic read while nothing was injected after `mark`.
std::optional<std::error_code> write_back_failure_since(int fd, std::uint64_t& mark);

// Records a failure on the file system `device`, later than every mark taken so far.
void record_write_back_failure(dev_t device, std::error_code error);

// The type given to the file system `device`, if any. Costs one atomic read
// while no type was ever given.
std::optional<long> injected_file_system_type(dev_t device);

// Gives the file system `device` the type `type`; none takes it back.
void record_file_system_type(dev_t device, std::optional<long> type);

}  // namespace quorvane::platform::detail
