// The about block's modpack line. The modpack state describes the server's
// newest pack and how the local files compare with it; the version on disk
// is the last one the page saw complete, kept in local storage.

export const INSTALLED_MODPACK_VERSION_KEY = 'quorvane_modpack_installed_version';

export function rememberInstalledModpackVersion(state, storage = globalThis.localStorage) {
  if (state?.status !== 'ready' || !state.packVersion) return;
  try {
    storage?.setItem(INSTALLED_MODPACK_VERSION_KEY, state.packVersion);
  } catch {
    // A full or refused storage only costs the line its installed version.
  }
}

export function readInstalledModpackVersion(storage = globalThis.localStorage) {
  try {
    return storage?.getItem(INSTALLED_MODPACK_VERSION_KEY) || null;
  } catch {
    return null;
  }
}

export function modpackVersionLabel(state, installedVersion) {
  if (!state?.packVersion) return 'Modpack : non installé';
  if (state.status === 'ready') return `Modpack : ${state.packVersion}`;
  const nothingOnDisk = state.status === 'missing' && (state.missingFiles?.length ?? 0) >= (state.totalFiles ?? 0);
  const installed = nothingOnDisk ? null : installedVersion;
  if (!installed) return `Modpack : non installé (${state.packVersion} disponible)`;
  if (installed === state.packVersion) return `Modpack : ${installed} (fichiers à synchroniser)`;
  return `Modpack : ${installed} (${state.packVersion} disponible)`;
}
