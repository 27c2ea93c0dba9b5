#pragma once
// Socket writing shared by the fakes that speak raw protocols.

#include <sys/socket.h>

#include <string>

namespace quorvane::fakes {

// Sends every byte, or stops quietly when the peer has gone.
inline void send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quorvane::fakes
