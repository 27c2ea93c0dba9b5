import { invoke, registerCallback, unregisterCallback } from './core.js';

// The launcher's self-updater, as the core serves it.
//
// `check` answers null when no newer release exists, otherwise the release:
// { rid, currentVersion, version, date, body }, `rid` naming it in the core.
//
// `downloadAndInstall` sends the number of a registered page callback as
// `onEvent`; the core calls it with each download event:
//   { event: 'Started', data: { contentLength } }   (contentLength may be absent)
//   { event: 'Progress', data: { chunkLength } }
//   { event: 'Finished' }
// and answers once the release is installed (the core then ends the program).

export function check({ timeout } = {}) {
  return invoke('plugin:updater|check', { timeout });
}

export async function downloadAndInstall(update, onEvent, { timeout } = {}) {
  const callbackId = registerCallback((message) => onEvent(message));
  try {
    return await invoke('plugin:updater|download_and_install', { onEvent: callbackId, rid: update.rid, timeout });
  } finally {
    unregisterCallback(callbackId);
  }
}
