// A scripted launcher core for page tests: answers every command the page
// sends the way the real core would for one player's machine, from a small
// state the test sets and reads (session, runtime, game files, modpack, game
// process). Self-contained (no imports): the browser tests inject its source.
//
// Options beside the state: `failures` (command → error value, thrown while it
// is set), `hold` (commands left pending until the test answers them through
// `pending[command]`), `delayMs` (every answer comes that much later),
// `forgeInstallLeavesNothing` (the Forge install answers but installs nothing).

export function createScriptedCore(options = {}) {
  const core = {
    session: null,
    renewedSession: null,
    signedInSession: { username: 'Alexandrine', uuid: '7d3f2a1c9b8e4f60a5d2c3b4e5f60718', isActive: true },
    importedSession: null,
    oauthCode: 'M.C507_BAY.2.U.7f1c2d3e-test-code',
    discordRichPresenceEnabled: true,
    runtimeInstalled: false,
    vanillaInstalled: false,
    forgeInstalled: false,
    forgeVersion: '47.4.0',
    modpack: 'missing',
    running: false,
    gamePath: '/home/joueur/.local/share/Launcher Quorvane/instances/main/game',
    failures: {},
    hold: [],
    pending: {},
    delayMs: 0,
    ...options,
  };

  const pack = { packName: 'Quorvane', packVersion: '2.4.0', channel: 'stable', minecraftVersion: '1.20.1' };
  const modFiles = ['mods/create-0.5.1.jar', 'mods/jei-15.2.0.jar', 'mods/quorvane-core-2.4.0.jar'];
  const modpackState = () => ({
    status: core.modpack,
    ...pack,
    forgeVersion: core.forgeVersion,
    manifestUrl: 'https://contenu.quorvane.invalid/quorvane/manifests/stable.json',
    modsDir: `${core.gamePath}/mods`,
    totalFiles: modFiles.length,
    missingFiles: core.modpack === 'missing' ? modFiles.slice(0, 2) : [],
    outdatedFiles: core.modpack === 'outdated' ? modFiles.slice(2) : [],
    extraFiles: core.modpack === 'outdated' ? ['mods/old-lib.jar', 'mods/old-ui.jar'] : [],
  });
  const instance = () => ({
    id: 'main',
    name: 'Quorvane',
    minecraftVersion: '1.20.1',
    loader: 'forge',
    forgeVersion: core.forgeVersion,
    gamePath: core.gamePath,
    forgeInstallation: core.forgeInstalled ? { forgeVersion: core.forgeVersion, versionId: '1.20.1-forge-47.4.0' } : null,
  });
  const gameError = (code, message, details) => (details ? { code, message, details } : { code, message });
  const javaPath = '/home/joueur/.local/share/Launcher Quorvane/runtime/temurin-17-linux-x64/bin/java';

  const answers = {
    initialize_launcher_storage: () => ({
      config: { schemaVersion: 1, discordRichPresenceEnabled: core.discordRichPresenceEnabled },
      mainInstance: instance(),
    }),
    ensure_main_instance: () => instance(),
    get_main_instance_config: () => instance(),
    get_auth_session: () => core.session,
    refresh_auth_session: () => {
      if (!core.session) throw 'Aucune session auth enregistrée.';
      if (core.renewedSession) core.session = core.renewedSession;
      return core.session;
    },
    clear_auth_session: () => {
      core.session = null;
      return null;
    },
    import_legacy_auth_session: () => {
      core.session = core.importedSession;
      return core.importedSession;
    },
    start_microsoft_oauth: () => core.oauthCode,
    complete_auth_login: () => {
      core.session = core.signedInSession;
      return core.signedInSession;
    },
    get_launcher_java_runtime_state: () =>
      core.runtimeInstalled
        ? { installed: true, javaExecutablePath: javaPath, version: '17.0.15+6', details: null }
        : { installed: false, javaExecutablePath: null, version: null, details: 'Aucun runtime Java local valide.' },
    install_launcher_java_runtime: () => {
      core.runtimeInstalled = true;
      return { javaExecutablePath: javaPath, version: '17.0.15+6', reused: false };
    },
    validate_main_instance_launch_readiness: () => {
      if (!core.runtimeInstalled) throw gameError('javaRuntimeMissing', 'Le runtime Java du launcher est introuvable.');
      if (!core.vanillaInstalled) throw gameError('versionJsonMissing', 'Le fichier de version 1.20.1 est introuvable.');
      if (!core.forgeInstalled) throw gameError('forgeNotInstalled', "Forge n'est pas installe pour l'instance principale.");
      return null;
    },
    install_main_instance_vanilla_dependencies: () => {
      core.vanillaInstalled = true;
      return { versionId: '1.20.1', librariesDownloaded: 41, assetsDownloaded: 3902 };
    },
    install_main_instance_forge: () => {
      if (!core.runtimeInstalled) throw gameError('javaRuntimeMissing', 'Le runtime Java du launcher est introuvable.');
      if (!core.forgeInstallLeavesNothing) core.forgeInstalled = true;
      return { forgeVersion: core.forgeVersion, versionId: '1.20.1-forge-47.4.0' };
    },
    check_main_instance_modpack_state: () => modpackState(),
    sync_main_instance_modpack: () => {
      const before = modpackState();
      core.modpack = 'ready';
      return {
        ...pack,
        modsDir: before.modsDir,
        totalFiles: before.totalFiles,
        downloadedFiles: before.missingFiles.length + before.outdatedFiles.length,
        reusedFiles: before.totalFiles - before.missingFiles.length - before.outdatedFiles.length,
        deletedFiles: before.extraFiles.length,
        state: modpackState(),
      };
    },
    launch_main_instance: () => {
      if (core.running) {
        throw gameError('mainInstanceAlreadyRunning', "L'instance principale est deja en cours d'execution.");
      }
      core.running = true;
      return {
        pid: 41235,
        command: ['<redacted>'],
        workingDirectory: core.gamePath,
        javaExecutablePath: javaPath,
        versionId: '1.20.1-forge-47.4.0',
      };
    },
    is_main_instance_running: () => core.running,
    stop_main_instance: () => {
      core.running = false;
      return null;
    },
    reset_main_instance: () => {
      core.modpack = 'ready';
      return {
        gameDir: core.gamePath,
        preservedEntries: ['saves', 'options.txt'],
        deletedEntries: ['logs', 'crash-reports'],
        modpack: { ...pack, totalFiles: 3, downloadedFiles: 3, reusedFiles: 0, deletedFiles: 0, state: modpackState() },
      };
    },
    import_main_instance_user_mods: ({ sourcePaths }) => ({
      importedCount: sourcePaths.length,
      userModsDir: `${core.gamePath}/user-mods`,
    }),
    add_custom_resource_pack: () => ({ importedCount: 1, resourcePacksDir: `${core.gamePath}/resourcepacks` }),
    set_discord_activity: () => null,
    complete_discord_preparation: () => null,
    set_discord_presence_enabled: () => null,
  };

  const later = (value) =>
    core.delayMs > 0 ? new Promise((resolve) => setTimeout(() => resolve(value), core.delayMs)) : value;

  const handlers = {};
  for (const [cmd, answer] of Object.entries(answers)) {
    handlers[cmd] = (args) => {
      if (core.hold.includes(cmd)) {
        return new Promise((resolve, reject) => {
          const answerNow = () => {
            try {
              resolve(answer(args));
            } catch (error) {
              reject(error);
            }
          };
          core.pending[cmd] = { args, resolve, reject, answer: answerNow };
        });
      }
      if (Object.prototype.hasOwnProperty.call(core.failures, cmd)) {
        const error = core.failures[cmd];
        return Promise.resolve(later(null)).then(() => Promise.reject(error));
      }
      return Promise.resolve(later(null)).then(() => answer(args));
    };
  }
  return { core, handlers };
}
