/*
 * Builds and reads the packets of one status query. query_java_status connects, sends its packets
 * and hands the stream to read_status_answer, which peels the answer layer by layer: length
 * prefix, body, packet id, text length, JSON, player counts. A failure at any layer ends the query
 * and travels up as a short text. Reading goes through AnswerSource, so the same parsing runs over
 * a socket or over bytes in memory.
 */
#include "minecraft_status/server_list_ping.hpp"

#include <limits>

#include "documents/json/record.hpp"
#include "platform/socket_stream.hpp"
#include "result/try.hpp"

namespace quorvane::minecraft_status {
namespace {

// The parts of the status document the launcher reads; every other key
// (version, description, favicon, sample...) is skipped.
struct StatusPlayersDocument {
  std::int64_t max = 0;
  std::int64_t online = 0;
};

struct StatusDocument {
  std::optional<StatusPlayersDocument> players;
};

// Player counts arrive as signed 64-bit integers.
struct PlayerCountKind {
  static constexpr std::string_view expecting = "i64";
  static json::Result<std::int64_t> read(json::TextReader& r) {
    TRY_ASSIGN(n, json::detail::read_number_text(r, expecting));
    TRY_ASSIGN(value, from_number(n), [&](auto&& e) { return r.fix(std::move(e)); });
    return value;
  }
  static json::Result<std::int64_t> read(const json::Value& v) {
    if (auto n = v.as_number()) return from_number(*n);
    return json::fail(json::invalid_type(v.describe(), expecting));
  }
  static json::Result<void> write(json::Writer& w, std::int64_t value) {
    w.signed_integer(value);
    return {};
  }

 private:
  static json::Result<std::int64_t> from_number(const json::Number& n) {
    switch (n.kind) {
      case json::Number::Kind::PosInt:
        // Values of 2^63 and above would turn negative in the cast, so they are refused:
        // 9223372036854775807 passes, 9223372036854775808 does not.
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return static_cast<std::int64_t>(n.u);
        }
        return json::fail(json::invalid_value(n.describe(), expecting));
      case json::Number::Kind::NegInt:
        return n.i;
      // A number classed as Float is a type error even when its value is whole; nothing is
      // rounded.
      case json::Number::Kind::Float:
        break;
    }
    return json::fail(json::invalid_type(n.describe(), expecting));
  }
};

}  // namespace
}  // namespace quorvane::minecraft_status

namespace quorvane::json {

// These specializations belong to quorvane::json and must come before read_json_record first uses
// them, hence the break in the surrounding namespace.
template <>
struct Record<minecraft_status::StatusPlayersDocument> {
  static constexpr std::string_view name = "StatusPlayersDocument";
  static constexpr auto fields = std::tuple{
      field<minecraft_status::PlayerCountKind>("max", &minecraft_status::StatusPlayersDocument::max),
      field<minecraft_status::PlayerCountKind>("online", &minecraft_status::StatusPlayersDocument::online),
  };
};

template <>
struct Record<minecraft_status::StatusDocument> {
  static constexpr std::string_view name = "StatusDocument";
  static constexpr auto fields = std::tuple{
      field("players", &minecraft_status::StatusDocument::players, Presence::Optional),
  };
};

}  // namespace quorvane::json

namespace quorvane::minecraft_status {
namespace {

using Clock = std::chrono::steady_clock;

// The prefix counts bytes, not characters, so a host with multi-byte characters announces more
// than its visible length.
void append_string(std::vector<std::byte>& out, const std::string& text) {
  append_varint(out, static_cast<std::int32_t>(text.size()));
  for (char c : text) out.push_back(static_cast<std::byte>(c));
}

// Every packet goes out as its VarInt length followed by its bytes.
std::vector<std::byte> framed(const std::vector<std::byte>& packet) {
  std::vector<std::byte> out;
  append_varint(out, static_cast<std::int32_t>(packet.size()));
  out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

// Reads one byte at a time because the prefix's length is known only at its last byte; reading
// ahead would swallow part of the body.
std::expected<std::int32_t, std::string> read_varint(AnswerSource& source) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    TRY_ASSIGN(b, source.read_byte());
    auto byte = std::to_integer<std::uint32_t>(b);
    // Groups of seven bits arrive lowest first: 80 02 gives 0 + (2 << 7) = 256. The fifth byte is
    // shifted by 28, so its upper three payload bits drop off the 32-bit value without an error.
    value |= (byte & 0x7Fu) << (7 * i);
    if ((byte & 0x80u) == 0) return static_cast<std::int32_t>(value);
  }
  return std::unexpected("VarInt too long in the status answer");
}

// The answer's announced length is checked before any of its body is read.
std::expected<std::vector<std::byte>, std::string> read_answer_packet(AnswerSource& source) {
  TRY_ASSIGN(length, read_varint(source));
  // A five-byte VarInt can decode to a negative number. Refusing it here keeps the cast below from
  // wrapping it to a huge size.
  if (length <= 0) return std::unexpected("empty status answer");
  if (static_cast<std::size_t>(length) > kMaxStatusPacketBytes) {
    return std::unexpected("status answer too long: " + std::to_string(length) + " bytes");
  }
  // Allocated only after both checks, so the announced number cannot claim more than
  // kMaxStatusPacketBytes of memory.
  std::vector<std::byte> body(static_cast<std::size_t>(length));
  TRY(source.read_exact(body));
  return body;
}

// The connection as the answer's source, every read bounded by one deadline.
class SocketAnswerSource final : public AnswerSource {
 public:
  // Keeps a reference, so the stream must outlive this object. The deadline is a point in time, so
  // many small reads share it rather than each starting a new wait.
  SocketAnswerSource(platform::SocketStream& stream, platform::Deadline deadline)
      : stream_(stream), deadline_(deadline) {}
  std::expected<std::byte, std::string> read_byte() override { return stream_.read_byte(deadline_); }
  std::expected<void, std::string> read_exact(std::span<std::byte> buffer) override {
    return stream_.read_exact(buffer, deadline_);
  }

