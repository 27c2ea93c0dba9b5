import { invoke, registerCallback, unregisterCallback } from './core.js';

// The event the core sends when the main window changes size; its payload is
// the new inner size in physical pixels, `{ width, height }`.
export const WINDOW_RESIZED_EVENT = 'window-resized';

// Subscribes `handler` to `event` sent to window `target`. Resolves with a
// function that removes the subscription again.
export async function listen(event, handler, { target = 'main' } = {}) {
  const callbackId = registerCallback((message) => handler(message));
  let eventId;
  try {
    eventId = await invoke('plugin:event|listen', { event, target, handler: callbackId });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  return async () => {
    unregisterCallback(callbackId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
