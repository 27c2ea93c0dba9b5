// A child's output streams split into lines for callbacks, each read on its
// own thread.
#include "platform/child_process_impl.hpp"

#include <poll.h>

#include <cerrno>

namespace quorvane::platform::detail {

// Chunks may break anywhere, so a piece with no line feed just waits in line_ for the next call.
// With "ab" then "c\nd", the first call delivers nothing, the second delivers "abc" and keeps "d".
void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    append(bytes.substr(0, newline));
    if (newline == std::string_view::npos) return;
    deliver(true);
    bytes.remove_prefix(newline + 1);
  }
}

void LineSplitter::finish() {
  if (!line_.empty() || overflow_) deliver(false);
}

void LineSplitter::append(std::string_view piece) {
  // line_ never exceeds cap_ + 1 bytes, so this cannot wrap. With a cap of 4, "abcd\r\n" fits and
  // loses its "\r", while "abcdef\n" is kept as "abcde" and cut to "abcd" on delivery.
  const std::size_t room = cap_ + 1 - line_.size();
  if (piece.size() > room) {
    line_.append(piece.substr(0, room));
    overflow_ = true;
  } else {
    line_.append(piece);
  }
}

void LineSplitter::deliver(bool ended_by_newline) {
  if (ended_by_newline && !overflow_ && !line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > cap_) line_.resize(cap_);
  if (callback_) {
    try {
      callback_(line_);
    } catch (...) {
      // A failing consumer loses its line; the stream is still drained.
    }
  }
  line_.clear();
  overflow_ = false;
}

void read_lines(int fd, int stop_fd, LineSplitter& lines) {
  std::vector<char> buffer(kReadChunk);
  std::string_view bytes;
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The stop event is looked at before the pipe, since a descendant holding the write end could
    // put off the stream's end indefinitely.
    if (watched[1].revents != 0) {
      drain_available(fd, buffer, [&lines](std::string_view chunk) { lines.feed(chunk); });
      break;
    }
    if (watched[0].revents == 0) continue;
    const ReadResult result = read_some(fd, buffer, bytes);
    if (result == ReadResult::end) break;
    if (result == ReadResult::data) lines.feed(bytes);
  }
  lines.finish();
}

}  // namespace quorvane::platform::detail
