export { invoke, isBridgeAvailable, registerCallback, unregisterCallback } from './core.js';
export { listen, WINDOW_RESIZED_EVENT } from './event.js';
export { getCurrentWindow, windowHandle, MAIN_WINDOW_LABEL } from './window.js';
export { open as openFileDialog, message as messageDialog } from './dialog.js';
export { openPath, openUrl } from './opener.js';
export { getVersion } from './app.js';
export { convertFileSrc } from './asset.js';
export { drawsWithoutCompositing, getNativeSettings } from './nativeSettings.js';
export * as updater from './updater.js';
