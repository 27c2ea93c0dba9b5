// The main button's game side: one step per press (sign in, stop, prepare,
// check again, synchronise the modpack, launch), the session renewal before
// each game step, and the running-state poll.

import { describeError } from '../state/errors.js';
import { logLauncherFlow } from '../state/log.js';
import {
  buildLaunchPreparationRequest,
  checkModpackState,
  evaluateLauncherState,
  prepareLaunchEnvironment,
} from './evaluation.js';
import { SessionRenewalError, forgetSession, isSessionBusy, restoreAuthSession, unrenewedSession } from './session.js';
import { clearSignedInState, signInWithMicrosoft } from './signIn.js';
import { SESSION_RENEWAL_FAILED, retryStartUp } from './startUp.js';

export const RUNNING_POLL_INTERVAL_MS = 1500;

function failWith(app, message, failure, fallback, isRunning = false) {
  app.setLauncherFlow('error', { message, tone: 'error', error: describeError(failure, fallback), isRunning });
}

async function stopGame(app) {
  try {
    await app.invoke('stop_main_instance', {});
    const { environmentReady, modpackState, modpackError } = app.latest();
    app.settleLauncherFlow(environmentReady, modpackState, modpackError, false);
  } catch (failure) {
    // Still running as far as the page knows: the next press stops again.
    failWith(app, "Impossible d'arrêter Minecraft proprement", failure, "Le processus Minecraft n'a pas pu être arrêté", true);
  }
}

// `keepStored`: the session could not be cleared because another launcher
// holds it; the page clears nothing more.
function signOutLocally(app, error, keepStored = false) {
  if (!keepStored) forgetSession(app.invoke, app.localStorage);
  clearSignedInState(app);
  app.setLauncherFlow('unauthenticated', { message: app.preAuthMessage, tone: null, error, isRunning: false });
}

// The renewed session, or null when the press ends here.
async function renewSession(app) {
  let session;
  try {
    session = await restoreAuthSession(app.invoke, app.localStorage);
  } catch (failure) {
    if (failure instanceof SessionRenewalError) {
      // Not a refusal of the credentials: the player stays signed in and
      // nothing stored is cleared; pressing again renews again.
      const { account } = app.latest();
      if (account) app.setAccount(unrenewedSession(account));
      failWith(app, SESSION_RENEWAL_FAILED, failure, "La session Microsoft n'est plus valide");
      return null;
    }
    const busy = isSessionBusy(failure, app.nativeSettings());
    signOutLocally(app, describeError(failure, "La session Microsoft n'est plus valide"), busy);
    return null;
  }
  if (!session) {
    signOutLocally(app, null);
    return null;
  }
  app.setAccount(session);
  return session;
}

async function prepare(app, session, settings) {
  try {
    await prepareLaunchEnvironment(app, session, settings);
    await evaluateLauncherState(app, session, settings);
  } catch (failure) {
    failWith(app, 'Une erreur est survenue pendant la préparation', failure, 'Impossible de préparer Java, Minecraft ou Forge');
  }
}

async function evaluateAgain(app, session, settings) {
  try {
    await evaluateLauncherState(app, session, settings);
  } catch (failure) {
    failWith(app, "Impossible de vérifier à nouveau l'état du launcher", failure, "Impossible de réévaluer l'état du launcher");
  }
}

function syncingMessage({ status, packName, packVersion }) {
  return status === 'missing'
    ? `Installation du modpack ${packName} ${packVersion}...`
    : `Mise à jour du modpack ${packName} ${packVersion}...`;
}

async function synchronise(app, modpackState) {
  app.setLauncherFlow('syncing_modpack', { message: syncingMessage(modpackState), error: null });
  try {
    const result = await app.commands.syncModpack();
    logLauncherFlow('modpack-sync', 'Modpack synchronisé', result);
    const state = result?.state ?? null;
    app.setModpackState(state);
    app.setModpackError(null);
    app.settleLauncherFlow(true, state, null, false);
  } catch (failure) {
    failWith(app, 'Une erreur est survenue pendant la mise à jour du modpack', failure, 'Impossible de synchroniser le modpack');
  }
}

