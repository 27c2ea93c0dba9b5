// The self-update's two actions, as plain functions over the state that
// useLauncherUpdate keeps: one check (at page load and from the settings
// drawer) and the installation. `set` writes the state (`installFailure`:
// the text of a failed installation, kept until the next installation or
// check), `latest()` reads it as it stands now, `busy` holds the flags that
// must be seen at once by a second click (a render may not have happened yet).

import {
  UPDATE_CHECK_TIMEOUT_MS,
  UPDATE_INSTALL_TIMEOUT_MS,
  checkLauncherUpdate,
  describeUpdaterError,
  downloadAndInstallUpdate,
  downloadFeedbackMessage,
  isUpdateGateOn,
} from './launcherUpdate.js';

const FOUND = { tone: 'success', message: 'Mise à jour disponible' };

export function createLauncherUpdateActions({ updater, latest, set, busy = { checking: false, installing: false } }) {
  // `byPlayer`: the drawer's button, which says what it is doing and what it
  // found, and never runs beside another check or an installation. The check
  // at page load stays silent unless it finds a release, and a failure only
  // turns the gate's text into a warning. `isCurrent() === false` drops the
  // answer (the page has gone).
  async function check({ byPlayer = false, isCurrent = () => true } = {}) {
    if (byPlayer && (busy.checking || busy.installing)) return;
    set.installFailure(null);
    const gateWasOn = isUpdateGateOn(latest().status, busy.installing);
    if (byPlayer) {
      busy.checking = true;
      set.isChecking(true);
      set.feedback({ tone: 'loading', message: "Recherche d'une mise à jour..." });
    }
    try {
      const info = await checkLauncherUpdate(updater, UPDATE_CHECK_TIMEOUT_MS);
      if (!isCurrent()) return;
      if (info) {
        set.info(info);
        set.status('required');
        set.feedback(FOUND);
      } else {
        set.info(null);
        set.status('clear');
        if (byPlayer) set.feedback({ tone: 'success', message: 'Le launcher est déjà à jour' });
      }
    } catch (error) {
      if (!isCurrent()) return;
      // A release already found stays required whatever a later check says.
      if (!gateWasOn) set.status('warning');
      if (byPlayer) {
        set.feedback({
          tone: 'error',
          message: describeUpdaterError(error, 'Impossible de vérifier les mises à jour du launcher'),
        });
      } else {
        console.warn('Launcher update check failed', error);
      }
    } finally {
      if (byPlayer) {
        busy.checking = false;
        set.isChecking(false);
      }
    }
  }

  async function install() {
    const info = latest().info;
    if (!info || busy.installing) return;
    busy.installing = true;
    set.installFailure(null);
    set.isInstalling(true);
    set.status('installing');
    set.feedback({ tone: 'loading', message: downloadFeedbackMessage(null) });
    try {
      await downloadAndInstallUpdate(
        updater,
        info.update,
        (progress) => set.feedback({ tone: 'loading', message: downloadFeedbackMessage(progress.percent) }),
        UPDATE_INSTALL_TIMEOUT_MS,
      );
      // The updater ends the launcher to finish; the button stays disabled until then.
      set.feedback({ tone: 'success', message: 'Mise à jour installée, le launcher va se fermer' });
    } catch (error) {
      const message = describeUpdaterError(error, "Impossible d'installer la mise à jour du launcher");
      set.status('required');
      set.feedback({ tone: 'error', message });
      set.installFailure(message);
      busy.installing = false;
      set.isInstalling(false);
    }
  }

  // The main button's first say: while a release is required, a press
  // installs it and nothing else happens. True when the press was taken; the
  // installation has then set its busy state and goes on.
  function takePrimaryAction() {
    if (latest().status !== 'required') return false;
    install();
    return true;
  }

  return { check, install, takePrimaryAction };
}
