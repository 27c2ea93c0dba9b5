#pragma once
// The Java edition server-list status exchange: a handshake announcing the
// status intent, a status request, and one answer holding a JSON document from
// which only the player counts are kept.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane::minecraft_status {

inline constexpr std::uint16_t kDefaultJavaPort = 25565;
// Protocol number of 1.20.1; servers answer a status request whatever the number.
inline constexpr std::int32_t kStatusProtocolVersion = 763;
// Upper bound of an answer packet, checked before its body is read. The game
// caps the status text at 32767 characters, so this leaves ample room.
inline constexpr std::size_t kMaxStatusPacketBytes = 256 * 1024;

struct StatusTarget {
  std::string host;
  std::uint16_t port = kDefaultJavaPort;
};

struct PlayerCounts {
  std::int64_t online = 0;
  std::int64_t max = 0;
};

// What the server said about its players; none when the answer carries no
// player counts.
struct JavaStatusAnswer {
  std::optional<PlayerCounts> players;
};

// Asks the server for its status; everything (name resolution included) ends
// within the time-out. The failure is a short text.
std::expected<JavaStatusAnswer, std::string> query_java_status(const StatusTarget& target,
                                                               std::chrono::milliseconds timeout);

// ---- wire format helpers, exposed for tests -----------------------------------

void append_varint(std::vector<std::byte>& out, std::int32_t value);
// Reads a VarInt at the front of bytes, advancing past it; none when it is
// truncated or longer than five bytes.
std::optional<std::int32_t> take_varint(std::span<const std::byte>& bytes);

std::vector<std::byte> handshake_packet(const StatusTarget& target);
std::vector<std::byte> status_request_packet();

// Reads the status text out of the body of an answer packet (after its length).
std::expected<std::string, std::string> status_text_from_packet(std::span<const std::byte> body);
// Reads the player counts out of the status text.
std::expected<JavaStatusAnswer, std::string> parse_status_text(const std::string& text);

// Where the server's answer is read from: the connection, or bytes in memory.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  virtual std::expected<std::byte, std::string> read_byte() = 0;
  // Fills the whole buffer; a source that ends first is a failure.
  virtual std::expected<void, std::string> read_exact(std::span<std::byte> buffer) = 0;
};

// Reads the answer packet (its announced length checked before any of its
// body is read) and the player counts it holds.
std::expected<JavaStatusAnswer, std::string> read_status_answer(AnswerSource& source);

}  // namespace quorvane::minecraft_status
