import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  getCurrentWindow,
  getNativeSettings,
  getVersion,
  invoke,
  openFileDialog,
  openPath,
  updater,
} from '../bridge/index.js';
import backgroundImage from '../assets/imagebackground.png';
import logoImage from '../assets/logonofond.png';
import { createLauncherCommands } from '../flow/commands.js';
import {
  INITIAL_BUTTON_PROGRESS,
  INITIAL_FLOW,
  PRE_AUTH_MESSAGE,
  deriveFlowFlags,
  getPrimaryActionLabel,
  isBusyStatus,
  logFlowChange,
  nextButtonProgress,
  nextFlowState,
  settledFlow,
} from '../flow/launcherFlow.js';
import { sendPresenceRequest } from '../flow/presence.js';
import { useAppearance } from '../skins/useAppearance.js';
import { detectLayoutProfile, fixWindowSize, windowSizeForProfile } from '../frame/layout.js';
import { defaultResetOptions } from '../flows/instance.js';
import { launcherFlows } from '../flows/launcherFlows.js';
import { RUNNING_POLL_INTERVAL_MS } from '../flows/play.js';
import {
  clampMemoryMb,
  computeMemoryBounds,
  loadLauncherSettings,
  saveLauncherSettings,
} from '../settings/launcherSettings.js';
import {
  modpackVersionLabel as aboutModpackLabel,
  readInstalledModpackVersion,
  rememberInstalledModpackVersion,
} from '../settings/modpackVersion.js';
import {
  UPDATE_CHECK_TIMEOUT_MS,
  UPDATE_INSTALL_TIMEOUT_MS,
  checkLauncherUpdate,
  describeUpdaterError,
  displayedFlow,
  downloadAndInstallUpdate,
  downloadFeedbackMessage,
  gatedPrimaryActionLabel,
  isUpdateGateOn,
} from '../update/launcherUpdate.js';
import LauncherCenter from './LauncherCenter.jsx';
import LauncherHeader from './LauncherHeader.jsx';
import LogoutConfirmModal from './LogoutConfirmModal.jsx';
import ResetConfirmModal from './ResetConfirmModal.jsx';
import SettingsPanel from './SettingsPanel.jsx';
import WindowTitlebar from './WindowTitlebar.jsx';

// Loaded on first use.
const AppearancePanel = lazy(() => import('./AppearancePanel.jsx'));

const SETTINGS_UNMOUNT_DELAY_MS = 260;
const FEEDBACK_DURATION_MS = 4500;

