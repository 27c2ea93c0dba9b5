/*
 * Locks one function-local mutex shared by all callers and returns the owning guard.
 */
#include "minecraft/instance_lock/instance_lock.hpp"

namespace quorvane::minecraft {

std::unique_lock<std::mutex> wait_for_instance_lock() {
  static std::mutex instance_mutex;
  return std::unique_lock(instance_mutex);
}

}  // namespace quorvane::minecraft
