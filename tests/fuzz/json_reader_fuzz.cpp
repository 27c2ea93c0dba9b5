// Any byte string must give a record or a JsonError, never a crash, and a record
// that was read must read back the same from what its writers print.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "documents/local_files.hpp"

namespace {

template <class T>
void check(std::string_view doc) {
  using namespace quorvane::json;
  auto record = read_json_record<T>(doc, true);
  if (!record) return;
  auto pretty = write_json_pretty(*record);
  auto compact = write_json_compact(*record);
  if (!pretty || !compact) return;  // a path that is not UTF-8 cannot be written
  auto again = read_json_record<T>(*pretty, true);
  if (!again || !(*again == *record)) std::abort();
  auto value = parse_json(*compact);
  if (!value) std::abort();
  auto from_value = read_json_record<T>(*value);
  if (!from_value || !(*from_value == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);
  check<quorvane::documents::GlobalConfig>(doc);
  check<quorvane::documents::InstanceConfig>(doc);
  if (auto value = quorvane::json::parse_json(doc, true)) {
    auto text = quorvane::json::to_compact_json(*value);
    auto again = quorvane::json::parse_json(text);
    if (!again || !(*again == *value)) std::abort();
  }
  return 0;
}
