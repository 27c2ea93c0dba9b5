#pragma once
// A Rich Presence client over Discord's local connection. Every frame is an
// 8-byte header (opcode, then body length, both 32-bit little-endian) followed
// by a JSON body; the client introduces itself with the application id, then
// sends SET_ACTIVITY commands and waits for each answer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discord_rpc/activity.hpp"
#include "documents/json/record.hpp"
#include "documents/json/value.hpp"
#include "platform/socket_stream.hpp"

namespace quorvane::discord_rpc {

enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

// Largest body accepted from Discord, checked before it is read.
inline constexpr std::uint32_t kMaxIpcFrameBytes = 1024 * 1024;

struct HandshakeFrame {
  std::uint32_t v = 1;
  std::string client_id;
};

struct SetActivityArgs {
  std::uint32_t pid = 0;
  std::optional<DiscordActivity> activity;  // null clears the shown activity
};

struct SetActivityCommand {
  std::string cmd = "SET_ACTIVITY";
  SetActivityArgs args;
  std::string nonce;
};

// Any frame Discord sends back; only these keys matter.
struct IpcReply {
  std::optional<std::string> cmd;
  std::optional<std::string> evt;
  json::Value data;  // null when absent
  std::optional<std::string> nonce;
};

// The `data` of an ERROR event or of a close frame.
struct IpcErrorData {
  json::Value code;  // null when absent
  std::optional<std::string> message;
};

struct IpcFrame {
  IpcOpcode opcode = IpcOpcode::Frame;
  std::string body;
};

// One frame as bytes: header then body.
std::string encode_ipc_frame(IpcOpcode opcode, const std::string& body);

inline constexpr std::size_t kIpcHeaderBytes = 8;

struct IpcFrameHeader {
  IpcOpcode opcode = IpcOpcode::Frame;
  std::uint32_t length = 0;
};

// The opcode and body length of a received header; an unknown opcode or a
// body over the limit is refused before any of the body is read.
std::expected<IpcFrameHeader, std::string> decode_ipc_header(std::span<const std::byte, kIpcHeaderBytes> header);

// What the first frame after the handshake (pings aside) means: READY, or the
// refusal.
std::expected<void, std::string> handshake_answer(const IpcFrame& frame);

// What a frame read while waiting for the answer to the command `nonce`
// (pings aside) means; none when it is some other frame, and the wait goes on.
std::optional<std::expected<void, std::string>> activity_answer(const IpcFrame& frame, std::string_view nonce);

class DiscordIpcClient {
 public:
  // Opens the first reachable socket and completes the handshake (Discord
  // answers READY). Every read and write ends within `timeout`.
  static std::expected<DiscordIpcClient, std::string> connect(const std::vector<std::filesystem::path>& candidates,
                                                              const std::string& application_id,
                                                              std::chrono::milliseconds timeout);

  std::expected<void, std::string> set_activity(const DiscordActivity& activity);
  std::expected<void, std::string> clear_activity();
  void close() { stream_.close(); }

 private:
  DiscordIpcClient(platform::SocketStream stream, std::chrono::milliseconds timeout)
      : stream_(std::move(stream)), timeout_(timeout) {}

  std::expected<void, std::string> handshake(const std::string& application_id);
  std::expected<void, std::string> send_set_activity(std::optional<DiscordActivity> activity);
  std::expected<void, std::string> write_frame(IpcOpcode opcode, const std::string& body, platform::Deadline deadline);
  std::expected<IpcFrame, std::string> read_frame(platform::Deadline deadline);
  // Next frame that is not a ping (pings are answered on the way).
  std::expected<IpcFrame, std::string> next_reply(platform::Deadline deadline);

  platform::SocketStream stream_;
  std::chrono::milliseconds timeout_;
  std::uint64_t next_nonce_ = 1;
};

}  // namespace quorvane::discord_rpc

namespace quorvane::json {

template <>
struct Record<discord_rpc::HandshakeFrame> {
  static constexpr std::string_view name = "HandshakeFrame";
  static constexpr auto fields = std::tuple{
      field("v", &discord_rpc::HandshakeFrame::v),
      field("client_id", &discord_rpc::HandshakeFrame::client_id),
  };
};

template <>
struct Record<discord_rpc::SetActivityArgs> {
  static constexpr std::string_view name = "SetActivityArgs";
  static constexpr auto fields = std::tuple{
      field("pid", &discord_rpc::SetActivityArgs::pid),
      field("activity", &discord_rpc::SetActivityArgs::activity, Presence::Optional),
  };
};

template <>
struct Record<discord_rpc::SetActivityCommand> {
  static constexpr std::string_view name = "SetActivityCommand";
  static constexpr auto fields = std::tuple{
      field("cmd", &discord_rpc::SetActivityCommand::cmd),
      field("args", &discord_rpc::SetActivityCommand::args),
      field("nonce", &discord_rpc::SetActivityCommand::nonce),
  };
};

template <>
struct Record<discord_rpc::IpcReply> {
  static constexpr std::string_view name = "IpcReply";
  static constexpr auto fields = std::tuple{
      field("cmd", &discord_rpc::IpcReply::cmd, Presence::Optional),
      field("evt", &discord_rpc::IpcReply::evt, Presence::Optional),
      field("data", &discord_rpc::IpcReply::data, Presence::Default),
      field("nonce", &discord_rpc::IpcReply::nonce, Presence::Optional),
  };
};

template <>
struct Record<discord_rpc::IpcErrorData> {
  static constexpr std::string_view name = "IpcErrorData";
  static constexpr auto fields = std::tuple{
      field("code", &discord_rpc::IpcErrorData::code, Presence::Default),
      field("message", &discord_rpc::IpcErrorData::message, Presence::Optional),
  };
};

}  // namespace quorvane::json
