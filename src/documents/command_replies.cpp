/*
 * Reads signed 32-bit numbers with a range check and writes single keys of the reply objects. Both
 * number readers end in check_i32, so text and parsed values accept the same range. The key
 * writers use the same Kind types as whole records, but spell their key names here, so renaming a
 * key means changing it here and in its Record.
 */
#include "documents/command_replies.hpp"

#include <limits>

#include "result/try.hpp"

namespace quorvane::documents {
namespace {

// 2147483647 passes, while 3000000000 leaves the switch and fails as an invalid value. A Float
// fails as an invalid type, even when it is whole, such as 5.0.
json::Result<std::int32_t> check_i32(const json::Number& n) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  switch (n.kind) {
    case json::Number::Kind::PosInt:
      if (n.u <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(n.u);
      break;
    case json::Number::Kind::NegInt:
      if (n.i >= kMin) return static_cast<std::int32_t>(n.i);
      break;
    case json::Number::Kind::Float:
      return json::fail(json::invalid_type(n.describe(), I32Kind::expecting));
  }
  return json::fail(json::invalid_value(n.describe(), I32Kind::expecting));
}

}  // namespace

json::Result<std::int32_t> I32Kind::read(json::TextReader& r) {
  TRY_ASSIGN(n, json::detail::read_number_text(r, expecting));
  // check_i32 has no reader at hand, so its failure goes through r.fix here.
  TRY_ASSIGN(value, check_i32(n), [&](auto&& e) { return r.fix(std::move(e)); });
  return value;
}

json::Result<std::int32_t> I32Kind::read(const json::Value& v) {
  if (auto n = v.as_number()) return check_i32(*n);
  return json::fail(json::invalid_type(v.describe(), expecting));
}

void serialize_modpack_status_field(json::Writer& writer, ModpackStatus status) {
  writer.key("status");
  (void)json::Kind<ModpackStatus>::write(writer, status);  // cannot fail
}

json::Result<void> serialize_state_field(json::Writer& writer, const ModpackState& state) {
  writer.key("state");
  // The key is already written when the value fails, so the caller must drop the unfinished
  // object.
  return json::Kind<ModpackState>::write(writer, state);
}

json::Result<void> serialize_instance_field(json::Writer& writer, const InstanceConfig& instance) {
  writer.key("instance");
  return json::Kind<InstanceConfig>::write(writer, instance);
}

json::Result<void> serialize_verified_files_field(json::Writer& writer,
                                                  const std::vector<std::filesystem::path>& files) {
  writer.key("verifiedFiles");
  return json::Kind<std::vector<std::filesystem::path>>::write(writer, files);
}

void serialize_exit_code_field(json::Writer& writer, std::optional<std::int32_t> exit_code) {
  writer.key("exitCode");
  (void)ExitCodeField::write(writer, exit_code);  // cannot fail
}

}  // namespace quorvane::documents
