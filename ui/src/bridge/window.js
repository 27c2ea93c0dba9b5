import { invoke } from './core.js';
import { listen, WINDOW_RESIZED_EVENT } from './event.js';

export const MAIN_WINDOW_LABEL = 'main';

// Sizes are logical (device-independent) pixels: `{ width, height }`.
function windowOperation(label, operation, extra = {}) {
  return invoke(`plugin:window|${operation}`, { label, ...extra });
}

export function windowHandle(label = MAIN_WINDOW_LABEL) {
  return {
    label,
    setMinSize: (size) => windowOperation(label, 'set_min_size', { value: size ?? null }),
    setMaxSize: (size) => windowOperation(label, 'set_max_size', { value: size ?? null }),
    setResizable: (resizable) => windowOperation(label, 'set_resizable', { value: Boolean(resizable) }),
    setSize: (size) => windowOperation(label, 'set_size', { value: size }),
    isMaximized: () => windowOperation(label, 'is_maximized'),
    minimize: () => windowOperation(label, 'minimize'),
    toggleMaximize: () => windowOperation(label, 'toggle_maximize'),
    close: () => windowOperation(label, 'close'),
    startDragging: () => windowOperation(label, 'start_dragging'),
    // Resolves with a function that ends the subscription.
    onResized: (handler) =>
      listen(WINDOW_RESIZED_EVENT, (message) => handler(message.payload), { target: label }),
  };
}

export function getCurrentWindow() {
  return windowHandle(MAIN_WINDOW_LABEL);
}