// The launcher's one screen and the state of every flow. `flows` are the
// operations that move the flow (see flows/launcherFlows.js); page tests may
// replace some of them.
export default function LauncherApp({ flows: flowOverrides }) {
  const flows = useMemo(() => ({ ...launcherFlows, ...flowOverrides }), [flowOverrides]);
  const appWindow = useMemo(() => getCurrentWindow(), []);
  const commands = useMemo(() => createLauncherCommands(invoke), []);
  const minimizeWindow = useCallback(
    () => appWindow.minimize().catch((error) => console.error('Failed to minimize window', error)),
    [appWindow],
  );

  // Window frame.
  const [layoutProfile, setLayoutProfile] = useState(() => detectLayoutProfile());
  const lastAppliedProfile = useRef(null);
  const [isWindowMaximized, setIsWindowMaximized] = useState(false);

  // Flow.
  const [launcherFlow, setFlowState] = useState(INITIAL_FLOW);
  const [buttonProgress, setButtonProgress] = useState(INITIAL_BUTTON_PROGRESS);
  const [account, setAccount] = useState(null);
  const [environmentReady, setEnvironmentReady] = useState(false);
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

  // Settings drawer.
  const [settings, setSettings] = useState(() => loadLauncherSettings());
  const [isSettingsOpen, setIsSettingsOpen] = useState(false);
  const [isSettingsMounted, setIsSettingsMounted] = useState(false);
  const [appVersion, setAppVersion] = useState(null);
  const [isSettingsClosing, setIsSettingsClosing] = useState(false);
  const settingsMountedNow = useRef(false);
  settingsMountedNow.current = isSettingsMounted;
  const pendingSettingsOpen = useRef(null);
  // Mounted in its closed look first, opened on the next frame so that the
  // entry transition runs.
  const openSettingsPanel = () => {
    setIsSettingsMounted(true);
    setIsSettingsClosing(false);
    cancelAnimationFrame(pendingSettingsOpen.current);
    pendingSettingsOpen.current = requestAnimationFrame(() => setIsSettingsOpen(true));
  };
  const closeSettingsPanel = useCallback(() => {
    cancelAnimationFrame(pendingSettingsOpen.current);
    setIsSettingsOpen(false);
    if (settingsMountedNow.current) setIsSettingsClosing(true);
  }, []);

  // Self-update.
  const [launcherUpdateStatus, setLauncherUpdateStatus] = useState('checking');
  const [launcherUpdate, setLauncherUpdate] = useState(null);
  const [launcherUpdateFeedback, setLauncherUpdateFeedback] = useState(null);
  const [isCheckingLauncherUpdate, setIsCheckingLauncherUpdate] = useState(false);
  const [isInstallingLauncherUpdate, setIsInstallingLauncherUpdate] = useState(false);

  // The latest values, for handlers and flows that outlive a render.
  const latest = useRef({});
  latest.current = {
    launcherFlow,
    account,
    environmentReady,
    modpackState,
    modpackError,
    javaRuntimeState,
    mainInstanceConfig,
    settings,
    launcherUpdateStatus,
    launcherUpdate,
    resetOptions,
    // Set once the flags are derived below.
    canShowReadyActions: false,
  };
  const updateBusy = useRef({ checking: false, installing: false });
  const unmounted = useRef(false);
  useEffect(() => {
    unmounted.current = false;
    return () => {
      unmounted.current = true;
    };
  }, []);

  const memoryBounds = computeMemoryBounds();

  const setLauncherFlow = useCallback((status, options = {}) => {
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

  const updateLauncherSettings = useCallback((record) => {
    const saved = saveLauncherSettings(record);
    latest.current.settings = saved;
    setSettings(saved);
    return saved;
  }, []);

  // ---- Window frame -------------------------------------------------------

  useEffect(() => {
    let active = true;
    const applyLayoutProfile = async () => {
      const profile = detectLayoutProfile();
      if (profile === lastAppliedProfile.current) return;
      lastAppliedProfile.current = profile;
      setLayoutProfile(profile);
      try {
        await fixWindowSize(appWindow, windowSizeForProfile(profile));
        if (!active) return;
        const maximized = await appWindow.isMaximized();
        if (active) setIsWindowMaximized(maximized);
      } catch (error) {
        console.error('Failed to apply launcher layout profile', error);
      }
    };
    applyLayoutProfile();
    window.addEventListener('resize', applyLayoutProfile);
    return () => {
      active = false;
      window.removeEventListener('resize', applyLayoutProfile);
    };
  }, [appWindow]);

  useEffect(() => {
    let active = true;
    getVersion()
      .then((version) => active && setAppVersion(version))
      .catch((error) => console.error('Failed to read app version', error));
    return () => {
      active = false;
    };
  }, []);

  // ---- Self-update: the check at page load --------------------------------

  useEffect(() => {
    let active = true;
    checkLauncherUpdate(updater, UPDATE_CHECK_TIMEOUT_MS)
      .then((info) => {
        if (!active) return;
        if (!info) {
          setLauncherUpdateStatus('clear');
          return;
        }
        setLauncherUpdate(info);
        setLauncherUpdateStatus('required');
        setLauncherUpdateFeedback({ tone: 'success', message: 'Mise à jour disponible' });
      })
      .catch((error) => {
        if (!active) return;
        console.warn('Launcher update check failed', error);
        setLauncherUpdateStatus('warning');
      });
    return () => {
      active = false;
    };
  }, []);

  useEffect(() => {
    let active = true;
    let unlisten = null;
    const readMaximized = () =>
      appWindow
        .isMaximized()
        .then((maximized) => active && setIsWindowMaximized(maximized))
        .catch((error) => console.error('Failed to read window maximized state', error));
    (async () => {
      try {
        const maximized = await appWindow.isMaximized();
        if (active) setIsWindowMaximized(maximized);
        const stop = await appWindow.onResized(readMaximized);
        if (active) unlisten = stop;
        else stop().catch(() => {});
      } catch (error) {
        console.error('Failed to initialize custom window chrome', error);
      }
    })();
    return () => {
      active = false;
      if (unlisten) unlisten().catch(() => {});
    };
  }, [appWindow]);

  // ---- Progress fill, feedback and drawer timers --------------------------

  useEffect(() => {
    setButtonProgress((previous) => nextButtonProgress(previous, launcherFlow.status));
  }, [launcherFlow.status]);

  useEffect(() => rememberInstalledModpackVersion(modpackState), [modpackState]);

  useEffect(() => {
    if (!userModsFeedback) return undefined;
    const timer = setTimeout(() => setUserModsFeedback(null), FEEDBACK_DURATION_MS);
    return () => clearTimeout(timer);
  }, [userModsFeedback]);

  // The drawer leaves 260 ms after it closes, once its exit transition has run;
  // a drawer just mounted and waiting for its first frame is not closing.
  useEffect(() => {
    if (!isSettingsClosing) return undefined;
    const timer = setTimeout(() => {
      setIsSettingsClosing(false);
      setIsSettingsMounted(false);
    }, SETTINGS_UNMOUNT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isSettingsClosing]);

  useEffect(() => {
    if (!isSettingsOpen) return undefined;
    const onKeyDown = (event) => {
      if (event.key === 'Escape') closeSettingsPanel();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [isSettingsOpen, closeSettingsPanel]);

  useEffect(() => {
    if (!isResetConfirmOpen) return undefined;
    const onKeyDown = (event) => {
      if (event.key === 'Escape') setIsResetConfirmOpen(false);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [isResetConfirmOpen]);

  useEffect(() => {
    if (!isLogoutConfirmOpen) return undefined;
    const onKeyDown = (event) => {
      if (event.key === 'Escape') setIsLogoutConfirmOpen(false);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [isLogoutConfirmOpen]);

  // ---- The controller handed to the flows ----------------------------------

  const controller = useMemo(
    () => ({
      invoke,
      commands,
      preAuthMessage: PRE_AUTH_MESSAGE,
      latest: () => latest.current,
      isUnmounted: () => unmounted.current,
      setLauncherFlow,
      settleLauncherFlow,
      setFlowState,
      setAccount,
      setEnvironmentReady,
      setModpackState,
      setModpackError,
      setJavaRuntimeState,
      setMainInstanceConfig,
      setUserModsFeedback,
      setDiscreteAccountFeedback,
      setAvatarRefreshKey,
      setIsContentMenuOpen,
      setIsLogoutConfirmOpen,
      setIsResetConfirmOpen,
      setResetOptions,
      forgetAppearance,
      updateLauncherSettings,
      minimizeWindow,
      nativeSettings: getNativeSettings,
      openFileDialog,
      openPath,
    }),
    [commands, setLauncherFlow, settleLauncherFlow, updateLauncherSettings, minimizeWindow, forgetAppearance],
  );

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

  // ---- Presence -----------------------------------------------------------

  useEffect(() => {
    sendPresenceRequest(invoke, latest.current.launcherFlow);
  }, [launcherFlow.status, launcherFlow.isRunning]);

  // ---- Handlers -------------------------------------------------------------

  const startWindowDrag = (event) => {
    if (event.button !== 0) return;
    appWindow.startDragging().catch((error) => console.error('Failed to start window dragging', error));
  };
  const toggleMaximizeWindow = async () => {
    try {
      await appWindow.toggleMaximize();
      const maximized = await appWindow.isMaximized();
      if (!unmounted.current) setIsWindowMaximized(maximized);
    } catch (error) {
      console.error('Failed to toggle maximize window', error);
    }
  };
  const closeWindow = () => appWindow.close().catch((error) => console.error('Failed to close window', error));


  const changeMemory = (event) => {
    updateLauncherSettings({
      ...latest.current.settings,
      maxMemoryMb: clampMemoryMb(Number(event.target.value), memoryBounds.maxMb),
    });
  };
  const toggleLaunchConsole = () => {
    const current = latest.current.settings;
    updateLauncherSettings({ ...current, showLaunchConsole: !current.showLaunchConsole });
  };
  const toggleDiscordPresence = () => {
    const previous = latest.current.settings;
    const next = updateLauncherSettings({ ...previous, discordRichPresenceEnabled: !previous.discordRichPresenceEnabled });
    invoke('set_discord_presence_enabled', { enabled: next.discordRichPresenceEnabled }).catch((error) => {
      console.error('Failed to persist Discord Rich Presence setting', error);
      updateLauncherSettings(previous);
    });
  };

  const requestLauncherUpdateCheck = async () => {
    if (updateBusy.current.checking || updateBusy.current.installing) return;
    const gateWasOn = isUpdateGateOn(latest.current.launcherUpdateStatus, updateBusy.current.installing);
    updateBusy.current.checking = true;
    setIsCheckingLauncherUpdate(true);
    setLauncherUpdateFeedback({ tone: 'loading', message: "Recherche d'une mise à jour..." });
    try {
      const info = await checkLauncherUpdate(updater, UPDATE_CHECK_TIMEOUT_MS);
      if (!info) {
        setLauncherUpdate(null);
        setLauncherUpdateStatus('clear');
        setLauncherUpdateFeedback({ tone: 'success', message: 'Le launcher est déjà à jour' });
      } else {
        setLauncherUpdate(info);
        setLauncherUpdateStatus('required');
        setLauncherUpdateFeedback({ tone: 'success', message: 'Mise à jour disponible' });
      }
    } catch (error) {
      if (!gateWasOn) setLauncherUpdateStatus('warning');
      setLauncherUpdateFeedback({
        tone: 'error',
        message: describeUpdaterError(error, 'Impossible de vérifier les mises à jour du launcher'),
      });
    } finally {
      updateBusy.current.checking = false;
      setIsCheckingLauncherUpdate(false);
    }
  };

  const installLauncherUpdate = async () => {
    const info = latest.current.launcherUpdate;
    if (!info || updateBusy.current.installing) return;
    updateBusy.current.installing = true;
    setIsInstallingLauncherUpdate(true);
    setLauncherUpdateStatus('installing');
    setLauncherUpdateFeedback({ tone: 'loading', message: downloadFeedbackMessage(null) });
    try {
      await downloadAndInstallUpdate(
        updater,
        info.update,
        (progress) => setLauncherUpdateFeedback({ tone: 'loading', message: downloadFeedbackMessage(progress.percent) }),
        UPDATE_INSTALL_TIMEOUT_MS,
      );
      // The updater ends the launcher to finish; the button stays disabled until then.
      setLauncherUpdateFeedback({ tone: 'success', message: 'Mise à jour installée, le launcher va se fermer' });
    } catch (error) {
      setLauncherUpdateStatus('required');
      setLauncherUpdateFeedback({
        tone: 'error',
        message: describeUpdaterError(error, "Impossible d'installer la mise à jour du launcher"),
      });
      updateBusy.current.installing = false;
      setIsInstallingLauncherUpdate(false);
    }
  };

  const handlePrimaryAction = async () => {
    if (isBusyStatus(latest.current.launcherFlow.status)) return;
    if (latest.current.launcherUpdateStatus === 'required') {
      await installLauncherUpdate();
      return;
    }
    await flows.primaryAction(controller);
  };

  const openLogoutConfirm = () => setIsLogoutConfirmOpen(true);
  const closeLogoutConfirm = () => setIsLogoutConfirmOpen(false);
  const confirmLogout = () => {
    setIsLogoutConfirmOpen(false);
    flows.performLogout(controller);
  };
  const toggleResetOption = (key) => setResetOptions((options) => ({ ...options, [key]: !options[key] }));

  // ---- Derived at every render -----------------------------------------------

  const gateOn = isUpdateGateOn(launcherUpdateStatus, isInstallingLauncherUpdate);
  const { isBusy, showStaticBusyButton, canShowReadyActions } = deriveFlowFlags({
    flow: launcherFlow,
    buttonProgress,
    isInstallingUpdate: isInstallingLauncherUpdate,
    gateOn,
    account,
    environmentReady,
    modpackState,
    modpackError,
  });
  latest.current.canShowReadyActions = canShowReadyActions;
  const primaryActionLabel = gatedPrimaryActionLabel(
    launcherUpdateStatus,
    isInstallingLauncherUpdate,
    getPrimaryActionLabel(launcherFlow, account, environmentReady, modpackState, modpackError),
  );
  const shownFlow = displayedFlow(launcherFlow, launcherUpdateStatus, isInstallingLauncherUpdate);
  const showMicrosoftIcon = !account && !gateOn;
  const showPreAuthScreen = !account && !gateOn && launcherUpdateStatus !== 'warning';
  const appVersionLabel = appVersion ? `Quorvane Launcher v${appVersion}` : 'Quorvane Launcher';
  const modpackVersionLabel = aboutModpackLabel(modpackState, readInstalledModpackVersion());
  const sliderProgress =
    ((settings.maxMemoryMb - memoryBounds.minMb) / Math.max(memoryBounds.maxMb - memoryBounds.minMb, 1)) * 100;

  const rootClasses = ['app', layoutProfile];
  if (isWindowMaximized) rootClasses.push('app--maximized');

  return (
    <div
      className={rootClasses.join(' ')}
      style={{ backgroundImage: `url(${backgroundImage})` }}
      data-layout-profile={layoutProfile}
      data-runtime-installed={javaRuntimeState?.installed ? 'true' : 'false'}
      data-instance-id={mainInstanceConfig?.id ?? ''}
      data-launcher-state={launcherFlow.status}
    >
      <div className="app__overlay" />
      <WindowTitlebar
        isWindowMaximized={isWindowMaximized}
        onDragStart={startWindowDrag}
        onMinimize={minimizeWindow}
        onToggleMaximize={toggleMaximizeWindow}
        onClose={closeWindow}
      />
      <div className="app__content">
        <main className="launcher">
          <LauncherHeader
            account={account}
            avatarRefreshKey={avatarRefreshKey}
            discreteAccountFeedback={discreteAccountFeedback}
            isBusy={isBusy}
            isRunning={launcherFlow.isRunning}
            isSettingsOpen={isSettingsOpen}
            logoImage={logoImage}
            onLogout={openLogoutConfirm}
            onOpenAppearance={appearance.openAppearancePanel}
            onToggleSettings={isSettingsOpen ? closeSettingsPanel : openSettingsPanel}
          />
          <LauncherCenter
            canShowReadyActions={canShowReadyActions}
            isBusy={isBusy}
            isContentMenuOpen={isContentMenuOpen}
            launcherFlow={shownFlow}
            preAuthMessage={PRE_AUTH_MESSAGE}
            primaryActionLabel={primaryActionLabel}
            showMicrosoftIcon={showMicrosoftIcon}
            showPreAuthScreen={showPreAuthScreen}
            showStaticBusyButton={showStaticBusyButton}
            userModsFeedback={userModsFeedback}
            buttonProgress={buttonProgress}
            buttonProgressStyle={{ '--button-progress': `${buttonProgress.fillPercent}%` }}
            onPrimaryAction={handlePrimaryAction}
            onToggleContentMenu={() => setIsContentMenuOpen((open) => !open)}
            onAddUserMods={() => flows.addUserMods(controller)}
            onAddResourcePack={() => flows.addResourcePack(controller)}
            onOpenGameFolder={() => flows.openGameFolder(controller)}
            onResetMainInstance={() => flows.openResetConfirm(controller)}
          />
        </main>
      </div>
      {isSettingsMounted && (
        <SettingsPanel
          appVersionLabel={appVersionLabel}
          isCheckingLauncherUpdate={isCheckingLauncherUpdate}
          isInstallingLauncherUpdate={isInstallingLauncherUpdate}
          isOpen={isSettingsOpen}
          launcherUpdate={launcherUpdate}
          launcherUpdateFeedback={launcherUpdateFeedback}
          memoryBounds={memoryBounds}
          modpackVersionLabel={modpackVersionLabel}
          settings={settings}
          sliderStyle={{ '--memory-slider-progress': `${sliderProgress}%` }}
          onCheckLauncherUpdate={requestLauncherUpdateCheck}
          onClose={closeSettingsPanel}
          onInstallLauncherUpdate={installLauncherUpdate}
          onMemoryChange={changeMemory}
          onToggleDiscordPresence={toggleDiscordPresence}
          onToggleLaunchConsole={toggleLaunchConsole}
        />
      )}
      {appearance.isAppearanceOpen && account && (
        <Suspense fallback={null}>
          <AppearancePanel {...appearance.panelProps} />
        </Suspense>
      )}
      {isLogoutConfirmOpen && <LogoutConfirmModal onCancel={closeLogoutConfirm} onConfirm={confirmLogout} />}
      {isResetConfirmOpen && (
        <ResetConfirmModal
          resetOptions={resetOptions}
          onToggleOption={toggleResetOption}
          onCancel={() => setIsResetConfirmOpen(false)}
          onConfirm={() => flows.confirmMainInstanceReset(controller)}
        />
      )}
    </div>
  );
}
