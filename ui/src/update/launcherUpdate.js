// The launcher's self-update as the page sees it: a check that may find a
// release, its download with progress, the French texts of updater failures,
// and what a required release does to the main screen (the gate).

import { joinErrorFields } from '../state/errors.js';

export const UPDATE_CHECK_TIMEOUT_MS = 5000;
export const UPDATE_INSTALL_TIMEOUT_MS = 120000;

export const UPDATE_GATE_MESSAGE = 'Une mise à jour du launcher est nécessaire avant de jouer';
export const UPDATE_WARNING_MESSAGE = 'Impossible de vérifier les mises à jour. Tu peux continuer';

// `updater` is the bridge's ({ check, downloadAndInstall }).
export async function checkLauncherUpdate(updater, timeout) {
  const update = await updater.check({ timeout });
  if (!update) return null;
  return {
    update,
    currentVersion: update.currentVersion,
    version: update.version,
    date: update.date,
    notes: update.body,
  };
}

// Follows the download's events; after each one the callback gets
// { downloadedBytes, totalBytes, percent } (percent null while the total is unknown).
export function createDownloadProgress(onProgress) {
  let downloadedBytes = 0;
  let totalBytes = null;
  return (event) => {
    if (event?.event === 'Started') {
      downloadedBytes = 0;
      const length = event.data?.contentLength;
      totalBytes = typeof length === 'number' ? length : null;
    } else if (event?.event === 'Progress') {
      downloadedBytes += Number(event.data?.chunkLength) || 0;
    }
    const percent =
      totalBytes !== null && totalBytes > 0 ? Math.min(100, Math.round((downloadedBytes / totalBytes) * 100)) : null;
    onProgress({ downloadedBytes, totalBytes, percent });
  };
}

export function downloadAndInstallUpdate(updater, update, onProgress, timeout) {
  return updater.downloadAndInstall(update, createDownloadProgress(onProgress), { timeout });
}

export function describeUpdaterError(error, fallback) {
  const text = joinErrorFields(error);
  const lower = text.toLowerCase();
  const has = (...words) => words.some((word) => lower.includes(word));
  if (has('signature', 'invalid updater signature', 'could not verify')) {
    return 'Signature de mise à jour invalide. Installation bloquée.';
  }
  if (has('json', 'parse')) return 'Les informations de mise à jour sont invalides.';
  if (has('network', 'dns', 'offline', 'connection', 'timed out', 'request')) {
    return 'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.';
  }
  if (has('public key', 'pubkey')) {
    return "La clé publique de l'updater n'est pas configurée. Remplace la clé provisoire par la clé publique de signature des versions (QUORVANE_UPDATER_PUBKEY) dans la configuration de build du launcher.";
  }
  return text !== '' ? text : fallback;
}

export function downloadFeedbackMessage(percent) {
  return percent === null || percent === undefined
    ? 'Téléchargement de la mise à jour...'
    : `Téléchargement de la mise à jour... ${percent}%`;
}

export function isUpdateGateOn(status, isInstalling) {
  return status === 'required' || status === 'installing' || Boolean(isInstalling);
}

// The main button's label with the gate's overrides.
export function gatedPrimaryActionLabel(status, isInstalling, label) {
  if (isInstalling || status === 'installing') return 'Installation...';
  if (status === 'required') return 'Mettre à jour le launcher';
  return label;
}

// The flow as the main screen shows it; the stored flow is never changed.
// `installFailure` is the text of the last installation's failure: the
// player pressed the main button for it, so the answer shows there too.
export function displayedFlow(flow, status, isInstalling, installFailure = null) {
  if (isUpdateGateOn(status, isInstalling)) {
    const installing = status === 'installing' || Boolean(isInstalling);
    if (!installing && installFailure) return { ...flow, message: null, error: installFailure, tone: 'error' };
    return { ...flow, message: UPDATE_GATE_MESSAGE, error: null, tone: installing ? 'loading' : 'error' };
  }
  if (status === 'warning' && !flow.error) return { ...flow, message: UPDATE_WARNING_MESSAGE, tone: 'loading' };
  return flow;
}
