#pragma once
// The script injected into the main window's page before any of its own
// scripts run. It defines window.__QUORVANE__: `invoke(cmd, args)` posts
// {cmd, args as JSON text} to the window's message handler and resolves with
// the raw success value or rejects with the raw error value; `emit` is how the
// core calls the page's registered callbacks (events).

#include <cstdint>
#include <string>
#include <string_view>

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

inline std::string bridge_script() {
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

  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke, registerCallback, unregisterCallback, emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

}  // namespace quorvane::app
