// The reader's texts and positions, number classes, escapes, nesting and the
// two written forms, checked on small records declared here.
#include <gtest/gtest.h>

#include <string>

#include "documents/json/record.hpp"

namespace quorvane::json {
namespace {

// Checks a JSON reader and writer on small records made for the purpose. Each record is a plain
// struct, tied to its JSON keys by a specialisation that lists its fields, or its names for a
// value set. Two helpers do most of the work: one reads a document directly into a record, the
// other parses it to a value first, and both write the result back compactly or return the error
// text. The tests are mostly tables pairing a document with that string, so successes and failures
// are checked alike. The last groups cover nesting depth and the two written forms.
struct Texts {
  std::string a;
  std::vector<std::string> b;
};
// A 32-bit and a 64-bit field, so that range errors can be provoked at both widths.
struct Numbers {
  std::uint32_t small = 0;
  std::uint64_t big = 0;
};
// Both fields may be absent, which makes "{}" and "[]" complete documents for this record.
struct AllDefaults {
  bool flag = false;
  std::optional<std::string> note;
};
// One field of each presence kind: id is required, comment is optional, and tail falls back to
// "t". That initial value is what appears when the key is absent.
struct Nullable {
  std::string id;
  std::optional<std::string> comment;
  std::string tail = "t";
};
// Accepts a JSON value of whatever shape, which the depth test needs in order to nest arrays
// inside a record.
struct AnyValue {
  Value v;
};
// Three names are needed here because the error text for an unknown name reads "one of ..." for
// three but "a or b" for two; Pair covers the second wording.
enum class Colour { Red, Green, Blue };
struct Palette {
  Colour main = Colour::Red;
};
enum class Pair { First, Second };
// A single field, to get the singular "1 element" in the length error.
struct Single {
  std::string only;
};

}  // namespace

// A specialisation must be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before these and opened again after them.
template <>
struct Record<Texts> {
  static constexpr std::string_view name = "Texts";
  // The order of the list matters twice: it is the order in which keys are written and the order
  // in which an array's elements fill the fields. A field without a presence argument must be in
  // the document.
  static constexpr auto fields = std::tuple{field("a", &Texts::a), field("b", &Texts::b)};
};
template <>
struct Record<Numbers> {
  static constexpr std::string_view name = "Numbers";
  static constexpr auto fields =
      std::tuple{field("small", &Numbers::small, Presence::Default), field("big", &Numbers::big, Presence::Default)};
};
template <>
struct Record<AllDefaults> {
  static constexpr std::string_view name = "AllDefaults";
  static constexpr auto fields = std::tuple{field("flag", &AllDefaults::flag, Presence::Default),
                                            field("note", &AllDefaults::note, Presence::Default)};
};
template <>
struct Record<Nullable> {
  static constexpr std::string_view name = "Nullable";
  // With three fields, the array form needs two elements at least: id and comment must have their
  // places, while tail may be left off.
  static constexpr auto fields =
      std::tuple{field("id", &Nullable::id), field("comment", &Nullable::comment, Presence::Optional),
                 field("tail", &Nullable::tail, Presence::Default)};
};
template <>
struct Record<AnyValue> {
  static constexpr std::string_view name = "AnyValue";
  static constexpr auto fields = std::tuple{field("v", &AnyValue::v, Presence::Default)};
};
template <>
struct EnumNames<Colour> {
  // Names stand in the order of the enumerators, green second as Green is. Reordering one without
  // the other would pair them wrongly, and a round trip through text could still look right.
  static constexpr std::array names{std::string_view("red"), std::string_view("green"), std::string_view("blue")};
};
template <>
struct EnumNames<Pair> {
  static constexpr std::array names{std::string_view("first"), std::string_view("second")};
};
template <>
struct Record<Palette> {
  static constexpr std::string_view name = "Palette";
  static constexpr auto fields = std::tuple{field("main", &Palette::main)};
};
template <>
struct Record<Single> {
  static constexpr std::string_view name = "Single";
  static constexpr auto fields = std::tuple{field("only", &Single::only)};
};

namespace {

// Reads the document as T and writes it back compact, or "ERR " + display text.
template <class T>
std::string text_round(std::string_view doc, bool bytes = false) {
  // The flag says whether the document is treated as raw bytes, whose UTF-8 has to be checked;
  // most tests leave it off.
  auto r = read_json_record<T>(doc, bytes);
  // Failures come back as text with a prefix, so one table can hold accepted and refused documents
  // and compare both in the same way.
  if (!r) return "ERR " + r.error().display();
  auto w = write_json_compact(*r);
  return w ? *w : "ERR " + w.error().display();
}

// The same, through a parsed value (the way command arguments arrive).
template <class T>
std::string value_round(std::string_view doc) {
  // Syntax errors arise in this step and still carry a position. Errors from the record step below
  // have none, because the parsed value no longer knows where it came from.
  auto v = parse_json(doc);
  if (!v) return "ERR " + v.error().display();
  auto r = read_json_record<T>(*v);
  if (!r) return "ERR " + r.error().display();
  auto w = write_json_compact(*r);
  return w ? *w : "ERR " + w.error().display();
}

struct Case {
  const char* doc;
  const char* expected;
};

TEST(JsonSyntax, FailureTextsAndPositions) {
  const Case cases[] = {
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"  ", "ERR EOF while parsing a value at line 1 column 2"},
      {"\xEF\xBB\xBF{}", "ERR expected value at line 1 column 1"},
      {"{\"a\":\"x\",\"b\":[]} {}", "ERR trailing characters at line 1 column 18"},
      {"{\"a\":\"x\",\"b\":[]}\n\n  x", "ERR trailing characters at line 3 column 3"},
      {"{\"a\" \"x\"}", "ERR expected `:` at line 1 column 6"},
      {"{\"a\":\"x\" \"b\":[]}", "ERR expected `,` or `}` at line 1 column 10"},
      {"{\"a\":\"x\",\"b\":[\"1\" \"2\"]}", "ERR expected `,` or `]` at line 1 column 19"},
      {"{\"a\":\"x\",}", "ERR trailing comma at line 1 column 10"},
      {"{\"a\":\"x\",\"b\":[\"1\",]}", "ERR trailing comma at line 1 column 19"},
      {"{1:2}", "ERR key must be a string at line 1 column 2"},
      {"{\"a\":\"x", "ERR EOF while parsing a string at line 1 column 7"},
      {"{\"a\":\"x\",\"b\":[", "ERR EOF while parsing a list at line 1 column 14"},
      {"{\"a\":\"x\"", "ERR EOF while parsing an object at line 1 column 8"},
      {"{\"a\":\"x\",\"b\":nul}", "ERR expected ident at line 1 column 17"},
      {"{\"a\":\"x\",\"b\":tru", "ERR EOF while parsing a value at line 1 column 16"},
      {"{\"a\":\"\\q\"}", "ERR invalid escape at line 1 column 8"},
      {"{\"a\":\"a\tb\"}", "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"z\":\"a\tb\"}", "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"{\"z\":01}", "ERR invalid number at line 1 column 7"},
      {"{\"z\":1.}", "ERR invalid number at line 1 column 8"},
      {"{\"z\":-x}", "ERR invalid number at line 1 column 7"},
      {"{\"z\":@}", "ERR expected value at line 1 column 6"},
      {"{\"a\":@}", "ERR expected value at line 1 column 6"},
      {"{\n  \"a\": \"x\",\n  \"b\": [1]\n}", "ERR invalid type: integer `1`, expected a string at line 3 column 9"},
  };
  // The document is printed with a failure, as the table gives the rows no names.
  for (const auto& c : cases) EXPECT_EQ(text_round<Texts>(c.doc), c.expected) << c.doc;
}

TEST(JsonSyntax, EscapesAndSurrogates) {
  const Case cases[] = {
      {R"({"a":"\u00e9\n\"\\\/","b":[]})", "{\"a\":\"\xC3\xA9\\n\\\"\\\\/\",\"b\":[]}"},
      {R"({"a":"\ud83d\ude00","b":[]})", "{\"a\":\"\xF0\x9F\x98\x80\",\"b\":[]}"},
      {R"({"a":"\ude00","b":[]})", "ERR lone leading surrogate in hex escape at line 1 column 12"},
      {R"({"a":"\ud83d","b":[]})", "ERR unexpected end of hex escape at line 1 column 13"},
      {R"({"a":"\ud83d\n","b":[]})", "ERR unexpected end of hex escape at line 1 column 14"},
      {R"({"a":"\ud83d\u0041","b":[]})", "ERR lone leading surrogate in hex escape at line 1 column 18"},
      {R"({"a":"\u12)", "ERR EOF while parsing a string at line 1 column 10"},
      {R"({"a":"\u12x4","b":[]})", "ERR invalid escape at line 1 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_round<Texts>(c.doc), c.expected) << c.doc;
}

TEST(JsonSyntax, Utf8IsCheckedOnlyForByteInput) {
  const std::string doc = "{\"a\":\"\xFF\",\"b\":[]}";
  // The bad byte is at column 7, but the error names column 8, where the closing quote stands.
  EXPECT_EQ(text_round<Texts>(doc, true), "ERR invalid unicode code point at line 1 column 8");
  EXPECT_EQ(text_round<Texts>("{\"a\":\"\xC3\xA9\",\"b\":[]}", true), "{\"a\":\"\xC3\xA9\",\"b\":[]}");
}

TEST(JsonNumbers, ClassesLimitsAndTexts) {
  // A number's class depends on how it is written and on its size. Plain digits are integers up to
  // 2^64 - 1, and negative ones down to -2^63; one step beyond either becomes floating point, as
  // do -0 and anything with a point or exponent. An integer outside the field's range is an
  // "invalid value", while a floating point number is an "invalid type", even 1.0. 1e400 is too
  // large for a double and fails outright, but 1e-400 becomes 0.0. In 1e99999999999, the tenth 9
  // takes the exponent past 2147483647, hence column 21.
  const Case cases[] = {
      {R"({"small":4294967295,"big":18446744073709551615})", R"({"small":4294967295,"big":18446744073709551615})"},
      {R"({"small":0})", R"({"small":0,"big":0})"},
      {R"({"small":4294967296})", "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"({"small":-1})", "ERR invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"small":1.0})", "ERR invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
      {R"({"small":1.5})", "ERR invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
      {R"({"small":1000e0})", "ERR invalid type: floating point `1000.0`, expected u32 at line 1 column 15"},
      {R"({"small":-0})", "ERR invalid type: floating point `-0.0`, expected u32 at line 1 column 11"},
      {R"({"small":"1"})", "ERR invalid type: string \"1\", expected u32 at line 1 column 12"},
      {R"({"small":null})", "ERR invalid type: null, expected u32 at line 1 column 13"},
      {R"({"small":1e400})", "ERR number out of range at line 1 column 14"},
      {R"({"small":1e-400})", "ERR invalid type: floating point `0.0`, expected u32 at line 1 column 15"},
      {R"({"big":18446744073709551616})",
       "ERR invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 27"},
      {R"({"big":-9223372036854775808})", "ERR invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 27"},
      {R"({"big":-9223372036854775809})",
       "ERR invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 27"},
      // The shortest form: plain decimals while the point stays within 16
      // digits and before the fifth decimal, an exponent beyond.
      {R"({"small":1e15})", "ERR invalid type: floating point `1000000000000000.0`, expected u32 at line 1 column 13"},
      {R"({"small":1e16})", "ERR invalid type: floating point `1e16`, expected u32 at line 1 column 13"},
      {R"({"small":1.5e300})", "ERR invalid type: floating point `1.5e300`, expected u32 at line 1 column 16"},
      {R"({"small":0.00001})", "ERR invalid type: floating point `0.00001`, expected u32 at line 1 column 16"},
      {R"({"small":0.000001})", "ERR invalid type: floating point `1e-6`, expected u32 at line 1 column 17"},
      {R"({"small":-1.25e-7})", "ERR invalid type: floating point `-1.25e-7`, expected u32 at line 1 column 17"},
      // An exponent beyond 32 bits is out of range at the digit that overflows;
      // for zero, or a negative exponent, the number is zero.
      {R"({"small":1e99999999999})", "ERR number out of range at line 1 column 21"},
      {R"({"small":0e99999999999})", "ERR invalid type: floating point `0.0`, expected u32 at line 1 column 22"},
      {R"({"small":-1e-99999999999})", "ERR invalid type: floating point `-0.0`, expected u32 at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_round<Numbers>(c.doc), c.expected) << c.doc;
}

// The three error kinds keep their wording after parsing: 1.0 is still reported as floating point
// and not as the integer 1. What is lost is the position.
TEST(JsonNumbers, ValueFormHasNoPosition) {
  EXPECT_EQ(value_round<Numbers>(R"({"small":-1})"), "ERR invalid value: integer `-1`, expected u32");
  EXPECT_EQ(value_round<Numbers>(R"({"small":1.0})"), "ERR invalid type: floating point `1.0`, expected u32");
  EXPECT_EQ(value_round<Numbers>(R"({"small":"1"})"), "ERR invalid type: string \"1\", expected u32");
}

TEST(JsonRecords, PresenceRulesInBothForms) {
  // A default covers an absent key, not a null: "flag" refuses null, while "note" takes it because
  // its type is optional. In the array form a third element is surplus, reported as trailing
  // characters at its first byte, whereas a comma before the closing bracket has its own text.
  const Case all_defaults[] = {
      {"{}", R"({"flag":false,"note":null})"},
      {"[]", R"({"flag":false,"note":null})"},
      {"[true]", R"({"flag":true,"note":null})"},
      {R"({"note":null})", R"({"flag":false,"note":null})"},
      {R"({"flag":null})", "ERR invalid type: null, expected a boolean at line 1 column 12"},
      {R"({"flag":"true"})", "ERR invalid type: string \"true\", expected a boolean at line 1 column 14"},
      {"[true,null,1]", "ERR trailing characters at line 1 column 12"},
      {"[true,null,]", "ERR trailing comma at line 1 column 12"},
      {"\"x\"", "ERR invalid type: string \"x\", expected struct AllDefaults at line 1 column 3"},
      {"[1]", "ERR invalid type: integer `1`, expected a boolean at line 1 column 2"},
  };
  for (const auto& c : all_defaults) EXPECT_EQ(text_round<AllDefaults>(c.doc), c.expected) << c.doc;

  // A known key given twice is refused at the end of its second name, column 14, but the unknown
  // "x" may repeat with different types because its values are skipped. A missing key is noticed
  // at the closing brace, when nothing more can supply it.
  const Case nullable[] = {
      {R"({"id":"i"})", R"({"id":"i","comment":null,"tail":"t"})"},
      {R"({"id":"i","comment":null})", R"({"id":"i","comment":null,"tail":"t"})"},
      {R"({"id":null})", "ERR invalid type: null, expected a string at line 1 column 10"},
      {R"({"tail":null,"id":"i"})", "ERR invalid type: null, expected a string at line 1 column 12"},
      // An optional key without a default still needs its place in the array form.
      {R"(["i"])", "ERR invalid length 1, expected struct Nullable with 3 elements at line 1 column 5"},
      {R"(["i",null])", R"({"id":"i","comment":null,"tail":"t"})"},
      {"[]", "ERR invalid length 0, expected struct Nullable with 3 elements at line 1 column 2"},
      {R"({"comment":"c"})", "ERR missing field `id` at line 1 column 15"},
      {R"({"id":"i","id":"i"})", "ERR duplicate field `id` at line 1 column 14"},
      {R"({"x":1,"x":[2],"id":"i"})", R"({"id":"i","comment":null,"tail":"t"})"},
  };
  for (const auto& c : nullable) EXPECT_EQ(text_round<Nullable>(c.doc), c.expected) << c.doc;

  EXPECT_EQ(text_round<Single>("[]"), "ERR invalid length 0, expected struct Single with 1 element at line 1 column 2");
}

TEST(JsonRecords, ParsedValueForm) {
  // A parsed value behaves differently from text in two ways. A repeated "id" is accepted and the
  // last one wins, because the object is complete before the record sees it. A surplus element is
  // reported through the array's length, 4, not as trailing characters.
  const Case cases[] = {
      {R"({"id":"i","zz":[1,2]})", R"({"id":"i","comment":null,"tail":"t"})"},
      {R"(["i",null,"x","surplus"])", "ERR invalid length 4, expected fewer elements in array"},
      {R"(["i"])", "ERR invalid length 1, expected struct Nullable with 3 elements"},
      // Members are visited in byte order of their keys: "id" before "tail".
      {R"({"tail":1,"id":2})", "ERR invalid type: integer `2`, expected a string"},
      {R"({"tail":"x"})", "ERR missing field `id`"},
      {R"("text")", "ERR invalid type: string \"text\", expected struct Nullable"},
      {R"({"id":"a","id":"b"})", R"({"id":"b","comment":null,"tail":"t"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_round<Nullable>(c.doc), c.expected) << c.doc;
}

TEST(JsonRecords, ClosedValueSets) {
  // A value may be a string or an object with one key whose value is null; both are written back
  // as the string. Names match case exactly, so "Green" is unknown. A second key fails at column
  // 20, the end of the first null, because the object has to close there.
  const Case text[] = {
      {R"({"main":"green"})", R"({"main":"green"})"},
      {R"({"main":{"blue":null}})", R"({"main":"blue"})"},
      {R"({"main":"Green"})", "ERR unknown variant `Green`, expected one of `red`, `green`, `blue` at line 1 column 15"},
      {R"({"main":{"blue":1}})", "ERR invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"({"main":{"blue":null,"red":null}})", "ERR expected value at line 1 column 20"},
      {R"({"main":{1:null}})", "ERR invalid type: integer `1`, expected variant identifier at line 1 column 10"},
      {R"({"main":1})", "ERR expected value at line 1 column 9"},
  };
  for (const auto& c : text) EXPECT_EQ(text_round<Palette>(c.doc), c.expected) << c.doc;
  // The same mistakes can read differently here: the number 1 gives "expected string or map"
  // instead of "expected value", and the number of keys can be judged before looking at them, so
  // an empty object gets its own text.
  const Case value[] = {
      {R"({"main":{"blue":null}})", R"({"main":"blue"})"},
      {R"({"main":"Green"})", "ERR unknown variant `Green`, expected one of `red`, `green`, `blue`"},
      {R"({"main":{}})", "ERR invalid value: map, expected map with a single key"},
      {R"({"main":1})", "ERR invalid type: integer `1`, expected string or map"},
      {R"({"main":{"red":true}})", "ERR invalid type: boolean `true`, expected unit"},
  };
  for (const auto& c : value) EXPECT_EQ(value_round<Palette>(c.doc), c.expected) << c.doc;
  // Called directly to reach the wording for two names. The last argument is the number of names
  // and must match the array, since a bare pointer does not carry its length.
  EXPECT_EQ(detail::variant_index("x", EnumNames<Pair>::names.data(), 2).error().message,
            "unknown variant `x`, expected `first` or `second`");
}

TEST(JsonNesting, LimitOf127Levels) {
  // Gives depth opening brackets followed by as many closing ones, so the bracket at column n
  // opens level n.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(127)).has_value());
  auto refused = parse_json(nested(128));
  ASSERT_FALSE(refused);
  // Level 128 is refused at its opening bracket, which is the 128th character.
  EXPECT_EQ(refused.error().display(), "recursion limit exceeded at line 1 column 128");
  // The record itself is one level: its value may nest 126 more.
  EXPECT_TRUE(read_json_record<AnyValue>("{\"v\":" + nested(126) + "}").has_value());
  // The record's brace is level 1, so the 127th bracket would open level 128. It stands after the
  // five characters {"v": and so at column 5 + 127 = 132.
  EXPECT_EQ(read_json_record<AnyValue>("{\"v\":" + nested(127) + "}").error().display(),
            "recursion limit exceeded at line 1 column 132");
}

TEST(JsonNesting, SkippedValuesHaveNoDepthLimit) {
  // Deep enough that a reader using one stack frame per level would be likely to run out of stack,
  // so skipping has to work without recursion.
  const int depth = 1'000'000;
  // "flag" comes after the deep value on purpose: it is found only if skipping ends at exactly the
  // right bracket.
  std::string doc = "{\"skip\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"flag\":true}";
  EXPECT_EQ(text_round<AllDefaults>(doc), R"({"flag":true,"note":null})");
  // The same depth with objects, where a key has to be skipped at each level too. The innermost
  // value is 0, and one brace more than the depth closes the record itself.
  std::string objects = "{\"skip\":";
  for (int i = 0; i < depth; ++i) objects += "{\"k\":";
  objects += "0" + std::string(depth, '}') + "}";
  EXPECT_EQ(text_round<AllDefaults>(objects), R"({"flag":false,"note":null})");
  // A broken skipped value still fails.
  EXPECT_EQ(text_round<AllDefaults>("{\"skip\":[[1,]]}"), "ERR expected value at line 1 column 13");
}

TEST(JsonWriters, PrettyAndCompactForms) {
  Texts t{"x", {}};
  // Each level indents by two spaces, an empty list stays on one line as [], and no line break
  // follows the last brace.
  EXPECT_EQ(write_json_pretty(t).value(), "{\n  \"a\": \"x\",\n  \"b\": []\n}");
  EXPECT_EQ(write_json_compact(t).value(), R"({"a":"x","b":[]})");
  Texts nested{"y", {"1", "2"}};
  // A list with entries puts each on its own line, one level deeper than its key, and its closing
  // bracket returns to the key's indent.
  EXPECT_EQ(write_json_pretty(nested).value(), "{\n  \"a\": \"y\",\n  \"b\": [\n    \"1\",\n    \"2\"\n  ]\n}");
}

TEST(JsonWriters, Escaping) {
  // The length 13 counts eleven single-byte characters and the two bytes of é; it has to be
  // changed along with the literal.
  Texts t{std::string("\"\\/\x01\x1f\x7f\b\f\n\r\t\xC3\xA9", 13), {}};
  EXPECT_EQ(write_json_compact(t).value(),
            "{\"a\":\"\\\"\\\\/\\u0001\\u001f\x7f\\b\\f\\n\\r\\t\xC3\xA9\",\"b\":[]}");
}

}  // namespace
}  // namespace quorvane::json
