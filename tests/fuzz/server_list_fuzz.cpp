// Any bytes a game server sends back to a status request: the player counts or
// a failure text, never a crash, and never a read past what was announced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "minecraft_status/server_list_ping.hpp"

namespace {

using namespace quorvane::minecraft_status;

// The answer as the connection would deliver it, then closed.
class BytesSource final : public AnswerSource {
 public:
  explicit BytesSource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::expected<std::byte, std::string> read_byte() override {
    if (bytes_.empty()) return std::unexpected("the server closed the connection");
    std::byte b = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return b;
  }
  std::expected<void, std::string> read_exact(std::span<std::byte> buffer) override {
    if (buffer.size() > bytes_.size()) return std::unexpected("the server closed the connection");
    std::copy_n(bytes_.begin(), buffer.size(), buffer.begin());
    bytes_ = bytes_.subspan(buffer.size());
    return {};
  }

 private:
  std::span<const std::byte> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  BytesSource source(bytes);
  auto answer = read_status_answer(source);
  if (!answer && answer.error().empty()) std::abort();
  // The same bytes as the body of a packet whose length was already read.
  if (auto text = status_text_from_packet(bytes)) {
    if (text->size() > size) std::abort();
    (void)parse_status_text(*text);
  }
  std::span<const std::byte> rest = bytes;
  if (take_varint(rest) && rest.size() >= size) std::abort();
  return 0;
}
