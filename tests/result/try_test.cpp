/*
 * Runs TRY, TRY_ASSIGN and map_error over steps that return std::expected. Two small steps, a
 * digit parser and an upper bound check, are chained by helpers that either map the string error
 * to another type or pass it on as it is. The tests then read back the value or error, and for the
 * longer chain also the list of texts it reached.
 */
#include "result/try.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::result {
namespace {

// Digits only, so a sign, a space or an empty text becomes an error value instead of an exception
// from std::stoi. The number must fit an int.
std::expected<int, std::string> parse(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::unexpected("not a number: '" + text + "'");
  }
  return std::stoi(text);
}

std::expected<void, std::string> check_small(int value) {
  if (value > 100) return std::unexpected("too large");
  return {};
}

struct Failure {
  int code;
  std::string text;
};

// A chain of named steps: each failure ends the chain with the step's error,
// and the steps after it never run.
std::expected<int, Failure> sum_of_small(const std::vector<std::string>& texts, std::vector<std::string>& ran) {
  int total = 0;
  for (const auto& text : texts) {
    // Recorded before the parse, so the failing text is the last one listed: "1", "x", "3" leaves
    // "1", "x".
    ran.push_back(text);
    TRY_ASSIGN(value, parse(text), [&](std::string e) { return Failure{1, e}; });
    TRY(check_small(value), [](std::string e) { return Failure{2, std::move(e)}; });
    total += value;
  }
  return total;
}

std::expected<int, std::string> twice(const std::string& text) {
  TRY_ASSIGN(value, parse(text));
  TRY(check_small(value));
  return value * 2;
}

TEST(Try, StepsRunInOrderAndTheFirstFailureEndsTheChain) {
  std::vector<std::string> ran;
  EXPECT_EQ(sum_of_small({"1", "2", "3"}, ran).value(), 6);

  ran.clear();
  auto bad = sum_of_small({"1", "x", "3"}, ran);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, 1);
  EXPECT_EQ(bad.error().text, "not a number: 'x'");
  EXPECT_EQ(ran, (std::vector<std::string>{"1", "x"}));

  ran.clear();
  // 500 parses but is above 100, so the error carries code 2, not 1.
  auto large = sum_of_small({"500", "1"}, ran);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().code, 2);
  EXPECT_EQ(large.error().text, "too large");
}

TEST(Try, WithoutAMappingTheErrorPassesUnchanged) {
  EXPECT_EQ(twice("21").value(), 42);
  EXPECT_EQ(twice("").error(), "not a number: ''");
  EXPECT_EQ(twice("101").error(), "too large");
}

// A step under an `if` with an `else`: the `else` must belong to that `if`,
// not to one hidden inside the macro.
std::expected<std::string, std::string> checked_or_skipped(bool check, int value) {
  // The missing braces are the point of the test. If TRY expanded to a bare `if`, the `else` would
  // bind to it, and (true, 1) would give "skipped" while (false, 500) gave "checked".
  if (check)
    TRY(check_small(value));
  else
    return std::string("skipped");
  return std::string("checked");
}

TEST(Try, AnElseAfterAStepBelongsToTheEnclosingIf) {
  EXPECT_EQ(checked_or_skipped(true, 1).value(), "checked");
  EXPECT_EQ(checked_or_skipped(true, 500).error(), "too large");
  EXPECT_EQ(checked_or_skipped(false, 500).value(), "skipped");
}

TEST(Try, MapErrorKeepsTheValue) {
  auto mapped = map_error(parse("7"), [](std::string e) { return e.size(); });
  EXPECT_EQ(mapped.value(), 7);
  auto failed = map_error(parse("?"), [](std::string e) { return e.size(); });
  EXPECT_EQ(failed.error(), std::string("not a number: '?'").size());
  // An expected without a value goes through map_error too.
  auto nothing = map_error(check_small(1), [](std::string e) { return e.size(); });
  EXPECT_TRUE(nothing);
}

}  // namespace
}  // namespace quorvane::result
