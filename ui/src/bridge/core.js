// The page's one way to reach the launcher core. The launcher window injects
// `window.__QUORVANE__` before any page script runs; every request sent through
// it gets exactly one answer: the promise resolves with the raw success value or
// rejects with the raw error value (a text or an error object).

function host() {
  return typeof window !== 'undefined' ? window.__QUORVANE__ : undefined;
}

export function isBridgeAvailable() {
  return Boolean(host());
}

// Sends one command (a core command such as `initialize_launcher_storage`, or a
// framework operation such as `plugin:window|close`) with one argument object.
export function invoke(cmd, args = {}) {
  const bridge = host();
  if (!bridge) {
    return Promise.reject('Bridge unavailable: the page is not running inside the launcher window');
  }
  return bridge.invoke(cmd, args);
}

// Registers a page function that the core may call later (event handlers);
// answers the number that names it in requests.
export function registerCallback(callback) {
  const bridge = host();
  if (!bridge) {
    throw new Error('Bridge unavailable: the page is not running inside the launcher window');
  }
  return bridge.registerCallback(callback);
}

export function unregisterCallback(id) {
  const bridge = host();
  if (bridge) bridge.unregisterCallback(id);
}
