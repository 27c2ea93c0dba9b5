// Where the launcher stands: the flow record, its statuses with their tones,
// busy flags and progress targets, the status texts and the main button's
// label. Plain functions over plain records; useLauncherFlow holds the state.

import { logLauncherFlow } from './log.js';
import { describeModpackDifferences } from './format.js';

export const PRE_AUTH_MESSAGE = 'Connecte-toi avec ton compte Microsoft Minecraft pour jouer à Quorvane';

const BUSY_STATUSES = new Set([
  'booting',
  'authenticating',
  'checking_java',
  'installing_java',
  'checking_minecraft',
  'installing_minecraft',
  'checking_modpack',
  'syncing_modpack',
  'resetting_instance',
  'launching',
]);

// The four steps of a preparation fill the main button in stages.
const PROGRESS_TARGETS = {
  checking_java: 18,
  installing_java: 36,
  checking_minecraft: 58,
  installing_minecraft: 78,
};

export const LAUNCHER_STATUSES = [
  'booting',
  'unauthenticated',
  'authenticating',
  'authenticated',
  'checking_java',
  'installing_java',
  'checking_minecraft',
  'installing_minecraft',
  'checking_modpack',
  'syncing_modpack',
  'modpack_missing',
  'modpack_outdated',
  'resetting_instance',
  'launching',
  'ready',
  'error',
];

export const INITIAL_FLOW = Object.freeze({
  status: 'booting',
  message: 'Préparation du launcher...',
  tone: 'loading',
  error: null,
  isRunning: false,
});

export const INITIAL_BUTTON_PROGRESS = Object.freeze({ active: false, mode: 'idle', fillPercent: 0 });

export function toneForStatus(status) {
  if (status === 'ready') return 'success';
  if (status === 'error') return 'error';
  if (status === 'unauthenticated') return null;
  return 'loading';
}

export function isBusyStatus(status) {
  return BUSY_STATUSES.has(status);
}

// { target, mode: 'staged' } or null.
export function progressTargetForStatus(status) {
  const target = PROGRESS_TARGETS[status];
  return target === undefined ? null : { target, mode: 'staged' };
}

// The fill only grows while the flow walks the staged statuses; the first
// other status hides it.
export function nextButtonProgress(previous, status) {
  const staged = progressTargetForStatus(status);
  if (staged) {
    return { active: true, mode: staged.mode, fillPercent: Math.max(previous.fillPercent, staged.target) };
  }
  if (!previous.active && previous.mode === 'idle' && previous.fillPercent === 0) return previous;
  return INITIAL_BUTTON_PROGRESS;
}

const isPresent = (value) => value !== undefined && value !== null;

// The record that setLauncherFlow writes: the message is never carried over,
// the running flag is unless named.
export function nextFlowState(previous, status, options = {}) {
  return {
    status,
    message: isPresent(options.message) ? options.message : null,
    tone: isPresent(options.tone) ? options.tone : toneForStatus(status),
    error: isPresent(options.error) ? options.error : null,
    isRunning: options.isRunning !== undefined ? options.isRunning : previous.isRunning,
  };
}

export function authenticatedMessage(modpackState, modpackError) {
  if (isPresent(modpackError)) {
    return `Connexion réussie ! Il reste juste à préparer Java, Minecraft et Forge. Impossible de vérifier le modpack pour l'instant : ${modpackError}`;
  }
  if (!modpackState) return 'Connexion réussie ! Il reste juste à préparer Java, Minecraft et Forge';
  switch (modpackState.status) {
    case 'missing':
      return "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack";
    case 'outdated':
      return 'Connexion réussie ! Java, Minecraft et Forge seront préparés avant de mettre à jour le modpack';
    default:
      return `Connexion réussie ! Il reste juste à préparer Java, Minecraft et Forge. Le modpack ${modpackState.packVersion} est déjà à jour`;
  }
}

export function readyMessage(isRunning) {
  return isRunning ? 'Minecraft est lancé' : 'Tout est prêt, bon jeu !';
}

