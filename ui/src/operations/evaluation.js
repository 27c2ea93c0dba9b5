// Is the player's computer ready to play? The evaluation reads the Java
// runtime, the main instance, the launch readiness and the modpack; the
// preparation installs what is missing. Both order the core's commands and
// keep what they learn in the page state (through `app`).

import { describeError, isContentServerUnreachable } from '../state/errors.js';
import { logLauncherFlow } from '../state/log.js';

const NOT_READY_FALLBACK = "La configuration de lancement locale n'est pas encore prête.";
const PREPARATION_INCOMPLETE = "La préparation du launcher n'est pas complète.";
const NO_FORGE_VERSION = "La configuration de l'instance principale ne contient pas de version Forge exploitable.";
const JAVA_NOT_VALIDATED = "Java n'a pas pu être validé après l'installation.";

// The request of the readiness check and of the launch. The access token is
// never sent: the core takes it from the stored session.
export function buildLaunchPreparationRequest(session, settings) {
  return {
    authPlayerName: session.username,
    authUuid: session.uuid,
    userType: 'msa',
    clientId: 'launcher',
    xuid: '',
    launcherName: 'Quorvane',
    launcherVersion: '1.0.0',
    userProperties: '{}',
    resolutionWidth: 854,
    resolutionHeight: 480,
    maxMemoryMb: settings.maxMemoryMb,
    showLaunchConsole: settings.showLaunchConsole,
    features: {},
    extraPlaceholders: {},
  };
}

export function requireForgeVersion(config) {
  const version = typeof config?.forgeVersion === 'string' ? config.forgeVersion.trim() : '';
  if (!version) throw new Error(NO_FORGE_VERSION);
  return version;
}

// { ready, reason }: whether the core would accept a launch now, and its
// refusal as text. A refusal is an ordinary outcome, logged only.
export async function readLaunchReadiness(app, session, settings) {
  try {
    await app.invoke('validate_main_instance_launch_readiness', {
      request: buildLaunchPreparationRequest(session, settings),
    });
    return { ready: true, reason: null };
  } catch (failure) {
    const reason = describeError(failure, NOT_READY_FALLBACK);
    logLauncherFlow('launch-validation', reason);
    return { ready: false, reason };
  }
}

export async function checkLaunchReadiness(app, session, settings) {
  return (await readLaunchReadiness(app, session, settings)).ready;
}

// { state, error, unreachable }, exactly one of state and error set; never
// fails. With `keepWhenUnreachable`, a content server out of reach leaves the
// held state as it was and gives { unreachable: true }.
export async function checkModpackState(app, { keepWhenUnreachable = false } = {}) {
  app.setLauncherFlow('checking_modpack', { message: 'Vérification du modpack...', error: null });
  try {
    const state = await app.commands.loadModpackState();
    app.setModpackState(state);
    app.setModpackError(null);
    logLauncherFlow('modpack-state', 'Etat du modpack charge', state);
    return { state, error: null, unreachable: false };
  } catch (failure) {
    const error = describeError(failure, "Impossible de vérifier l'état du modpack pour l'instant.");
    if (keepWhenUnreachable && isContentServerUnreachable(failure?.cause)) {
      logLauncherFlow('modpack-state', error);
      return { state: null, error, unreachable: true };
    }
    app.setModpackState(null);
    app.setModpackError(error);
    logLauncherFlow('modpack-state', error);
    return { state: null, error, unreachable: false };
  }
}

// { environmentReady, isRunning }; fails when the Java state or the
// configuration cannot be read.
export async function evaluateEnvironment(app, session, settings) {
  app.setLauncherFlow('checking_java', { message: 'Vérification de Java...', error: null });
  const [javaRuntimeState, config, running] = await Promise.all([
    app.invoke('get_launcher_java_runtime_state', {}),
    app.commands.loadMainInstanceConfig(),
    app.invoke('is_main_instance_running', {}).catch(() => false),
  ]);
  const isRunning = running === true;
  app.setJavaRuntimeState(javaRuntimeState);
  app.setMainInstanceConfig(config);
  logLauncherFlow('java-runtime-state', 'État du runtime Java local chargé', javaRuntimeState);
  logLauncherFlow('main-instance-config', 'Configuration principale chargée', config);
  if (!javaRuntimeState?.installed) return { environmentReady: false, isRunning };

  app.setLauncherFlow('checking_minecraft', {
    message: 'Vérification de Minecraft et Forge...',
    error: null,
    isRunning,
  });
  return { environmentReady: await checkLaunchReadiness(app, session, settings), isRunning };
}

export async function evaluateLauncherState(app, session, settings) {
  const { environmentReady, isRunning } = await evaluateEnvironment(app, session, settings);
  const modpack = await checkModpackState(app);
  app.settleLauncherFlow(environmentReady, modpack.state, modpack.error, isRunning);
  return { environmentReady, isRunning, modpackState: modpack.state, modpackError: modpack.error };
}

async function installJavaRuntime(app) {
  app.setLauncherFlow('installing_java', { message: 'Installation de Java...', error: null });
  const installed = await app.invoke('install_launcher_java_runtime', {});
  logLauncherFlow('java-runtime-install', 'Runtime Java local installe', installed);
  const state = await app.invoke('get_launcher_java_runtime_state', {});
  app.setJavaRuntimeState(state);
  logLauncherFlow('java-runtime-state', 'État du runtime Java après installation', state);
  if (!state?.installed || !state?.javaExecutablePath) {
    throw new Error(typeof state?.details === 'string' && state.details ? state.details : JAVA_NOT_VALIDATED);
  }
}

async function loadConfig(app) {
  const config = await app.commands.loadMainInstanceConfig();
  app.setMainInstanceConfig(config);
  return config;
}

// Installs what is missing until the core accepts a launch. Never settles the
// flow: the caller evaluates again. Fails with the first failure.
export async function prepareLaunchEnvironment(app, session, settings) {
  app.setLauncherFlow('checking_java', { message: 'Vérification de Java...', error: null });
  const runtime = await app.invoke('get_launcher_java_runtime_state', {});
  app.setJavaRuntimeState(runtime);
  logLauncherFlow('java-runtime-state', 'État du runtime Java relu avant préparation', runtime);
  if (!runtime?.installed) await installJavaRuntime(app);

  app.setLauncherFlow('checking_minecraft', { message: 'Vérification de Minecraft...', error: null });
  if (await checkLaunchReadiness(app, session, settings)) {
    app.setEnvironmentReady(true);
    return;
  }

  const config = await loadConfig(app);
  const forgeVersion = requireForgeVersion(config);

  app.setLauncherFlow('installing_minecraft', {
    message: `Préparation de Minecraft ${config.minecraftVersion}...`,
    error: null,
  });
  const vanilla = await app.invoke('install_main_instance_vanilla_dependencies', {});
  logLauncherFlow('vanilla-install', 'Dependances vanilla preparees', vanilla);

  app.setLauncherFlow('installing_minecraft', { message: `Installation de Forge ${forgeVersion}...`, error: null });
  const forge = await app.invoke('install_main_instance_forge', { forgeVersion });
  logLauncherFlow('forge-install', 'Forge installe', forge);

  await loadConfig(app);

  app.setLauncherFlow('checking_minecraft', {
    message: 'Dernière vérification avant le lancement...',
    error: null,
  });
  const last = await readLaunchReadiness(app, session, settings);
  // The player sees what still stops the launch, not only that something does.
  if (!last.ready) throw new Error(`${PREPARATION_INCOMPLETE} ${last.reason}`);
  app.setEnvironmentReady(true);
}
