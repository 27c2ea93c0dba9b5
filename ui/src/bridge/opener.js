import { invoke } from './core.js';

// Opens a folder or file with the system's default handler (the file manager
// for a folder). Only the game folder of the main instance is allowed.
export function openPath(path) {
  return invoke('plugin:opener|open_path', { path });
}

// Opens an http(s), mailto or tel address in the system's default handler.
export function openUrl(url) {
  return invoke('plugin:opener|open_url', { url });
}
