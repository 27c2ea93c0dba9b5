import { Suspense, lazy, useCallback, useEffect, useMemo } from 'react';
import { drawsWithoutCompositing, getCurrentWindow, invoke } from '../bridge/index.js';
import backgroundImage from '../assets/imagebackground.png';
import logoImage from '../assets/logonofond.png';
import { MOTION_PAUSED_CLASS, WITHOUT_COMPOSITING_CLASS, WORK_MOTION_PAUSED_CLASS } from '../frame/motion.js';
import { useMotionPause } from '../frame/useMotionPause.js';
import { useMaximizedTracking, useWindowFrame } from '../frame/useWindowFrame.js';
import { launcherOperations } from '../operations/launcherOperations.js';
import { useLauncherFlow } from '../operations/useLauncherFlow.js';
import { useSettingsDrawer } from '../settings/useSettingsDrawer.js';
import {
  modpackVersionLabel as aboutModpackLabel,
  readInstalledModpackVersion,
  rememberInstalledModpackVersion,
} from '../settings/modpackVersion.js';
import { PRE_AUTH_MESSAGE, deriveFlowFlags, getPrimaryActionLabel, isBusyStatus } from '../state/launcherFlow.js';
import { useLauncherUpdate } from '../update/useLauncherUpdate.js';
import LauncherCenter from './LauncherCenter.jsx';
import LauncherHeader from './LauncherHeader.jsx';
import LogoutConfirmModal from './LogoutConfirmModal.jsx';
import ResetConfirmModal from './ResetConfirmModal.jsx';
import SettingsPanel from './SettingsPanel.jsx';
import WindowTitlebar from './WindowTitlebar.jsx';
import { useEscapeToClose } from './useEscapeToClose.js';

// Loaded on first use.
const AppearancePanel = lazy(() => import('./AppearancePanel.jsx'));

