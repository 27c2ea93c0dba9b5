#include "app/command_errors.hpp"

#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

// An error object of a command whose operation is still to come.
CommandReply pending_error_object(std::string_view code) {
  json::Value::Object object;
  object.emplace("code", std::string(code));
  object.emplace("message", std::string(kNotYetAvailable));
  return {false, json::to_compact_json(json::Value(std::move(object)))};
}

}  // namespace

CommandReply not_yet_available(ErrorForm form) {
  switch (form) {
    case ErrorForm::StorageError:
      return pending_error_object("fileWriteFailed");
    case ErrorForm::MinecraftError:
      return pending_error_object("instanceStateInvalid");
    case ErrorForm::Text:
    case ErrorForm::None:
      break;
  }
  return error_value_from_text(kNotYetAvailable);
}

}  // namespace quorvane::app
