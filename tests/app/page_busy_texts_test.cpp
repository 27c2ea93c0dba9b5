// The page's mock bridge (its unit tests and the browser harness run without
// the core) keeps its own copy of the session busy texts the core hands the
// page. A copy that drifted would let the page's tests pass on texts the core
// never sends, so the two are compared here, from the page's source file.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/stored_session.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The string literals of `const NAME = Object.freeze([ ... ]);`, quoted with '
// or " and escaping only their quotes and backslashes; anything else is
// reported rather than guessed at.
std::vector<std::string> frozen_string_list(const std::string& source, const std::string& name) {
  const std::string opening = "const " + name + " = Object.freeze([";
  const std::size_t start = source.find(opening);
  if (start == std::string::npos) {
    ADD_FAILURE() << "no " << opening;
    return {};
  }
  std::vector<std::string> texts;
  for (std::size_t at = start + opening.size(); at < source.size(); ++at) {
    const char c = source[at];
    if (c == ']') return texts;
    if (c == ' ' || c == '\n' || c == ',') continue;
    if (c != '\'' && c != '"') {
      ADD_FAILURE() << "unexpected '" << c << "' in " << name;
      return {};
    }
    std::string text;
    for (++at; at < source.size() && source[at] != c; ++at) {
      if (source[at] == '\\') {
        ++at;
        if (at >= source.size() || (source[at] != c && source[at] != '\\')) {
          ADD_FAILURE() << "an escape this reader does not know in " << name;
          return {};
        }
      }
      text += source[at];
    }
    texts.push_back(std::move(text));
  }
  ADD_FAILURE() << name << " is not closed";
  return {};
}

TEST(PageBusyTexts, TheMockBridgeKeepsTheSessionBusyTextsOfTheCore) {
  const std::string mock = read_text(fs::path(QUORVANE_SOURCE_DIR) / "ui" / "src" / "bridge" / "mock.js");
  ASSERT_FALSE(mock.empty());
  const std::vector<std::string> core(auth::kSessionBusyTexts.begin(), auth::kSessionBusyTexts.end());
  EXPECT_THAT(frozen_string_list(mock, "MOCK_SESSION_BUSY_TEXTS"), ::testing::UnorderedElementsAreArray(core));
}

}  // namespace
}  // namespace quorvane
