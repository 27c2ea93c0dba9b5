import { invoke } from './core.js';

// Native open-file dialog. Resolves with the chosen path (an array of paths
// with `multiple`), or null when the player cancels.
export function open(options = {}) {
  return invoke('plugin:dialog|open', { options });
}

// Native message dialog with an OK and an optional Cancel button. Resolves with
// the label of the button pressed.
export function message(text, { title, kind = 'info', okLabel, cancelLabel } = {}) {
  const buttons = {};
  if (okLabel !== undefined) buttons.ok = okLabel;
  if (cancelLabel !== undefined) buttons.cancel = cancelLabel;
  return invoke('plugin:dialog|message', { message: text, title: title ?? null, kind, buttons });
}