// The launcher's one screen. `flows` are the operations that move the flow
// (see operations/launcherOperations.js); page tests may replace some of them.
// The hooks' order is the start-up's order of first requests: the layout's
// window size, the version, the update check, the maximised state, then the
// start-up sequence and the presence.
export default function LauncherApp({ flows: flowOverrides }) {
  const flows = useMemo(() => ({ ...launcherOperations, ...flowOverrides }), [flowOverrides]);
  const appWindow = useMemo(() => getCurrentWindow(), []);

  const frame = useWindowFrame(appWindow);
  const drawer = useSettingsDrawer({ invoke });
  const update = useLauncherUpdate();
  useMaximizedTracking(frame);
  const flow = useLauncherFlow({ flows, drawer, minimizeWindow: frame.minimizeWindow });
  const { controller, appearance, launcherFlow, account, modpackState, buttonProgress } = flow;
  const motionPause = useMotionPause(launcherFlow.isRunning);

  const closeLogoutConfirm = useCallback(() => flow.setIsLogoutConfirmOpen(false), [flow.setIsLogoutConfirmOpen]);
  const closeResetConfirm = useCallback(() => flow.setIsResetConfirmOpen(false), [flow.setIsResetConfirmOpen]);
  useEscapeToClose(flow.isResetConfirmOpen, closeResetConfirm);
  useEscapeToClose(flow.isLogoutConfirmOpen, closeLogoutConfirm);

  // Nothing is awaited before the press's busy status is set, so the click's
  // own render shows it.
  const handlePrimaryAction = () => {
    if (isBusyStatus(controller.latest().launcherFlow.status)) return;
    if (update.takePrimaryAction()) return;
    flows.primaryAction(controller);
  };
  const confirmLogout = () => {
    closeLogoutConfirm();
    flows.performLogout(controller);
  };
  const toggleResetOption = (key) => flow.setResetOptions((options) => ({ ...options, [key]: !options[key] }));

  const { isBusy, showStaticBusyButton, canShowReadyActions } = deriveFlowFlags({
    flow: launcherFlow,
    buttonProgress,
    isInstallingUpdate: update.isInstalling,
    gateOn: update.gateOn,
    account,
    environmentReady: flow.environmentReady,
    modpackState,
    modpackError: flow.modpackError,
  });
  flow.noteReadyActions(canShowReadyActions);
  const primaryActionLabel = update.primaryActionLabel(
    getPrimaryActionLabel(
      launcherFlow,
      account,
      flow.environmentReady,
      modpackState,
      flow.modpackError,
      flow.servicesUnreachable,
    ),
  );
  useEffect(() => rememberInstalledModpackVersion(modpackState), [modpackState]);
  const modpackVersionLabel = aboutModpackLabel(modpackState, readInstalledModpackVersion());

  const rootClasses = ['app', frame.layoutProfile];
  if (frame.isWindowMaximized) rootClasses.push('app--maximized');
  if (motionPause.isDecorationPaused) rootClasses.push(MOTION_PAUSED_CLASS);
  if (motionPause.isWorkIndicatorPaused) rootClasses.push(WORK_MOTION_PAUSED_CLASS);
  if (drawsWithoutCompositing()) rootClasses.push(WITHOUT_COMPOSITING_CLASS);

  return (
    <div
      className={rootClasses.join(' ')}
      style={{ backgroundImage: `url(${backgroundImage})`, '--app-picture': `url(${backgroundImage})` }}
      data-layout-profile={frame.layoutProfile}
      data-runtime-installed={flow.javaRuntimeState?.installed ? 'true' : 'false'}
      data-instance-id={flow.mainInstanceConfig?.id ?? ''}
      data-launcher-state={launcherFlow.status}
    >
      <div className="app__overlay" />
      <WindowTitlebar
        isWindowMaximized={frame.isWindowMaximized}
        onDragStart={frame.startWindowDrag}
        onMinimize={frame.minimizeWindow}
        onToggleMaximize={frame.toggleMaximizeWindow}
        onClose={frame.closeWindow}
      />
      <div className="app__content">
        <main className="launcher">
          <LauncherHeader
            account={account}
            avatarRefreshKey={flow.avatarRefreshKey}
            discreteAccountFeedback={flow.discreteAccountFeedback}
            isBusy={isBusy}
            isRunning={launcherFlow.isRunning}
            isSettingsOpen={drawer.isOpen}
            logoImage={logoImage}
            onLogout={() => flow.setIsLogoutConfirmOpen(true)}
            onOpenAppearance={appearance.openAppearancePanel}
            onToggleSettings={drawer.toggle}
          />
          <LauncherCenter
            canShowReadyActions={canShowReadyActions}
            isBusy={isBusy}
            isContentMenuOpen={flow.isContentMenuOpen}
            launcherFlow={update.shownFlow(launcherFlow)}
            preAuthMessage={PRE_AUTH_MESSAGE}
            primaryActionLabel={primaryActionLabel}
            showMicrosoftIcon={!account && !update.gateOn}
            showPreAuthScreen={!account && !update.gateOn && update.status !== 'warning'}
            showStaticBusyButton={showStaticBusyButton}
            userModsFeedback={flow.userModsFeedback}
            buttonProgress={buttonProgress}
            buttonProgressStyle={{ '--button-progress': `${buttonProgress.fillPercent}%` }}
            onPrimaryAction={handlePrimaryAction}
            onToggleContentMenu={() => flow.setIsContentMenuOpen((open) => !open)}
            onAddUserMods={() => flows.addUserMods(controller)}
            onAddResourcePack={() => flows.addResourcePack(controller)}
            onOpenGameFolder={() => flows.openGameFolder(controller)}
            onResetMainInstance={() => flows.openResetConfirm(controller)}
          />
        </main>
      </div>
      {drawer.isMounted && (
        <SettingsPanel
          {...drawer.panelProps}
          isCheckingLauncherUpdate={update.isChecking}
          isInstallingLauncherUpdate={update.isInstalling}
          launcherUpdate={update.info}
          launcherUpdateFeedback={update.feedback}
          modpackVersionLabel={modpackVersionLabel}
          onCheckLauncherUpdate={update.check}
          onInstallLauncherUpdate={update.install}
        />
      )}
      {appearance.isAppearanceOpen && account && (
        <Suspense fallback={null}>
          <AppearancePanel {...appearance.panelProps} isPreviewResting={motionPause.isSkinPreviewPaused} />
        </Suspense>
      )}
      {flow.isLogoutConfirmOpen && <LogoutConfirmModal onCancel={closeLogoutConfirm} onConfirm={confirmLogout} />}
      {flow.isResetConfirmOpen && (
        <ResetConfirmModal
          resetOptions={flow.resetOptions}
          onToggleOption={toggleResetOption}
          onCancel={closeResetConfirm}
          onConfirm={() => flows.confirmMainInstanceReset(controller)}
        />
      )}
    </div>
  );
}
