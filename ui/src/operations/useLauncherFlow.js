// The state that the flows move (where the launcher stands, the player, the
// evaluation, the ready actions and their dialogs), the controller handed to
// the flows, and what runs on its own: the start-up, the running poll, the
// progress fill, the feedback timer and the presence requests.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { getNativeSettings, invoke, openFileDialog, openPath } from '../bridge/index.js';
import { useAppearance } from '../skins/useAppearance.js';
import {
  INITIAL_BUTTON_PROGRESS,
  INITIAL_FLOW,
  PRE_AUTH_MESSAGE,
  logFlowChange,
  nextButtonProgress,
  nextFlowState,
  settledFlow,
} from '../state/launcherFlow.js';
import { sendPresenceRequest } from '../state/presence.js';
import { createLauncherCommands } from './commands.js';
import { frameDrawn } from './frameDrawn.js';
import { defaultResetOptions } from './instance.js';
import { RUNNING_POLL_INTERVAL_MS } from './play.js';

const FEEDBACK_DURATION_MS = 4500;

// `flows`: the operations (launcherOperations.js, or a page test's stand-ins);
// `drawer`: the settings drawer's hook; `minimizeWindow`: the window frame's.
export function useLauncherFlow({ flows, drawer, minimizeWindow }) {
  const commands = useMemo(() => createLauncherCommands(invoke), []);

  const [launcherFlow, setFlowState] = useState(INITIAL_FLOW);
  const [buttonProgress, setButtonProgress] = useState(INITIAL_BUTTON_PROGRESS);
  const [account, setAccount] = useState(null);
  const [environmentReady, setEnvironmentReady] = useState(false);
  // Signed in, but the start-up's session renewal could not reach the
  // services, so nothing is known of the machine yet.
  const [servicesUnreachable, setServicesUnreachable] = useState(false);
  const [modpackState, setModpackState] = useState(null);
  const [modpackError, setModpackError] = useState(null);
  const [javaRuntimeState, setJavaRuntimeState] = useState(null);
  const [mainInstanceConfig, setMainInstanceConfig] = useState(null);
  const [userModsFeedback, setUserModsFeedback] = useState(null);

  // Header and dialogs.
  const [avatarRefreshKey, setAvatarRefreshKey] = useState(0);
  const [discreteAccountFeedback, setDiscreteAccountFeedback] = useState(null);
  const [isLogoutConfirmOpen, setIsLogoutConfirmOpen] = useState(false);
  const [isContentMenuOpen, setIsContentMenuOpen] = useState(false);
  const [isResetConfirmOpen, setIsResetConfirmOpen] = useState(false);
  const [resetOptions, setResetOptions] = useState(() => ({ ...defaultResetOptions }));

  // Appearance panel and skin library.
  const appearance = useAppearance({ invoke, account, setAccount, setAvatarRefreshKey, setDiscreteAccountFeedback });
  const { forgetAppearance } = appearance;

  // The latest values, for flows that outlive a render.
  const latest = useRef({});
  latest.current = {
    launcherFlow,
    account,
    environmentReady,
    servicesUnreachable,
    modpackState,
    modpackError,
    javaRuntimeState,
    resetOptions,
    // Set by the main screen once it has derived its flags.
    canShowReadyActions: false,
  };
  const unmounted = useRef(false);
  useEffect(() => {
    unmounted.current = false;
    return () => {
      unmounted.current = true;
    };
  }, []);

  // Counts the flows set, so that a late answer can tell whether the flow
  // that asked is still the one shown.
  const flowGeneration = useRef(0);
  const setLauncherFlow = useCallback((status, options = {}) => {
    flowGeneration.current += 1;
    setUserModsFeedback(null);
    logFlowChange(status, options.message ?? null);
    setFlowState((previous) => nextFlowState(previous, status, options));
  }, []);

  const settleLauncherFlow = useCallback(
    (ready, state, error, isRunning) => {
      setEnvironmentReady(ready);
      const [status, options] = settledFlow(ready, state, error, isRunning);
      setLauncherFlow(status, options);
    },
    [setLauncherFlow],
  );

  const { settingsNow, updateSettings } = drawer;
  // Exactly what the flows use.
  const controller = useMemo(
    () => ({
      invoke,
      commands,
      preAuthMessage: PRE_AUTH_MESSAGE,
      latest: () => ({ ...latest.current, settings: settingsNow() }),
      isUnmounted: () => unmounted.current,
      flowGeneration: () => flowGeneration.current,
      frameDrawn,
      setLauncherFlow,
      settleLauncherFlow,
      setFlowState,
      setAccount,
      setEnvironmentReady,
      setServicesUnreachable,
      setModpackState,
      setModpackError,
      setJavaRuntimeState,
      setMainInstanceConfig,
      setUserModsFeedback,
      setDiscreteAccountFeedback,
      setIsContentMenuOpen,
      setIsLogoutConfirmOpen,
      setIsResetConfirmOpen,
      setResetOptions,
      forgetAppearance,
      updateLauncherSettings: updateSettings,
      minimizeWindow,
      nativeSettings: getNativeSettings,
      openFileDialog,
      openPath,
      localStorage: window.localStorage,
      sessionStorage: window.sessionStorage,
    }),
    [commands, setLauncherFlow, settleLauncherFlow, settingsNow, updateSettings, minimizeWindow, forgetAppearance],
  );

  // ---- Progress fill and feedback timer ------------------------------------

  // Before the status is painted: the frame that shows a staged status shows
  // its fill too, never the plain busy look first.
  useLayoutEffect(() => {
    setButtonProgress((previous) => nextButtonProgress(previous, launcherFlow.status));
  }, [launcherFlow.status]);

  useEffect(() => {
    if (!userModsFeedback) return undefined;
    const timer = setTimeout(() => setUserModsFeedback(null), FEEDBACK_DURATION_MS);
    return () => clearTimeout(timer);
  }, [userModsFeedback]);

  // ---- Start-up, once per page load -----------------------------------------

  const startUpRan = useRef(false);
  useEffect(() => {
    if (startUpRan.current) return;
    startUpRan.current = true;
    flows.startUp(controller);
  }, [flows, controller]);

  // ---- Running poll: while someone is signed in, restarted on each change
  // of the account, the readiness or the modpack state.

  useEffect(() => {
    if (!account) return undefined;
    const timer = setInterval(() => flows.pollRunningState(controller), RUNNING_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [account, environmentReady, modpackState, flows, controller]);

  // ---- Presence ---------------------------------------------------------------

  useEffect(() => {
    sendPresenceRequest(invoke, latest.current.launcherFlow);
  }, [launcherFlow.status, launcherFlow.isRunning]);

  return {
    controller,
    appearance,
    launcherFlow,
    buttonProgress,
    account,
    environmentReady,
    servicesUnreachable,
    modpackState,
    modpackError,
    javaRuntimeState,
    mainInstanceConfig,
    userModsFeedback,
    avatarRefreshKey,
    discreteAccountFeedback,
    isLogoutConfirmOpen,
    setIsLogoutConfirmOpen,
    isContentMenuOpen,
    setIsContentMenuOpen,
    isResetConfirmOpen,
    setIsResetConfirmOpen,
    resetOptions,
    setResetOptions,
    // The main screen's flag, read by the ready actions' flows.
    noteReadyActions: (canShow) => {
      latest.current.canShowReadyActions = canShow;
    },
  };
}
