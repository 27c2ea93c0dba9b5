#pragma once
// Shared helpers of the record case tables: every case goes through the record
// probe by the record's name, as quorvane-docprobe does, so the tables also show
// that each record is reachable under its own name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "record_probe.hpp"

namespace quorvane::documents::testing {

// What reading gives: the record written back compactly, or "ERR " and the
// failure's display text.
inline std::string from_text(std::string_view record, std::string_view document) {
  auto out = probe_record(record, document, {false, json::Writer::Style::Compact});
  return out ? *out : "unknown record " + std::string(record);
}

// The same document first parsed as a value, the way command arguments arrive.
inline std::string from_value(std::string_view record, std::string_view document) {
  auto out = probe_record(record, document, {true, json::Writer::Style::Compact});
  return out ? *out : "unknown record " + std::string(record);
}

struct Case {
  std::string_view record;
  std::string_view document;
  std::string_view text;   // expected when read from the document text
  std::string_view value;  // expected when read from a parsed value; empty: not checked
};

inline void check_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.record << " <- " << c.document);
    EXPECT_EQ(from_text(c.record, c.document), c.text);
    if (!c.value.empty()) {
      EXPECT_EQ(from_value(c.record, c.document), c.value);
    }
  }
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline std::filesystem::path minecraft_fixture(std::string_view name) {
  return std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "minecraft" / name;
}

inline std::filesystem::path fixture(std::string_view name) {
  return std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "documents" / name;
}

}  // namespace quorvane::documents::testing