// A pack published since the last evaluation must be synchronised before the
// game starts, or the server refuses the player: the state is read again
// right before each launch. True when the launch may go on; otherwise the
// flow rests on what the check found, as after an evaluation, and the button
// offers the synchronisation. A content server out of reach does not stop
// the launch: the installed pack is the best there is.
async function modpackStillReady(app) {
  const check = await checkModpackState(app, { keepWhenUnreachable: true });
  if (check.unreachable || check.state?.status === 'ready') return true;
  app.settleLauncherFlow(true, check.state, check.error, false);
  return false;
}

async function launch(app, session, settings) {
  app.setLauncherFlow('launching', { message: 'Lancement de Minecraft...', error: null });
  try {
    const result = await app.invoke('launch_main_instance', {
      request: buildLaunchPreparationRequest(session, settings),
    });
    logLauncherFlow('launch', 'Minecraft lance', result);
    app.setLauncherFlow('ready', { message: 'Minecraft est lancé', tone: 'success', error: null, isRunning: true });
  } catch (failure) {
    failWith(app, 'Une erreur est survenue pendant le lancement', failure, 'Impossible de lancer Minecraft');
    return;
  }
  if (settings.launcherWindowBehavior === 'minimize') app.minimizeWindow();
}

// The step a press takes for the held state (prepare, check again,
// synchronise the modpack, play) and the busy status it opens with.
function stepFor({ environmentReady, modpackState, modpackError }) {
  const checkingJava = ['checking_java', 'Vérification de Java...'];
  if (!environmentReady) return { opening: checkingJava, run: prepare };
  if ((modpackError !== null && modpackError !== undefined) || !modpackState) {
    return { opening: checkingJava, run: evaluateAgain };
  }
  if (modpackState.status === 'missing' || modpackState.status === 'outdated') {
    return { opening: ['syncing_modpack', syncingMessage(modpackState)], run: (app) => synchronise(app, modpackState) };
  }
  return {
    opening: ['checking_modpack', 'Vérification du modpack...'],
    run: async (app, session, settings) => {
      if (await modpackStillReady(app)) await launch(app, session, settings);
    },
  };
}

// The controller a step runs with once the press has shown its opening
// status: the step's own first status is that one, and is not set (nor
// logged) a second time.
function afterOpening(app, [status, message]) {
  let first = true;
  return {
    ...app,
    setLauncherFlow(next, options = {}) {
      const repeated = first && next === status && options.message === message;
      first = false;
      if (!repeated) app.setLauncherFlow(next, options);
    },
  };
}

// Presses whose session renewal is still under way: a second press that
// comes before the page has drawn the busy status must not start a second
// game step.
const renewing = new WeakSet();

// One press of the main button, once a busy status or a required launcher
// update has had its say: sign in when nobody is, stop a running game, retry
// a start-up that could not reach the services, or renew the session and
// take the one step the held state asks for (prepare, check again,
// synchronise the modpack, launch). The step's busy status is set before
// anything is awaited, so the button is disabled and shows it in the next
// frame however long the renewal takes.
export async function primaryAction(app) {
  const held = app.latest();
  if (!held.account) {
    await signInWithMicrosoft(app);
    return;
  }
  if (held.launcherFlow.isRunning) {
    await stopGame(app);
    return;
  }
  if (held.servicesUnreachable) {
    await retryStartUp(app);
    return;
  }

  if (renewing.has(app)) return;
  const settings = held.settings;
  const step = stepFor(held);
  const [status, message] = step.opening;
  app.setLauncherFlow(status, { message, error: null });
  // A step can end before the window draws (a server that answers at once):
  // it waits for the frame that shows its busy status, so the player always
  // sees the press taken.
  const shown = app.frameDrawn();
  renewing.add(app);
  let session;
  try {
    session = await renewSession(app);
  } finally {
    renewing.delete(app);
  }
  if (!session) return;
  await shown;
  await step.run(afterOpening(app, step.opening), session, settings);
}

// One tick of the running poll: brings the flow in line with the core's answer
// as it stands when the answer arrives. It writes the flow directly (no log
// line, the action feedback stays).
export function pollRunningState(app) {
  return app
    .invoke('is_main_instance_running', {})
    .then((running) => {
      const isRunning = running === true;
      app.setFlowState((flow) => {
        if (flow.isRunning === isRunning) return flow;
        if (isRunning) return { ...flow, isRunning: true, message: 'Minecraft est lancé', tone: 'success', error: null };
        return { ...flow, status: 'ready', isRunning: false, message: 'Tout est prêt, bon jeu !', tone: 'success', error: null };
      });
    })
    .catch((error) => console.error('Error polling running state', error));
}
