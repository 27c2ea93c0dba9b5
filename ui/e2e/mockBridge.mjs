// The scripted bridge the page tests inject before any page script runs: the
// page's own mock bridge (src/bridge/mock.js) with handlers for every request
// the page makes, steered by window.__mockConfig and recorded in
// window.__mock.calls. The core's commands are answered by the scripted core
// of the flow tests (window.__core: its state, failures and held answers).

import { readFileSync } from 'node:fs';

const pageSource = (relative) =>
  readFileSync(new URL(relative, import.meta.url), 'utf8').replace(/^export /gm, '');
const mockSource = pageSource('../src/bridge/mock.js');
const coreSource = pageSource('../src/operations/testing/scriptedCore.js');

// Runs in the page.
function installScriptedBridge(config) {
  window.__mockConfig = config;
  window.__pending = {};
  const scripted = createScriptedCore(config.core ?? {});
  window.__core = scripted.core;
  // Answers of the native open-file dialog, one per opening (null: cancelled).
  window.__dialogAnswers = [...(config.dialogAnswers ?? [])];
  let maximized = false;
  const windowOp = (op, result) => [`plugin:window|${op}`, result ?? (() => null)];
  const handlers = Object.fromEntries([
    ...Object.entries(scripted.handlers),
    windowOp('set_min_size'),
    windowOp('set_max_size'),
    windowOp('set_resizable'),
    windowOp('set_size'),
    windowOp('minimize'),
    windowOp('close'),
    windowOp('start_dragging'),
    windowOp('is_maximized', () => maximized),
    windowOp('toggle_maximize', (args, core) => {
      maximized = !maximized;
      core.emit('window-resized', maximized ? { width: 1920, height: 1080 } : { width: 1240, height: 820 });
      return null;
    }),
    ['plugin:app|version', () => '1.2.0'],
    [
      'plugin:updater|check',
      () => {
        if (window.__mockConfig.updateCheckError) throw window.__mockConfig.updateCheckError;
        return window.__mockConfig.update ?? null;
      },
    ],
    // The test sends the events and ends the download itself.
    [
      'plugin:updater|download_and_install',
      (args) =>
        new Promise((resolve, reject) => {
          window.__pending.install = { args, resolve, reject };
        }),
    ],
    [
      'plugin:dialog|open',
      () => {
        const answer = window.__dialogAnswers.shift();
        if (answer && typeof answer === 'object' && !Array.isArray(answer) && 'error' in answer) throw answer.error;
        return answer ?? null;
      },
    ],
    [
      'plugin:opener|open_path',
      () => {
        if (window.__mockConfig.openPathError) throw window.__mockConfig.openPathError;
        return null;
      },
    ],
    [
      'set_discord_presence_enabled',
      () => {
        if (window.__mockConfig.presenceSettingError) throw window.__mockConfig.presenceSettingError;
        return null;
      },
    ],
  ]);
  // A test's own settings replace the default ones they name.
  const settings = { ...MOCK_NATIVE_SETTINGS, ...config.nativeSettings };
  window.__mock = installMockBridge(handlers, { settings });
}

export function mockBridgeScript(config = {}) {
  return `${mockSource}\n${coreSource}\n(${installScriptedBridge.toString()})(${JSON.stringify(config)});`;
}
