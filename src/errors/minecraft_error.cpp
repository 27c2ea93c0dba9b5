/*
 * Turns an error payload into a JSON object and maps storage failures onto the same payload type.
 * serialize_error_payload writes code and message, then adds an optional field only when it holds
 * a value, so absent fields leave no key. Turning a path into text is the step that can fail, and
 * its error ends the serialization.
 */
#include "errors/minecraft_error.hpp"

#include "result/try.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

// An absent path counts as success and adds no key; a failed conversion returns before the object
// is touched.
json::Result<void> insert_path(json::Value::Object& object, const char* key, const std::optional<fs::path>& path) {
  if (!path) return {};
  TRY_ASSIGN(text, storage::path_json_text(*path));
  object.emplace(key, std::move(text));
  return {};
}

void insert_text(json::Value::Object& object, const char* key, const std::optional<std::string>& text) {
  if (text) object.emplace(key, *text);
}

// The sign picks the constructor: -1 goes through neg, 0 and 1 through pos, so the cast to
// unsigned never sees a negative value.
json::Number signed_number(std::int32_t value) {
  return value < 0 ? json::Number::neg(value) : json::Number::pos(static_cast<std::uint64_t>(value));
}

}  // namespace

std::string_view error_code_string(MinecraftErrorCode code) { return json::enum_name(code); }

void serialize_error_code(json::Writer& writer, MinecraftErrorCode code) { writer.string(error_code_string(code)); }

json::Result<json::Value> serialize_error_payload(MinecraftErrorPayload&& payload) {
  const MinecraftErrorPayload p = std::move(payload);
  json::Value::Object object;
  object.emplace("code", std::string(error_code_string(p.code)));
  object.emplace("message", p.message);
  TRY(insert_path(object, "path", p.path));
  insert_text(object, "details", p.details);
  insert_text(object, "stdout", p.stdoutText);
  insert_text(object, "stderr", p.stderrText);
  // Presence is tested, not the value, so exit code 0 is still written.
  if (p.exitCode) object.emplace("exitCode", signed_number(*p.exitCode));
  if (p.command) {
    json::Value::Array items;
    for (const std::string& argument : *p.command) items.emplace_back(argument);
    object.emplace("command", std::move(items));
  }
  // Pointers keep the pairs from copying the four optionals.
  for (const auto& [key, path] : {std::pair{"javaExecutablePath", &p.javaExecutablePath},
                                  std::pair{"installerJarPath", &p.installerJarPath},
                                  std::pair{"targetDir", &p.targetDir}, std::pair{"currentDir", &p.currentDir}}) {
    TRY(insert_path(object, key, *path));
  }
  json::Result<json::Value> value(std::in_place, std::move(object));
  return value;
}

MinecraftErrorPayload minecraft_error_from_storage(storage::StorageErrorPayload&& error) {
  storage::StorageErrorPayload owned = std::move(error);
  MinecraftErrorPayload payload;
  payload.code = MinecraftErrorCode::storageError;
  payload.message = std::move(owned.message);
  payload.path = std::move(owned.path);
  payload.details = std::move(owned.details);
  return payload;
}

}  // namespace quorvane::minecraft
