// Pipes, events and pidfds of the child-process runner.
#include "platform/child_process_impl.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>

namespace quorvane::platform::detail {
namespace {

// Keeps descriptors away from 0, 1 and 2, so a launcher started with a closed
// standard stream never hands a pipe end to the child in the place of one.
std::expected<UniqueFd, int> above_standard_streams(int fd) {
  UniqueFd owned(fd);
  if (fd > 2) return owned;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(errno);
  return UniqueFd(moved);
}

}  // namespace

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  auto read_end = above_standard_streams(fds[0]);
  auto write_end = above_standard_streams(fds[1]);
  if (!read_end) return std::unexpected(read_end.error());
  if (!write_end) return std::unexpected(write_end.error());
  const int flags = ::fcntl(read_end->get(), F_GETFL);
  if (flags < 0 || ::fcntl(read_end->get(), F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(errno);
  return Pipe{std::move(*read_end), std::move(*write_end)};
}

std::expected<UniqueFd, int> make_stop_event() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

void raise_event(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(fd, &one, sizeof one);
}

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
#endif
  (void)pid;
  return {};
}

ReadResult read_some(int fd, std::vector<char>& buffer, std::string_view& bytes) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      bytes = std::string_view(buffer.data(), static_cast<std::size_t>(n));
      return ReadResult::data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return ReadResult::again;
    return ReadResult::end;  // end of the stream, or a read error that ends it all the same
  }
}

}  // namespace quorvane::platform::detail
