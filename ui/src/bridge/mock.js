// A stand-in for the launcher's bridge in page tests: answers each command from
// a table of handlers, records every call, and can send events the way the core
// does. A handler gets the arguments and the mock itself, and returns the
// success value (or a promise of it) or throws the error value. `settings` are
// the native settings the bridge hands to the page.

// The core's texts of a session held by another launcher, as its bridge hands them over.
export const MOCK_SESSION_BUSY_TEXTS = Object.freeze([
  'Un autre launcher est en train de se connecter au compte Microsoft. Réessayez dans un instant.',
  'Un autre launcher utilise le fichier de session Microsoft, qui est resté tel quel. Réessayez dans un instant.',
]);

export const MOCK_NATIVE_SETTINGS = Object.freeze({
  microsoftClientId: '00000000-0000-0000-0000-00000000c11d',
  microsoftLoginOrigin: 'https://login.live.com',
  sessionBusyTexts: MOCK_SESSION_BUSY_TEXTS,
  // As on a machine without a graphics processor, where the page's motion costs most.
  drawsWithoutCompositing: true,
});

export function installMockBridge(handlers = {}, { settings = MOCK_NATIVE_SETTINGS } = {}) {
  const calls = [];
  const callbacks = new Map();
  const listeners = new Map();
  let nextCallbackId = 1;
  let nextEventId = 1;

  const builtIn = {
    'plugin:event|listen': ({ event, target, handler }) => {
      const eventId = nextEventId++;
      listeners.set(eventId, { event, target, handler });
      return eventId;
    },
    'plugin:event|unlisten': ({ eventId }) => {
      listeners.delete(eventId);
      return null;
    },
  };

  const bridge = Object.freeze({
    invoke(cmd, args = {}) {
      // The real bridge carries arguments as JSON text: the same copy here.
      const sent = JSON.parse(JSON.stringify(args ?? {}));
      calls.push({ cmd, args: sent });
      const handler = handlers[cmd] ?? builtIn[cmd];
      if (!handler) return Promise.reject(`command ${cmd} not found`);
      try {
        return Promise.resolve(handler(sent, api));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    registerCallback(callback) {
      const id = nextCallbackId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    settings: Object.freeze({ ...settings }),
  });

  const api = {
    calls,
    // Calls the page callback registered under `id`, as the core does for
    // channels such as the update download's events.
    callback(id, message) {
      const callback = callbacks.get(id);
      if (callback) callback(message);
    },
    // Sends `event` with `payload` to every subscription for window `target`.
    emit(event, payload, target = 'main') {
      for (const [eventId, listener] of listeners) {
        if (listener.event !== event || listener.target !== target) continue;
        const callback = callbacks.get(listener.handler);
        if (callback) callback({ event, id: eventId, payload });
      }
    },
    listenerCount: () => listeners.size,
    uninstall() {
      delete window.__QUORVANE__;
    },
  };

  window.__QUORVANE__ = bridge;
  return api;
}
