// A stand-in for useLauncherFlow's controller in flow tests: the page's state as a
// plain record, written through the same flow rules (nextFlowState,
// settledFlow), with a scripted core. `flows` lists every flow state set, in
// order; `calls` every command sent.

import { createLauncherCommands } from '../commands.js';
import { INITIAL_FLOW, PRE_AUTH_MESSAGE, nextFlowState, settledFlow } from '../../state/launcherFlow.js';
import { defaultLauncherSettings } from '../../settings/launcherSettings.js';
import { defaultResetOptions } from '../instance.js';
import { createScriptedCore } from './scriptedCore.js';
import { MOCK_SESSION_BUSY_TEXTS } from '../../bridge/mock.js';

export const NATIVE_SETTINGS = Object.freeze({
  microsoftClientId: '3f6a2c1e-8d4b-4b7a-9c2e-5a1d7e9f0b42',
  microsoftLoginOrigin: 'http://127.0.0.1:8123',
  sessionBusyTexts: MOCK_SESSION_BUSY_TEXTS,
});

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    has: (key) => map.has(key),
  };
}

// `handlers`: command → (args) => value, or throws the error value; with
// `core`, a scripted core (createScriptedCore options) answers the rest. The
// window draws each frame at once unless `holdFrames`: then a wait for a
// frame lasts until the test calls `drawFrame()`.
export function createFakeApp({
  handlers: own = {},
  core: coreOptions,
  state: initial = {},
  local = {},
  dialog,
  dialogError,
  native = NATIVE_SETTINGS,
  holdFrames = false,
} = {}) {
  const scripted = coreOptions ? createScriptedCore(coreOptions) : null;
  const handlers = { ...scripted?.handlers, ...own };
  const calls = [];
  const invoke = async (cmd, args = {}) => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
    const handler = handlers[cmd];
    if (!handler) throw `command ${cmd} not found`;
    return handler(args);
  };
  const state = {
    launcherFlow: { ...INITIAL_FLOW },
    account: null,
    environmentReady: false,
    servicesUnreachable: false,
    modpackState: null,
    modpackError: null,
    javaRuntimeState: null,
    mainInstanceConfig: null,
    settings: defaultLauncherSettings(),
    launcherUpdateStatus: 'clear',
    resetOptions: { ...defaultResetOptions },
    canShowReadyActions: false,
    userModsFeedback: null,
    isContentMenuOpen: false,
    isResetConfirmOpen: false,
    isLogoutConfirmOpen: false,
    discreteAccountFeedback: null,
    ...initial,
  };
  const flows = [];
  let flowGeneration = 0;
  const frameWaits = [];
  const setter = (key) => (value) => {
    state[key] = typeof value === 'function' ? value(state[key]) : value;
  };
  const app = {
    invoke,
    commands: createLauncherCommands(invoke),
    preAuthMessage: PRE_AUTH_MESSAGE,
    latest: () => state,
    isUnmounted: () => false,
    flowGeneration: () => flowGeneration,
    frameDrawn: () => (holdFrames ? new Promise((resolve) => frameWaits.push(resolve)) : Promise.resolve()),
    setLauncherFlow(status, options = {}) {
      flowGeneration += 1;
      state.userModsFeedback = null;
      state.launcherFlow = nextFlowState(state.launcherFlow, status, options);
      flows.push({ ...state.launcherFlow });
    },
    settleLauncherFlow(ready, modpackState, modpackError, isRunning) {
      state.environmentReady = ready;
      const [status, options] = settledFlow(ready, modpackState, modpackError, isRunning);
      app.setLauncherFlow(status, options);
    },
    setFlowState: setter('launcherFlow'),
    setAccount: setter('account'),
    setEnvironmentReady: setter('environmentReady'),
    setServicesUnreachable: setter('servicesUnreachable'),
    setModpackState: setter('modpackState'),
    setModpackError: setter('modpackError'),
    setJavaRuntimeState: setter('javaRuntimeState'),
    setMainInstanceConfig: setter('mainInstanceConfig'),
    setUserModsFeedback: setter('userModsFeedback'),
    setDiscreteAccountFeedback: setter('discreteAccountFeedback'),
    setIsContentMenuOpen: setter('isContentMenuOpen'),
    setIsLogoutConfirmOpen: setter('isLogoutConfirmOpen'),
    setIsResetConfirmOpen: setter('isResetConfirmOpen'),
    setResetOptions: setter('resetOptions'),
    updateLauncherSettings(record) {
      state.settings = record;
      return record;
    },
    minimizeWindow: () => {
      calls.push({ cmd: 'minimizeWindow' });
      return Promise.resolve();
    },
    nativeSettings: () => native,
    openFileDialog: async (options) => {
      calls.push({ cmd: 'openFileDialog', args: options });
      if (dialogError !== undefined) throw dialogError;
      return dialog ?? null;
    },
    openPath: (path) => invoke('plugin:opener|open_path', { path }),
    forgetAppearance: () => calls.push({ cmd: 'forgetAppearance' }),
    localStorage: memoryStorage(local),
    sessionStorage: memoryStorage(),
  };
  return {
    app,
    core: scripted?.core,
    state,
    calls,
    flows,
    commandsSent: () => calls.map((c) => c.cmd),
    statuses: () => flows.map((f) => f.status),
    drawFrame: () => frameWaits.splice(0).forEach((resolve) => resolve()),
  };
}
