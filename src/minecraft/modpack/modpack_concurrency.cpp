/*
 * Sizes the modpack file pool: with 100 files, 16 processors give 8 and 2 give 4; 3 files give at
 * most 3, and none gives 0.
 */
#include "minecraft/modpack/modpack_concurrency.hpp"

#include <algorithm>

#include "platform/process_info.hpp"

namespace quorvane::minecraft {

std::optional<unsigned> reported_processor_count() { return platform::usable_processor_count(); }

std::size_t modpack_concurrency(std::optional<unsigned> processors, std::size_t files) {
  const std::size_t limit = processors ? std::clamp<std::size_t>(*processors, 4, 8) : 4;
  return std::min(limit, files);
}

}  // namespace quorvane::minecraft
