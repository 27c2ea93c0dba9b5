#pragma once
// Reads a document as one named record and writes it back: the engine behind
// the quorvane-docprobe tool, one line per record type.

#include <optional>
#include <string>
#include <string_view>

#include "documents/json/writer.hpp"

namespace quorvane::documents {

struct ProbeOptions {
  bool from_value = false;  // parse as a JSON value first, the way command arguments arrive
  json::Writer::Style style = json::Writer::Style::Pretty;
};

// The written record, or "ERR " and the failure's display text. None when the
// record name is unknown.
std::optional<std::string> probe_record(std::string_view record, std::string_view document, ProbeOptions options);

}  // namespace quorvane::documents
