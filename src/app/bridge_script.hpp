#pragma once
// The script injected into the main window's page before any of its own
// scripts run. It defines window.__QUORVANE__: `invoke(cmd, args)` posts
// {cmd, args as JSON text} to the window's message handler and resolves with
// the raw success value or rejects with the raw error value; `emit` is how the
// core calls the page's registered callbacks (events); `settings` holds the
// native settings the page needs at run time, read-only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "documents/json/value.hpp"

namespace quorvane::app {

// Name of window.webkit.messageHandlers.<name> that carries page requests.
inline constexpr std::string_view kBridgeMessageHandler = "quorvane";

// The event sent to the page when its window changes size.
inline constexpr std::string_view kWindowResizedEvent = "window-resized";

// The script that hands `message_json` to the page callback numbered `handler`.
inline std::string page_emit_script(std::uint64_t handler, std::string_view message_json) {
  return "window.__QUORVANE__ && window.__QUORVANE__.emit(" + std::to_string(handler) + ", " +
         std::string(message_json) + ");";
}

// What the page reads from the native settings: the OAuth client id and the
// origin of the authorize page, so both follow the settings (and a test can
// point them at a fake) rather than being built into the page; and the texts
// of the session commands' failures that only mean another launcher holds the
// session for now, on which the page clears nothing. The page compares with
// these texts rather than keeping its own copy of the core's sentences. And
// whether the window draws without compositing (no graphics processor): each
// frame is then paid for by the processor, so the page draws its endless
// motion at a lower rate there.
struct PageNativeSettings {
  std::string microsoft_client_id;
  std::string microsoft_login_origin;
  std::vector<std::string> session_busy_texts;
  bool draws_without_compositing = false;
};

// The page's `settings` object as JSON text; also what a test gives the page's
// code when it runs it outside the window.
inline std::string page_settings_json(const PageNativeSettings& native) {
  json::Value::Array busy_texts;
  for (const std::string& text : native.session_busy_texts) busy_texts.emplace_back(text);
  json::Value::Object settings;
  settings.emplace("microsoftClientId", json::Value(native.microsoft_client_id));
  settings.emplace("microsoftLoginOrigin", json::Value(native.microsoft_login_origin));
  settings.emplace("sessionBusyTexts", json::Value(std::move(busy_texts)));
  settings.emplace("drawsWithoutCompositing", json::Value(native.draws_without_compositing));
  return json::to_compact_json(json::Value(std::move(settings)));
}

inline std::string bridge_script(const PageNativeSettings& native) {
  // JSON text is a JavaScript literal: the values cannot end the script.
  const std::string settings = page_settings_json(native);
  return R"JS((() => {
  'use strict';
  if (window.__QUORVANE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.)JS" + std::string(kBridgeMessageHandler) + R"JS(;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const callbacks = new Map();
  let nextCallbackId = 1;

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post({ cmd: String(cmd), args: text === undefined ? 'null' : text }).then((reply) => {
      if (reply && reply.ok === true) return reply.value;
      throw reply && 'error' in reply ? reply.error : 'the core sent no answer';
    });
  }

  function registerCallback(callback) {
    const id = nextCallbackId++;
    callbacks.set(id, callback);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function emit(id, message) {
    const callback = callbacks.get(id);
    if (!callback) return;
    try {
      callback(message);
    } catch (error) {
      console.error('Failed to handle an event from the core', error);
    }
  }

  const settings = )JS" + settings + R"JS(;
  Object.freeze(settings.sessionBusyTexts);
  Object.freeze(settings);

  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke, registerCallback, unregisterCallback, emit, settings }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

}  // namespace quorvane::app
