// The self-update's state, held for LauncherApp: the check at page load, the
// drawer's check and installation, and what the gate does to the main screen.
import { useEffect, useMemo, useRef, useState } from 'react';
import { updater } from '../bridge/index.js';
import { displayedFlow, gatedPrimaryActionLabel, isUpdateGateOn } from './launcherUpdate.js';
import { createLauncherUpdateActions } from './launcherUpdateActions.js';

export function useLauncherUpdate() {
  const [status, setStatus] = useState('checking');
  const [info, setInfo] = useState(null);
  const [feedback, setFeedback] = useState(null);
  const [isChecking, setIsChecking] = useState(false);
  const [isInstalling, setIsInstalling] = useState(false);
  const [installFailure, setInstallFailure] = useState(null);

  const latest = useRef({ status, info });
  latest.current = { status, info };

  const actions = useMemo(
    () =>
      createLauncherUpdateActions({
        updater,
        latest: () => latest.current,
        set: {
          // Written through at once too, so that a press right after the
          // answer sees it before the next render.
          status: (value) => {
            latest.current = { ...latest.current, status: value };
            setStatus(value);
          },
          info: (value) => {
            latest.current = { ...latest.current, info: value };
            setInfo(value);
          },
          feedback: setFeedback,
          isChecking: setIsChecking,
          isInstalling: setIsInstalling,
          installFailure: setInstallFailure,
        },
      }),
    [],
  );

  useEffect(() => {
    let active = true;
    actions.check({ isCurrent: () => active });
    return () => {
      active = false;
    };
  }, [actions]);

  const gateOn = isUpdateGateOn(status, isInstalling);
  return {
    status,
    info,
    feedback,
    isChecking,
    isInstalling,
    gateOn,
    check: () => actions.check({ byPlayer: true }),
    install: actions.install,
    takePrimaryAction: actions.takePrimaryAction,
    // The flow and the main button's label as the main screen shows them.
    shownFlow: (flow) => displayedFlow(flow, status, isInstalling, installFailure),
    primaryActionLabel: (label) => gatedPrimaryActionLabel(status, isInstalling, label),
  };
}
