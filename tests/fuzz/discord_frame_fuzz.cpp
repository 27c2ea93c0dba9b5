// Any bytes Discord's local connection delivers: frames are split off by their
// headers as the client reads them, pings skipped, and every other frame read
// as the answer to the handshake and to a SET_ACTIVITY command. Each gives a
// verdict or a failure text, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "discord_rpc/ipc_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::discord_rpc;
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  while (bytes.size() >= kIpcHeaderBytes) {
    auto header = decode_ipc_header(bytes.first<kIpcHeaderBytes>());
    if (!header) {
      if (header.error().empty()) std::abort();
      break;
    }
    if (header->length > kMaxIpcFrameBytes) std::abort();
    bytes = bytes.subspan(kIpcHeaderBytes);
    if (header->length > bytes.size()) break;  // the connection ended inside the body
    IpcFrame frame{header->opcode, std::string(reinterpret_cast<const char*>(bytes.data()), header->length)};
    bytes = bytes.subspan(header->length);
    if (frame.opcode == IpcOpcode::Ping) continue;
    auto handshake = handshake_answer(frame);
    if (!handshake && handshake.error().empty()) std::abort();
    auto answer = activity_answer(frame, "1");
    if (answer && !*answer && answer->error().empty()) std::abort();
  }
  return 0;
}
