/*
 * Talks to Discord over its local IPC stream, where each message is an 8-byte header (opcode, then
 * body length) followed by a JSON body. Connecting opens the stream and finishes the handshake
 * before a client is handed out; each later activity change writes one command and reads frames
 * until one answers it. Free functions encode, decode and judge the frames, while the client does
 * the reading and writing. Nothing here locks, so calls on one client must not overlap.
 */
#include "discord_rpc/ipc_client.hpp"

#include <array>

#include "platform/discord_ipc.hpp"
#include "platform/process_info.hpp"
#include "result/try.hpp"

namespace quorvane::discord_rpc {
namespace {

using Clock = std::chrono::steady_clock;

// Lowest byte first, whatever the machine's own byte order: 258 goes out as 02 01 00 00.
void put_u32_le(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// The reverse of put_u32_le: bytes 02 01 00 00 give 2 + 256 = 258. With an 8-byte header, `at` can
// be 4 at most.
std::uint32_t get_u32_le(std::span<const std::byte, kIpcHeaderBytes> header, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(header[at + i]) << (8 * i);
  return value;
}

// "message (code)" from an ERROR event's data or a close frame's body.
std::string describe_refusal(const json::Value* data, std::string_view fallback) {
  if (data == nullptr) return std::string(fallback);
  auto error = json::read_json_record<IpcErrorData>(*data);
  if (!error || !error->message) return std::string(fallback);
  std::string text = *error->message;
  if (!error->code.is_null()) text += " (" + json::to_compact_json(error->code) + ")";
  return text;
}

std::expected<IpcReply, std::string> parse_reply(const IpcFrame& frame) {
  TRY_ASSIGN(reply, json::read_json_record<IpcReply>(frame.body, true),
             [&](auto&& e) { return "malformed Discord frame: " + std::move(e).display(); });
  return reply;
}

std::string closed_by_discord(const IpcFrame& frame) {
  // A body that is not valid JSON costs only the reason: the close is still reported, with the
  // fallback text.
  auto body = json::parse_json(frame.body, true);
  return "Discord closed the connection: " +
         describe_refusal(body ? &*body : nullptr, "no reason given");
}

}  // namespace

std::expected<IpcFrameHeader, std::string> decode_ipc_header(std::span<const std::byte, kIpcHeaderBytes> header) {
  const std::uint32_t opcode = get_u32_le(header, 0);
  const std::uint32_t length = get_u32_le(header, 4);
  // Pong is the highest opcode, so this one comparison keeps the cast below within the
  // enumerators.
  if (opcode > static_cast<std::uint32_t>(IpcOpcode::Pong)) {
    return std::unexpected("unknown Discord frame opcode " + std::to_string(opcode));
  }
  // Checked here because read_frame allocates a body of this length before it reads it.
  if (length > kMaxIpcFrameBytes) return std::unexpected("Discord frame too long: " + std::to_string(length) + " bytes");
  return IpcFrameHeader{static_cast<IpcOpcode>(opcode), length};
}

std::expected<void, std::string> handshake_answer(const IpcFrame& frame) {
  if (frame.opcode == IpcOpcode::Close) return std::unexpected(closed_by_discord(frame));
  if (frame.opcode != IpcOpcode::Frame) return std::unexpected("unexpected Discord frame during the handshake");
  TRY_ASSIGN(reply, parse_reply(frame));
  if (reply.evt == "READY") return {};
  return std::unexpected("Discord refused the handshake: " + describe_refusal(&reply.data, "no READY event"));
}

// Has three outcomes: nullopt means the frame is not the answer and the caller reads on, an error
// ends the wait, and an expected without an error is success. A Frame that cannot be parsed also
// ends the wait, since its nonce cannot be told.
std::optional<std::expected<void, std::string>> activity_answer(const IpcFrame& frame, std::string_view nonce) {
  if (frame.opcode == IpcOpcode::Close) return std::unexpected(closed_by_discord(frame));
  if (frame.opcode != IpcOpcode::Frame) return std::nullopt;
  TRY_ASSIGN(reply, parse_reply(frame));
  if (reply.nonce != nonce) return std::nullopt;
  if (reply.evt == "ERROR") {
    return std::unexpected("Discord refused the activity: " + describe_refusal(&reply.data, "no reason given"));
  }
  return std::expected<void, std::string>{};
}

std::string encode_ipc_frame(IpcOpcode opcode, const std::string& body) {
  std::string out;
  out.reserve(8 + body.size());
  put_u32_le(out, static_cast<std::uint32_t>(opcode));
  put_u32_le(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  return out;
}

std::expected<DiscordIpcClient, std::string> DiscordIpcClient::connect(
    const std::vector<std::filesystem::path>& candidates, const std::string& application_id,
    std::chrono::milliseconds timeout) {
  TRY_ASSIGN(stream, platform::connect_discord_ipc(candidates, Clock::now() + timeout));
  DiscordIpcClient client(std::move(stream), timeout);
  TRY(client.handshake(application_id));
  return client;
}

std::expected<void, std::string> DiscordIpcClient::handshake(const std::string& application_id) {
  // A deadline of its own: connect may spend one timeout on opening the stream and another here.
  const platform::Deadline deadline = Clock::now() + timeout_;
  TRY_ASSIGN(body, json::write_json_compact(HandshakeFrame{1, application_id}),
             [&](auto&& e) { return std::move(e).display(); });
  if (auto ok = write_frame(IpcOpcode::Handshake, body, deadline); !ok) return ok;
  TRY_ASSIGN(frame, next_reply(deadline));
  return handshake_answer(frame);
}

std::expected<void, std::string> DiscordIpcClient::set_activity(const DiscordActivity& activity) {
  return send_set_activity(activity);
}

std::expected<void, std::string> DiscordIpcClient::clear_activity() { return send_set_activity(std::nullopt); }

std::expected<void, std::string> DiscordIpcClient::send_set_activity(std::optional<DiscordActivity> activity) {
  // One deadline covers the write and every read, so unrelated frames do not extend the wait.
  const platform::Deadline deadline = Clock::now() + timeout_;
  SetActivityCommand command;
  command.args.pid = platform::current_process_id();
  command.args.activity = std::move(activity);
  // Each command gets the next number, so a late answer to an earlier command that timed out does
  // not match and is skipped.
  command.nonce = std::to_string(next_nonce_++);
  TRY_ASSIGN(body, json::write_json_compact(command), [&](auto&& e) { return std::move(e).display(); });
  if (auto ok = write_frame(IpcOpcode::Frame, body, deadline); !ok) return ok;
  // Discord may send other frames first; the answer carries our nonce.
  for (;;) {
    TRY_ASSIGN(frame, next_reply(deadline));
    // activity_answer turns a close into an error, so the next line leaves the loop; the stream is
    // closed before that.
    if (frame.opcode == IpcOpcode::Close) stream_.close();
    if (auto answer = activity_answer(frame, command.nonce)) return *answer;
  }
}

std::expected<void, std::string> DiscordIpcClient::write_frame(IpcOpcode opcode, const std::string& body,
                                                               platform::Deadline deadline) {
  std::string bytes = encode_ipc_frame(opcode, body);
  return stream_.write_all(std::as_bytes(std::span(bytes)), deadline);
}

std::expected<IpcFrame, std::string> DiscordIpcClient::read_frame(platform::Deadline deadline) {
  std::array<std::byte, kIpcHeaderBytes> header{};
  TRY(stream_.read_exact(header, deadline));
  TRY_ASSIGN(decoded, decode_ipc_header(header));
  // The body gets its full length first, because the read below fills exactly the span it is
  // given.
  IpcFrame frame{decoded.opcode, std::string(decoded.length, '\0')};
  TRY(stream_.read_exact(std::as_writable_bytes(std::span(frame.body)), deadline));
  return frame;
}

// Answers each ping with the ping's own body and reads on, so callers see only the other opcodes.
// The deadline stays the caller's: pings do not renew it.
std::expected<IpcFrame, std::string> DiscordIpcClient::next_reply(platform::Deadline deadline) {
  for (;;) {
    auto frame = read_frame(deadline);
    if (!frame) return frame;
    if (frame->opcode != IpcOpcode::Ping) return frame;
    TRY(write_frame(IpcOpcode::Pong, frame->body, deadline));
  }
}

}  // namespace quorvane::discord_rpc
