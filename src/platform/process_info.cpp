#include "platform/process_info.hpp"

#include <pthread.h>
#include <unistd.h>

#include <string>

namespace quorvane::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

void name_current_thread(std::string_view name) {
  std::string shortened(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

}  // namespace quorvane::platform
