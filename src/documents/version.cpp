/*
 * Reads and writes the two manifest values that may take either of two JSON forms. From a
 * TextReader, the value is first consumed whole and its text then parsed again once per candidate
 * form; from a parsed Value, the forms are tried on it directly. Both paths try the plain string
 * first and end in the same fixed message when nothing fits. Writing follows whichever alternative
 * the variant holds.
 */
#include "documents/version.hpp"

#include "result/try.hpp"

namespace quorvane::documents {
namespace {

constexpr const char* kArgumentMismatch = "data did not match any variant of untagged enum ManifestArgument";
constexpr const char* kValuesMismatch = "data did not match any variant of untagged enum ManifestArgumentValues";

// Step one: reads the value at the cursor whole, so syntax errors and the
// nesting limit are reported where they stand, and returns its text.
json::Result<std::string_view> read_whole(json::TextReader& reader) {
  reader.peek_ws();
  const std::size_t begin = reader.offset();
  // A failure here returns at once, before any form is tried, so a syntax error is not replaced by
  // the mismatch text.
  TRY(json::read_value(reader));
  return reader.slice(begin, reader.offset());
}

// Step two: one attempt at reading the buffered text as T with the ordinary
// reader, which keeps member order and repeated keys as the document has them.
template <class T>
std::optional<T> try_form(std::string_view text) {
  // Each attempt gets its own reader, so a failed one leaves the caller's reader where read_whole
  // put it, after the value.
  json::TextReader again(text);
  auto value = json::Kind<T>::read(again);
  // Leftover text also counts as a mismatch, and the attempt's own error is dropped.
  if (!value || !again.end()) return std::nullopt;
  return std::move(*value);
}

}  // namespace

json::Result<ManifestArgument> deserialize_manifest_argument(json::TextReader& reader) {
  TRY_ASSIGN(text, read_whole(reader));
  if (auto plain = try_form<std::string>(text)) return ManifestArgument{std::move(*plain)};
  // An object arrives here after failing as a string; a number fails both attempts and gets the
  // fixed text.
  if (auto conditional = try_form<ConditionalManifestArgument>(text)) return ManifestArgument{std::move(*conditional)};
  return json::fail(kArgumentMismatch);
}

json::Result<ManifestArgumentValues> deserialize_manifest_argument_values(json::TextReader& reader) {
  TRY_ASSIGN(text, read_whole(reader));
  if (auto one = try_form<std::string>(text)) return ManifestArgumentValues{std::move(*one)};
  // ["-a", "-b"] fails as a string and is taken here, while ["-a", 1] fits neither form.
  if (auto several = try_form<std::vector<std::string>>(text)) return ManifestArgumentValues{std::move(*several)};
  return json::fail(kValuesMismatch);
}

}  // namespace quorvane::documents

namespace quorvane::json {

using documents::ConditionalManifestArgument;
using documents::ManifestArgument;
using documents::ManifestArgumentValues;

// Keep the order and the message in step with deserialize_manifest_argument_values, so that both
// sources give the same result.
Result<ManifestArgumentValues> Kind<ManifestArgumentValues>::read(const Value& v) {
  if (auto one = Kind<std::string>::read(v)) return ManifestArgumentValues{std::move(*one)};
  if (auto several = Kind<std::vector<std::string>>::read(v)) return ManifestArgumentValues{std::move(*several)};
  return fail(documents::kValuesMismatch);
}

Result<void> Kind<ManifestArgumentValues>::write(Writer& w, const ManifestArgumentValues& values) {
  if (auto one = std::get_if<std::string>(&values.form)) return Kind<std::string>::write(w, *one);
  // With the string ruled out, the list is the only other alternative; a third one in the variant
  // would make std::get throw here.
  return Kind<std::vector<std::string>>::write(w, std::get<std::vector<std::string>>(values.form));
}

Result<ManifestArgument> Kind<ManifestArgument>::read(const Value& v) {
  if (auto plain = Kind<std::string>::read(v)) return ManifestArgument{std::move(*plain)};
  // The conditional form's own error, such as a missing field, is not passed on; the caller sees
  // only the general mismatch.
  if (auto conditional = Kind<ConditionalManifestArgument>::read(v)) return ManifestArgument{std::move(*conditional)};
  return fail(documents::kArgumentMismatch);
}

Result<void> Kind<ManifestArgument>::write(Writer& w, const ManifestArgument& argument) {
  if (auto plain = std::get_if<std::string>(&argument.form)) return Kind<std::string>::write(w, *plain);
  return Kind<ConditionalManifestArgument>::write(w, std::get<ConditionalManifestArgument>(argument.form));
}

}  // namespace quorvane::json
