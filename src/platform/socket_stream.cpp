/*
 * Opens non-blocking Unix domain and TCP sockets and moves whole buffers over them, with one
 * absolute deadline covering all the steps of a call. Reads and writes try the system call first
 * and poll only when it would block, so bytes that are ready still move after the deadline. Both
 * connect functions hand the descriptor to a SocketStream before connecting, so that every early
 * return closes it. Host names are looked up on a detached thread, which passes its result back
 * through a shared, mutex-guarded record.
 */
#include "platform/socket_stream.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "result/try.hpp"

namespace quorvane::platform {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

// Milliseconds left before the deadline, rounded up so a wait never ends early;
// none when it has passed.
std::optional<int> remaining_ms(Deadline deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
  // A remainder of 0.2 ms becomes 1, not 0: with 0 poll would return at once and wait_ready would
  // spin until the deadline.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap keeps the value within an int. A wait longer than 1000 seconds is made in slices, as
  // wait_ready polls again after a zero return.
  return static_cast<int>(std::min<long long>(ms, 1'000'000));
}

// Waits until the socket is ready for `events`; false on time-out.
std::expected<bool, std::string> wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    auto ms = remaining_ms(deadline);
    if (!ms) return false;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, *ms);
    // Errors and hang-ups also count as ready, since poll reports them unasked; the caller's next
    // system call finds out which it was.
    if (rc > 0) return true;
    if (rc == 0) continue;  // re-check the deadline
    if (errno == EINTR) continue;
    return std::unexpected(errno_text(errno));
  }
}

// Finishes a non-blocking connect.
SocketResult finish_connect(int fd, Deadline deadline) {
  TRY_ASSIGN(ready, wait_ready(fd, POLLOUT, deadline));
  if (!ready) return std::unexpected("connection timed out");
  // Being writable only means that the attempt has ended; SO_ERROR tells how, with 0 for success.
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return std::unexpected(errno_text(errno));
  if (error != 0) return std::unexpected(errno_text(error));
  return {};
}

SocketResult connect_fd(int fd, const sockaddr* address, socklen_t length, Deadline deadline) {
  if (::connect(fd, address, length) == 0) return {};
  // An interrupted connect goes on in the kernel just like one in progress, so it is waited for
  // instead of being called again.
  if (errno == EINPROGRESS || errno == EINTR) return finish_connect(fd, deadline);
  return std::unexpected(errno_text(errno));
}

// getaddrinfo cannot be given a time limit, so it runs on its own short-lived
// thread; a resolver that hangs is left behind and the caller gets its answer
// at the deadline.
struct PendingResolution {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  int status = 0;
  std::vector<std::vector<std::byte>> addresses;  // raw sockaddr bytes
  std::vector<int> families;
};

std::expected<std::shared_ptr<PendingResolution>, std::string> resolve(const std::string& host,
                                                                       std::uint16_t port, Deadline deadline) {
  auto pending = std::make_shared<PendingResolution>();
  try {
    // The thread owns copies of the host, the port and the shared pointer, because after a
    // time-out it can outlive this call.
    std::thread([pending, host, port] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      // Locked only after the lookup: wait_until must retake the mutex to return, so holding it
      // during getaddrinfo would defeat the deadline.
      std::lock_guard lock(pending->mutex);
      pending->status = status;
      for (addrinfo* a = found; status == 0 && a != nullptr; a = a->ai_next) {
        auto* bytes = reinterpret_cast<const std::byte*>(a->ai_addr);
        // Copied because freeaddrinfo below releases the list. Both vectors grow together, so one
        // index gives an address and its family.
        pending->addresses.emplace_back(bytes, bytes + a->ai_addrlen);
        pending->families.push_back(a->ai_family);
      }
      if (found != nullptr) ::freeaddrinfo(found);
      pending->done = true;
      pending->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("name resolution unavailable: ") + e.what());
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->done_signal.wait_until(lock, deadline, [&] { return pending->done; })) {
    return std::unexpected("name resolution timed out");
  }
  if (pending->status != 0) return std::unexpected(std::string(::gai_strerror(pending->status)));
  if (pending->addresses.empty()) return std::unexpected("no address found");
  // The thread changes no result after setting done, so the caller can read the record without the
  // mutex.
  return pending;
}

}  // namespace

SocketStream& SocketStream::operator=(SocketStream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    // The source gives up the descriptor; otherwise its destructor would close the one now held
    // here.
    other.fd_ = -1;
  }
  return *this;
}

void SocketStream::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second close harmless: the kernel may already have given the same number to another
    // file.
    fd_ = -1;
  }
}

SocketResult SocketStream::write_all(std::span<const std::byte> bytes, Deadline deadline) {
  if (fd_ < 0) return std::unexpected("socket closed");
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it is an ordinary error.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // The kernel may take only part: if 4 of 10 bytes went out, the next round sends the other
      // 6. A later failure does not tell how many were sent.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      TRY_ASSIGN(ready, wait_ready(fd_, POLLOUT, deadline));
      if (!ready) return std::unexpected("write timed out");
      continue;
    }
    return std::unexpected(errno_text(errno));
  }
  return {};
}

SocketResult SocketStream::read_exact(std::span<std::byte> buffer, Deadline deadline) {
  if (fd_ < 0) return std::unexpected("socket closed");
  while (!buffer.empty()) {
    ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) {
      buffer = buffer.subspan(static_cast<std::size_t>(got));
      continue;
    }
    // The buffer is not empty here, so zero can only mean the end of the stream, even if part of
    // the buffer was already filled.
    if (got == 0) return std::unexpected("connection closed by peer");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      TRY_ASSIGN(ready, wait_ready(fd_, POLLIN, deadline));
      if (!ready) return std::unexpected("read timed out");
      continue;
    }
    return std::unexpected(errno_text(errno));
  }
  return {};
}

std::optional<std::uint32_t> SocketStream::peer_user_id() const {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(credentials.uid);
}

std::expected<std::byte, std::string> SocketStream::read_byte(Deadline deadline) {
  std::byte b{};
  TRY(read_exact(std::span(&b, 1), deadline));
  return b;
}

std::expected<SocketStream, std::string> connect_local_socket(const std::filesystem::path& path,
                                                              Deadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // Equality is refused too, because the copy below includes the terminating zero: an array of 108
  // bytes holds a path of at most 107.
  if (text.size() >= sizeof address.sun_path) return std::unexpected(text + ": path too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(errno_text(errno));
  SocketStream stream(fd);
  TRY(connect_fd(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address, deadline),
      [&](std::string&& error) { return text + ": " + error; });
  return stream;
}

std::expected<SocketStream, std::string> connect_tcp(const std::string& host, std::uint16_t port,
                                                     Deadline deadline) {
  TRY_ASSIGN(resolved, resolve(host, port, deadline));
  const PendingResolution& found = *resolved;
  std::string last_error = "no address found";
  // Addresses are tried one after another in the resolver's order, sharing the deadline. If the
  // first refuses and the second accepts, the refusal is dropped; if all fail, the last error is
  // returned.
  for (std::size_t i = 0; i < found.addresses.size(); ++i) {
    int fd = ::socket(found.families[i], SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      last_error = errno_text(errno);
      continue;
    }
    SocketStream stream(fd);
    const auto& raw = found.addresses[i];
    auto ok = connect_fd(fd, reinterpret_cast<const sockaddr*>(raw.data()), static_cast<socklen_t>(raw.size()),
                         deadline);
    if (ok) return stream;
    last_error = ok.error();
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return std::unexpected(last_error);
}

}  // namespace quorvane::platform
