#pragma once
// How many modpack files are handled at once: the processor count held
// between 4 and 8 (4 when it cannot be read), never more than the files.

#include <cstddef>
#include <optional>

namespace quorvane::minecraft {

// The processors this process may use; none when the system does not say.
std::optional<unsigned> reported_processor_count();

std::size_t modpack_concurrency(std::optional<unsigned> processors, std::size_t files);

}  // namespace quorvane::minecraft
