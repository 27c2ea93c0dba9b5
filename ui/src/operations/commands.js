// The page's wrappers around the core commands whose failures need a French
// sentence of their own: each awaits one command and fails with an Error whose
// message the player can read. `invoke` is the bridge's (injected for tests).

import { describeError, plainErrorText } from '../state/errors.js';

function wrap(invoke, command, helper, fallback) {
  return async (args) => {
    try {
      return await invoke(command, args ?? {});
    } catch (error) {
      // The core's own error stays as the cause, for callers that must tell
      // one failure from another.
      throw new Error(helper(error, fallback), { cause: error });
    }
  };
}

export function createLauncherCommands(invoke) {
  const loadLauncherStorage = wrap(
    invoke,
    'initialize_launcher_storage',
    plainErrorText,
    "Impossible d'initialiser le stockage local du launcher.",
  );
  const ensureMainInstance = wrap(
    invoke,
    'ensure_main_instance',
    plainErrorText,
    "Impossible de créer ou récupérer l'instance principale.",
  );
  const loadMainInstanceConfig = wrap(
    invoke,
    'get_main_instance_config',
    plainErrorText,
    "Impossible de lire la configuration de l'instance principale.",
  );
  const loadModpackState = wrap(
    invoke,
    'check_main_instance_modpack_state',
    describeError,
    "Impossible de vérifier l'état du modpack pour l'instant.",
  );
  const syncModpack = wrap(invoke, 'sync_main_instance_modpack', describeError, 'Impossible de mettre à jour le modpack.');
  const importUserModsCommand = wrap(
    invoke,
    'import_main_instance_user_mods',
    describeError,
    "Impossible d'importer les mods sélectionnés.",
  );
  const importResourcePackCommand = wrap(
    invoke,
    'add_custom_resource_pack',
    describeError,
    "Impossible d'importer le resource pack sélectionné.",
  );
  return {
    loadLauncherStorage: () => loadLauncherStorage(),
    ensureMainInstance: () => ensureMainInstance(),
    loadMainInstanceConfig: () => loadMainInstanceConfig(),
    loadModpackState: () => loadModpackState(),
    syncModpack: () => syncModpack(),
    importUserMods: (sourcePaths) => importUserModsCommand({ sourcePaths }),
    importResourcePack: (sourcePath) => importResourcePackCommand({ sourcePath }),
  };
}
