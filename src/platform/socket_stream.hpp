#pragma once
// A connected stream socket (local or TCP) with deadline-bounded reads and
// writes. The core speaks its protocols over this and never sees the socket API.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quorvane::platform {

using Deadline = std::chrono::steady_clock::time_point;

// Failures are short English texts meant for diagnostic lines.
using SocketResult = std::expected<void, std::string>;

class SocketStream {
 public:
  SocketStream() = default;
  explicit SocketStream(int fd) : fd_(fd) {}
  SocketStream(SocketStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketStream& operator=(SocketStream&& other) noexcept;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;
  ~SocketStream() { close(); }

  bool is_open() const { return fd_ >= 0; }

  // Writes every byte before the deadline.
  SocketResult write_all(std::span<const std::byte> bytes, Deadline deadline);
  // Fills the whole buffer before the deadline; a peer that closes first is a failure.
  SocketResult read_exact(std::span<std::byte> buffer, Deadline deadline);
  // Reads one byte (for variable-length prefixes).
  std::expected<std::byte, std::string> read_byte(Deadline deadline);

  void close();

  // The user running the other end of a local socket; none when unknown.
  std::optional<std::uint32_t> peer_user_id() const;

 private:
  int fd_ = -1;
};

// Connects to a local (Unix domain) stream socket.
std::expected<SocketStream, std::string> connect_local_socket(const std::filesystem::path& path,
                                                              Deadline deadline);

// Resolves host and connects over TCP; name resolution and connection both end
// at the deadline.
std::expected<SocketStream, std::string> connect_tcp(const std::string& host, std::uint16_t port,
                                                     Deadline deadline);

}  // namespace quorvane::platform
