/*
 * Runs a function on a new thread with a chosen stack size, waiting until it returns, and ends the
 * process without the usual cleanup.
 */
#include "platform/process_control.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quorvane::platform {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  // Thread names are limited to 15 bytes on Linux.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  // Nothing here catches an exception, so one leaving the body would terminate the process.
  start->body();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes,
                                                          std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(body)});
  // A refused stack size skips creation and is reported by the check below.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::strerror(rc));
  // Released only once creation has succeeded; on failure the unique_ptr still frees it.
  start.release();  // owned by the thread now
  if (rc = pthread_join(thread, nullptr); rc != 0) return std::unexpected(std::strerror(rc));
  return {};
}

void end_process(int status) {
  // _exit does not flush stdio buffers, so pending output would be lost without this.
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace quorvane::platform
