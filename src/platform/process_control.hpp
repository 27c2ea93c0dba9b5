#pragma once
// Thread creation with a chosen stack size, and the end of the process.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it.
// The error is the system's reason when the thread cannot be created.
std::expected<void, std::string> run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                                          std::function<void()> body);

// Ends the process at once with `status`, after flushing the standard streams:
// no destructor runs, so threads still working (a running task, the presence
// worker) cannot hold the exit up.
[[noreturn]] void end_process(int status);

}  // namespace quorvane::platform
