#pragma once
// Identity of the running process and its threads.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::platform {

std::uint32_t current_process_id();

// Whether a process with this id exists now (any owner). An id can be reused,
// so true does not prove it is the process that once had it.
bool process_exists(std::uint32_t pid);

// Whether a process of the process group `group` still runs. Processes that
// have ended but wait for their parent to collect them do not count.
bool process_group_has_living_member(std::uint32_t group);

// Names the calling thread for debuggers and process lists. The system keeps at
// most 15 bytes, so longer names are shortened there.
void name_current_thread(std::string_view name);

// The processors this process may run on (its affinity mask, which a
// container or `taskset` narrows), not every processor of the machine; none
// when the system does not say.
std::optional<unsigned> usable_processor_count();

}  // namespace quorvane::platform
