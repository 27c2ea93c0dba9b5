// The ready actions under the main button: the reset of the main instance with
// its keep options, personal mods and resource packs through the native file
// dialog, and the game folder in the file manager.

import { describeError } from '../state/errors.js';
import { formatCount } from '../state/format.js';
import { logLauncherFlow } from '../state/log.js';

export const defaultResetOptions = Object.freeze({
  keepMinecraftSettings: true,
  keepWorlds: true,
  keepResourcePacks: true,
  keepShaderPacks: true,
  keepUserMods: true,
  keepScreenshots: true,
});

export const resetKeepOptions = [
  { key: 'keepMinecraftSettings', label: 'Garder mes paramètres Minecraft' },
  { key: 'keepWorlds', label: 'Garder mes mondes' },
  { key: 'keepResourcePacks', label: 'Garder mes resource packs' },
  { key: 'keepShaderPacks', label: 'Garder mes shader packs' },
  { key: 'keepUserMods', label: 'Garder mes mods ajoutés à la main' },
  { key: 'keepScreenshots', label: "Garder mes captures d'écran" },
];

const MOD_FILTERS = [{ name: 'Mods Minecraft', extensions: ['jar'] }];
const RESOURCE_PACK_FILTERS = [{ name: 'Resource packs Minecraft', extensions: ['zip'] }];

const readyToAct = (held) => Boolean(held.canShowReadyActions && held.account);

// Every opening starts with all six options ticked.
export function openResetConfirm(app) {
  if (!readyToAct(app.latest())) return;
  app.setResetOptions({ ...defaultResetOptions });
  app.setIsResetConfirmOpen(true);
}

export async function confirmMainInstanceReset(app) {
  const held = app.latest();
  if (!readyToAct(held)) return;
  app.setIsResetConfirmOpen(false);
  app.setLauncherFlow('resetting_instance', { message: "Réinitialisation de l'instance...", error: null });
  const options = Object.fromEntries(resetKeepOptions.map(({ key }) => [key, held.resetOptions?.[key] !== false]));
  try {
    const report = await app.invoke('reset_main_instance', { options });
    logLauncherFlow('instance-reset', 'Instance reinitialisee', report);
    // The core has installed and synchronised again before answering.
    const state = report?.modpack?.state ?? null;
    app.setModpackState(state);
    app.setModpackError(null);
    app.settleLauncherFlow(true, state, null, false);
  } catch (failure) {
    app.setLauncherFlow('error', {
      message: 'Une erreur est survenue pendant la réinitialisation',
      tone: 'error',
      error: describeError(failure, "Impossible de réinitialiser l'instance"),
      isRunning: false,
    });
  }
}

export async function addUserMods(app) {
  if (!app.latest().canShowReadyActions) return;
  app.setIsContentMenuOpen(false);
  try {
    const answer = await app.openFileDialog({ multiple: false, filters: MOD_FILTERS });
    if (answer === null || answer === undefined) return;
    const paths = Array.isArray(answer) ? answer : [answer];
    if (paths.length === 0) return;
    const result = await app.commands.importUserMods(paths);
    app.setUserModsFeedback({
      tone: 'success',
      message: formatCount(result?.importedCount ?? 0, 'mod importé', 'mods importés'),
    });
  } catch (failure) {
    app.setUserModsFeedback({ tone: 'error', message: describeError(failure, "Impossible d'importer les mods sélectionnés") });
  }
}

export async function addResourcePack(app) {
  if (!app.latest().canShowReadyActions) return;
  app.setIsContentMenuOpen(false);
  try {
    const answer = await app.openFileDialog({ multiple: false, filters: RESOURCE_PACK_FILTERS });
    if (answer === null || answer === undefined || Array.isArray(answer)) return;
    const result = await app.commands.importResourcePack(answer);
    app.setUserModsFeedback({
      tone: 'success',
      message: formatCount(result?.importedCount ?? 0, 'resource pack importé', 'resource packs importés'),
    });
  } catch (failure) {
    app.setUserModsFeedback({
      tone: 'error',
      message: describeError(failure, "Impossible d'importer le resource pack sélectionné"),
    });
  }
}

export async function openGameFolder(app) {
  try {
    const storage = await app.commands.loadLauncherStorage();
    app.setMainInstanceConfig(storage.mainInstance);
    await app.openPath(storage.mainInstance.gamePath);
    app.setIsContentMenuOpen(false);
  } catch (failure) {
    app.setUserModsFeedback({ tone: 'error', message: describeError(failure, "Impossible d'ouvrir le dossier du jeu") });
  }
}
