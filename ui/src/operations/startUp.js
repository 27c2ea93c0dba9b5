// The page's start-up: storage, the main instance, the player's session, then
// the evaluation. Runs once per page load (useLauncherFlow guards it); once the
// app is gone every later step stops without touching anything.

import { describeError } from '../state/errors.js';
import { logLauncherFlow } from '../state/log.js';
import { evaluateLauncherState } from './evaluation.js';
import {
  SessionRenewalError,
  isSessionBusy,
  removeLegacyAccount,
  restoreAuthSession,
  unrenewedSession,
} from './session.js';

export const SESSION_RENEWAL_FAILED = "La session Microsoft n'a pas pu être renouvelée";

export const SERVICES_UNREACHABLE = 'Impossible de joindre les services Microsoft';

export async function startUp(app) {
  const cancelled = () => app.isUnmounted();
  app.setLauncherFlow('booting', { message: 'Préparation du launcher...', error: null, isRunning: false });
  try {
    const storage = await app.commands.loadLauncherStorage();
    logLauncherFlow('launcher-storage', 'Stockage local initialise', storage);
    if (cancelled()) return;
    // The core's stored presence flag wins over the page's.
    const current = app.latest().settings;
    const stored = storage?.config?.discordRichPresenceEnabled;
    app.updateLauncherSettings({
      ...current,
      discordRichPresenceEnabled: typeof stored === 'boolean' ? stored : current.discordRichPresenceEnabled,
    });

    const config = await app.commands.ensureMainInstance();
    logLauncherFlow('launcher-storage', 'Instance principale assuree', config);
    if (cancelled()) return;
    app.setMainInstanceConfig(config);

    await restoreAndEvaluate(app);
  } catch (failure) {
    if (!cancelled()) startUpFailed(app, failure);
  }
}

// The main button's press after a start whose session renewal could not reach
// the services: the start-up's renewal and evaluation again, nothing more.
export async function retryStartUp(app) {
  app.setLauncherFlow('booting', { message: 'Préparation du launcher...', error: null, isRunning: false });
  try {
    await restoreAndEvaluate(app);
  } catch (failure) {
    if (!app.isUnmounted()) startUpFailed(app, failure);
  }
}

async function restoreAndEvaluate(app) {
  const cancelled = () => app.isUnmounted();
  let session;
  try {
    session = await restoreAuthSession(app.invoke, app.localStorage);
  } catch (failure) {
    if (cancelled()) return;
    restoreFailed(app, failure);
    return;
  }
  if (cancelled()) return;
  app.setServicesUnreachable(false);
  if (!session) {
    app.setAccount(null);
    app.setModpackState(null);
    app.setModpackError(null);
    app.setEnvironmentReady(false);
    app.setLauncherFlow('unauthenticated', { message: app.preAuthMessage, tone: null, error: null, isRunning: false });
    return;
  }

  app.setAccount(session);
  await evaluateLauncherState(app, session, app.latest().settings);
}

function startUpFailed(app, failure) {
  app.setLauncherFlow('error', {
    message: "Le launcher n'a pas pu démarrer correctement",
    tone: 'error',
    error: describeError(failure, "Impossible d'initialiser le launcher"),
    isRunning: false,
  });
}

function restoreFailed(app, failure) {
  const error = describeError(failure, "La session Microsoft enregistrée n'est plus valide");
  // Another launcher holds the session for now: nothing was refused, nothing is cleared.
  const busy = isSessionBusy(failure instanceof SessionRenewalError ? failure.failure : failure, app.nativeSettings());
  app.setJavaRuntimeState(null);
  app.setModpackState(null);
  app.setModpackError(null);
  app.setEnvironmentReady(false);
  if (failure instanceof SessionRenewalError && failure.storedSession) {
    // The renewal failed without the credentials being refused (no network,
    // a service down): the player stays signed in with the stored session.
    // Nothing could be evaluated, so the main button retries the start-up
    // rather than offering to prepare what may well be installed already.
    app.setAccount(unrenewedSession(failure.storedSession));
    app.setServicesUnreachable(true);
    app.setLauncherFlow('error', {
      message: SESSION_RENEWAL_FAILED,
      tone: 'error',
      error: busy ? error : `${SERVICES_UNREACHABLE} : ${error}`,
      isRunning: false,
    });
    return;
  }
  app.setServicesUnreachable(false);
  if (!(failure instanceof SessionRenewalError) && !busy) removeLegacyAccount(app.localStorage);
  app.setAccount(null);
  app.setLauncherFlow('unauthenticated', { message: app.preAuthMessage, tone: null, error, isRunning: false });
}