// The resting status after an evaluation, a stop, a synchronisation or a
// reset: [status, options] for setLauncherFlow.
export function settledFlow(environmentReady, modpackState, modpackError, isRunning) {
  if (!environmentReady) {
    return [
      'authenticated',
      { message: authenticatedMessage(modpackState, modpackError), tone: 'loading', error: null, isRunning },
    ];
  }
  if (isPresent(modpackError)) {
    return [
      'error',
      { message: "Impossible de vérifier le modpack pour l'instant", tone: 'error', error: modpackError, isRunning },
    ];
  }
  if (!modpackState) {
    return [
      'error',
      {
        message: "Impossible de lire l'état du modpack",
        tone: 'error',
        error: "Le launcher n'a pas réussi à lire les informations du modpack.",
        isRunning,
      },
    ];
  }
  const { packName, packVersion } = modpackState;
  switch (modpackState.status) {
    case 'missing': {
      const missing = Array.isArray(modpackState.missingFiles) ? modpackState.missingFiles.length : 0;
      return [
        'modpack_missing',
        {
          message: `Le modpack ${packName} ${packVersion} doit être installé (${missing}/${modpackState.totalFiles} fichiers manquants)`,
          tone: 'loading',
          error: null,
          isRunning,
        },
      ];
    }
    case 'outdated':
      return [
        'modpack_outdated',
        {
          message: `Le modpack ${packName} ${packVersion} doit être mis à jour (${describeModpackDifferences(modpackState)})`,
          tone: 'loading',
          error: null,
          isRunning,
        },
      ];
    default:
      return ['ready', { message: readyMessage(false), tone: 'success', error: null, isRunning }];
  }
}

const BUSY_LABELS = {
  checking_java: 'Vérification de Java...',
  installing_java: 'Installation de Java...',
  checking_minecraft: 'Vérification de Minecraft...',
  installing_minecraft: 'Préparation de Minecraft...',
  checking_modpack: 'Vérification du modpack...',
  syncing_modpack: 'Synchronisation du modpack...',
  resetting_instance: 'Réinitialisation...',
  launching: 'Lancement...',
};

// The label that the resting main button shows: the one step a press does.
export function restingActionLabel(environmentReady, modpackState, modpackError) {
  if (!environmentReady) return 'Préparer le launcher';
  if (isPresent(modpackError) || !modpackState) return 'Réessayer';
  if (modpackState.status === 'missing') return 'Installer le modpack';
  if (modpackState.status === 'outdated') return 'Mettre à jour';
  return 'Jouer';
}

// `servicesUnreachable`: signed in, but the start-up could not reach the
// services; a press retries it.
export function getPrimaryActionLabel(flow, account, environmentReady, modpackState, modpackError, servicesUnreachable = false) {
  if (!account) {
    if (flow.status === 'booting') return 'Vérification...';
    if (flow.status === 'authenticating') return 'Connexion...';
    return 'Connexion à Microsoft';
  }
  if (flow.isRunning) return 'Arrêter le jeu';
  if (BUSY_LABELS[flow.status]) return BUSY_LABELS[flow.status];
  if (servicesUnreachable) return 'Réessayer';
  return restingActionLabel(environmentReady, modpackState, modpackError);
}

// The flags the main screen is drawn with, derived at every render.
export function deriveFlowFlags({
  flow,
  buttonProgress,
  isInstallingUpdate,
  gateOn,
  account,
  environmentReady,
  modpackState,
  modpackError,
}) {
  const statusBusy = isBusyStatus(flow.status);
  const isBusy = statusBusy || Boolean(isInstallingUpdate);
  return {
    isBusy,
    showStaticBusyButton: isBusy && !buttonProgress.active,
    canShowReadyActions:
      !gateOn &&
      Boolean(account) &&
      !statusBusy &&
      !flow.isRunning &&
      Boolean(environmentReady) &&
      modpackState?.status === 'ready' &&
      !isPresent(modpackError) &&
      restingActionLabel(environmentReady, modpackState, modpackError) === 'Jouer',
  };
}

// Writes the status event of setLauncherFlow to the console.
export function logFlowChange(status, message) {
  logLauncherFlow(status, message ?? '');
}
