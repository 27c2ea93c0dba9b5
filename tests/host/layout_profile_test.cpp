// The window's size chosen from the screen before it opens, and its ground:
// the page's two layout profiles and its shell colour.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/layout_profile.hpp"

namespace quorvane::app {
namespace {

TEST(LayoutProfile, TheScreensAvailableHeightPicksTheWindowsSize) {
  struct Case {
    std::optional<std::uint32_t> available_height;
    platform::LogicalSize size;
  };
  for (const Case& c : {
           Case{1080, {1240, 820}},
           Case{1081, {1400, 950}},
           Case{1400, {1400, 950}},
           Case{900, {1240, 820}},
           // Shorter than the profile: the height the screen offers.
           Case{700, {1240, 700}},
           Case{std::nullopt, {1400, 950}},
           Case{0, {1400, 950}},
       }) {
    const auto size = window_size_for_screen(c.available_height);
    EXPECT_EQ(size, c.size) << (c.available_height ? std::to_string(*c.available_height) : "unknown") << " → "
                            << size.width << "x" << size.height;
  }
}

// The page keeps its own copy of the two profiles (ui/src/frame/layout.js)
// and of its ground colour (ui/src/styles.css): a copy that drifted would
// open the window at a size the page then changes, or show a ground of
// another colour before its first paint. Both are compared here, from the
// page's source files.

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from `opening` to the first `closing` after it, or none.
std::optional<std::string> block(const std::string& source, std::string_view opening, std::string_view closing) {
  const std::size_t start = source.find(opening);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = source.find(closing, start + opening.size());
  if (end == std::string::npos) return std::nullopt;
  return source.substr(start + opening.size(), end - start - opening.size());
}

// LAYOUT_PROFILES: each entry `'NAME': Object.freeze({ width: W, height: H })`;
// anything else in the list is reported rather than guessed at.
std::map<std::string, platform::LogicalSize> page_profiles(const std::string& layout) {
  const auto list = block(layout, "export const LAYOUT_PROFILES = Object.freeze({", "\n});");
  if (!list) {
    ADD_FAILURE() << "no LAYOUT_PROFILES list";
    return {};
  }
  static const std::regex entry(R"(\s*'([a-z0-9-]+)': Object\.freeze\(\{ width: (\d+), height: (\d+) \}\),)");
  std::map<std::string, platform::LogicalSize> profiles;
  std::smatch found;
  for (auto at = list->cbegin(); at != list->cend(); at = found[0].second) {
    if (!std::regex_search(at, list->cend(), found, entry, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "not a profile entry: " << std::string(at, list->cend());
      return {};
    }
    profiles[found[1]] = {static_cast<std::uint32_t>(std::stoul(found[2])),
                          static_cast<std::uint32_t>(std::stoul(found[3]))};
  }
  return profiles;
}

// The tallest available height that still picks "layout-1080".
std::optional<std::uint32_t> page_short_screen(const std::string& layout) {
  static const std::regex choice(R"(height !== null && height <= (\d+) \? 'layout-1080' : 'layout-1440')");
  std::smatch found;
  if (!std::regex_search(layout, found, choice)) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(found[1]));
}

TEST(LayoutProfile, TheWindowsSizesAreThePagesProfiles) {
  const std::string layout = read_text(std::filesystem::path(QUORVANE_SOURCE_DIR) / "ui/src/frame/layout.js");
  ASSERT_FALSE(layout.empty());
  const auto profiles = page_profiles(layout);
  ASSERT_EQ(profiles.size(), 2u);
  ASSERT_TRUE(profiles.contains("layout-1080") && profiles.contains("layout-1440"));
  const auto short_screen = page_short_screen(layout);
  ASSERT_TRUE(short_screen) << "no choice of profile by the screen's height";
  const auto text = [](platform::LogicalSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
  };
  EXPECT_EQ(text(window_size_for_screen(*short_screen)), text(profiles.at("layout-1080")));
  EXPECT_EQ(text(window_size_for_screen(*short_screen + 1)), text(profiles.at("layout-1440")));
  EXPECT_EQ(text(window_size_for_screen(std::nullopt)), text(profiles.at("layout-1440")));
}

// Every colour the stylesheet lays as the shell's own (`.app`): its
// background and the last layer of the backdrop its panels repeat.
TEST(LayoutProfile, TheWindowsGroundIsThePagesShellColour) {
  const std::string styles = read_text(std::filesystem::path(QUORVANE_SOURCE_DIR) / "ui/src/styles.css");
  const auto shell = block(styles, "\n.app {", "\n}");
  ASSERT_TRUE(shell) << "no .app rule";
  static const std::regex laid(R"((?:\n  background-color: |\n  --window-backdrop: [^;\n]*, )#([0-9a-f]{6})(?:[0-9a-f]{2})?;)");
  std::vector<std::uint32_t> colours;
  for (auto it = std::sregex_iterator(shell->begin(), shell->end(), laid); it != std::sregex_iterator(); ++it) {
    colours.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16)));
  }
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{kPageGroundRgb, kPageGroundRgb}));
}

}  // namespace
}  // namespace quorvane::app
