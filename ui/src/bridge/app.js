import { invoke } from './core.js';

// The launcher's version text, for example "1.2.0".
export function getVersion() {
  return invoke('plugin:app|version');
}