 private:
  platform::SocketStream& stream_;
  platform::Deadline deadline_;
};

}  // namespace

// Shifts the unsigned bits, since a negative signed value would keep its sign and never reach
// zero. 763 becomes FB 05, and -1 becomes FF FF FF FF 0F. The do-while makes 0 still produce one
// byte.
void append_varint(std::vector<std::byte>& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  do {
    auto byte = static_cast<std::uint8_t>(bits & 0x7Fu);
    bits >>= 7;
    if (bits != 0) byte |= 0x80u;
    out.push_back(static_cast<std::byte>(byte));
  } while (bits != 0);
}

std::optional<std::int32_t> take_varint(std::span<const std::byte>& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (i >= bytes.size()) return std::nullopt;
    auto byte = std::to_integer<std::uint32_t>(bytes[i]);
    value |= (byte & 0x7Fu) << (7 * i);
    if ((byte & 0x80u) == 0) {
      // The caller's span moves only on success; after a none result it is unchanged.
      bytes = bytes.subspan(i + 1);
      return static_cast<std::int32_t>(value);
    }
  }
  return std::nullopt;
}

std::vector<std::byte> handshake_packet(const StatusTarget& target) {
  std::vector<std::byte> packet;
  append_varint(packet, 0x00);  // handshake
  append_varint(packet, kStatusProtocolVersion);
  append_string(packet, target.host);
  // The port goes out high byte first: 25565 is 0x63DD, sent as 63 DD.
  packet.push_back(static_cast<std::byte>(target.port >> 8));
  packet.push_back(static_cast<std::byte>(target.port & 0xFF));
  append_varint(packet, 1);  // next state: status
  return framed(packet);
}

// The packet is its id alone, so the framed result is the two bytes 01 00.
std::vector<std::byte> status_request_packet() { return framed({std::byte{0x00}}); }

std::expected<std::string, std::string> status_text_from_packet(std::span<const std::byte> body) {
  auto id = take_varint(body);
  if (!id) return std::unexpected("truncated status answer");
  if (*id != 0x00) return std::unexpected("unexpected packet " + std::to_string(*id) + " in the status answer");
  auto length = take_varint(body);
  // Here body starts just after the length, so its size is what is really present. The negative
  // test must come before the cast. Bytes left over after the text are ignored.
  if (!length || *length < 0 || static_cast<std::size_t>(*length) > body.size()) {
    return std::unexpected("malformed status text in the answer");
  }
  const auto* start = reinterpret_cast<const char*>(body.data());
  return std::string(start, static_cast<std::size_t>(*length));
}

std::expected<JavaStatusAnswer, std::string> parse_status_text(const std::string& text) {
  TRY_ASSIGN(document, json::read_json_record<StatusDocument>(text, true),
             [](auto&& e) { return "malformed status document: " + e.display(); });
  JavaStatusAnswer answer;
  // PlayerCounts takes online first, the reverse of the document struct; both are 64-bit integers,
  // so a swap would compile unnoticed.
  if (document.players) answer.players = PlayerCounts{document.players->online, document.players->max};
  return answer;
}

std::expected<JavaStatusAnswer, std::string> query_java_status(const StatusTarget& target,
                                                               std::chrono::milliseconds timeout) {
  // Fixed once, before connecting: with 3000 ms, a connection that takes 2000 leaves 1000 for the
  // write and the whole answer.
  const platform::Deadline deadline = Clock::now() + timeout;
  TRY_ASSIGN(stream, platform::connect_tcp(target.host, target.port, deadline));
  std::vector<std::byte> request = handshake_packet(target);
  std::vector<std::byte> status_request = status_request_packet();
  // The handshake gets no reply of its own, so the request can follow it in the same write without
  // waiting.
  request.insert(request.end(), status_request.begin(), status_request.end());
  TRY(stream.write_all(request, deadline));
  SocketAnswerSource answer(stream, deadline);
  return read_status_answer(answer);
}

std::expected<JavaStatusAnswer, std::string> read_status_answer(AnswerSource& source) {
  TRY_ASSIGN(packet, read_answer_packet(source));
  TRY_ASSIGN(text, status_text_from_packet(packet));
  return parse_status_text(text);
}

}  // namespace quorvane::minecraft_status
