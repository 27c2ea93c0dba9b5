import { describe, expect, it } from 'vitest';
import { PRE_AUTH_MESSAGE, getPrimaryActionLabel } from '../state/launcherFlow.js';
import { LEGACY_ACCOUNT_KEY } from './session.js';
import { primaryAction } from './play.js';
import { startUp } from './startUp.js';
import { NATIVE_SETTINGS, createFakeApp } from './testing/fakeApp.js';

const STORED = { username: 'Alexandrine', uuid: 'u-1', isActive: true };
const REFUSED = 'Le jeton Microsoft a été refusé. [{"error":"invalid_grant","status":400}]';
const NETWORK = 'Échec réseau pendant le rafraîchissement Microsoft: Could not resolve host';
const INSTALLED = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true, modpack: 'ready' };
const PRESENCE = new Set(['set_discord_activity', 'complete_discord_preparation']);
const [RENEWAL_BUSY, FILE_BUSY] = NATIVE_SETTINGS.sessionBusyTexts;

async function run(core, local = {}) {
  const fake = createFakeApp({ core, local });
  await startUp(fake.app);
  await new Promise((resolve) => setTimeout(resolve));
  return fake;
}

describe('startUp', () => {
  // [case, core, local storage, commands after ensure_main_instance, final flow, account]
  const table = [
    ['no session and no record', {}, {}, ['get_auth_session'], ['unauthenticated', PRE_AUTH_MESSAGE, null], null],
    [
      'a stored session',
      { session: STORED, ...INSTALLED },
      {},
      [
        'get_auth_session',
        'refresh_auth_session',
        'get_launcher_java_runtime_state',
        'get_main_instance_config',
        'is_main_instance_running',
        'validate_main_instance_launch_readiness',
        'check_main_instance_modpack_state',
      ],
      ['ready', 'Tout est prêt, bon jeu !', null],
      STORED,
    ],
    [
      'a refresh refused by the service',
      { session: STORED, failures: { refresh_auth_session: REFUSED } },
      { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' },
      ['get_auth_session', 'refresh_auth_session', 'clear_auth_session'],
      ['unauthenticated', PRE_AUTH_MESSAGE, null],
      null,
    ],
    [
      'a refresh failing on the network',
      { session: STORED, failures: { refresh_auth_session: NETWORK } },
      { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' },
      ['get_auth_session', 'refresh_auth_session'],
      ['error', "La session Microsoft n'a pas pu être renouvelée", `Impossible de joindre les services Microsoft : ${NETWORK}`],
      { ...STORED, isActive: false },
    ],
    [
      'an older record',
      { importedSession: STORED },
      { [LEGACY_ACCOUNT_KEY]: '{"username":"Alexandrine","uuid":"u-1","minecraftAccessToken":"m","refreshToken":"r"}' },
      [
        'get_auth_session',
        'import_legacy_auth_session',
        'get_launcher_java_runtime_state',
        'get_main_instance_config',
        'is_main_instance_running',
        'check_main_instance_modpack_state',
      ],
      ['authenticated', "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack", null],
      STORED,
    ],
    [
      'get_auth_session failing',
      { failures: { get_auth_session: 'Impossible de résoudre les dossiers du launcher.' } },
      { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' },
      ['get_auth_session'],
      ['unauthenticated', PRE_AUTH_MESSAGE, 'Impossible de résoudre les dossiers du launcher.'],
      null,
    ],
  ];

  it.each(table)('%s', async (_, core, local, commands, [status, message, error], account) => {
    const fake = await run(core, local);
    const sent = fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd));
    expect(sent).toEqual(['initialize_launcher_storage', 'ensure_main_instance', ...commands]);
    expect(fake.statuses()[0]).toBe('booting');
    expect(fake.state.launcherFlow).toMatchObject({ status, message, error, isRunning: false });
    expect(fake.state.account).toEqual(account);
    expect(fake.state.mainInstanceConfig.id).toBe('main');
  });

  it('offline on an installed machine, the main button retries the start-up until the services answer', async () => {
    const fake = await run({ session: STORED, ...INSTALLED, failures: { refresh_auth_session: NETWORK } });
    const label = () => {
      const { launcherFlow, account, environmentReady, modpackState, modpackError, servicesUnreachable } = fake.state;
      return getPrimaryActionLabel(launcherFlow, account, environmentReady, modpackState, modpackError, servicesUnreachable);
    };
    expect(label()).toBe('Réessayer');

    // Still offline: the renewal alone, nothing is prepared or evaluated.
    fake.calls.length = 0;
    await primaryAction(fake.app);
    expect(fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd))).toEqual(['get_auth_session', 'refresh_auth_session']);
    expect(fake.state.launcherFlow).toMatchObject({
      status: 'error',
      error: `Impossible de joindre les services Microsoft : ${NETWORK}`,
    });
    expect(fake.state.account).toEqual({ ...STORED, isActive: false });
    expect(label()).toBe('Réessayer');

    // The services answer: renewal, then the evaluation, as after a normal start.
    delete fake.core.failures.refresh_auth_session;
    fake.calls.length = 0;
    fake.flows.length = 0;
    await primaryAction(fake.app);
    expect(fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd))).toEqual([
      'get_auth_session',
      'refresh_auth_session',
      'get_launcher_java_runtime_state',
      'get_main_instance_config',
      'is_main_instance_running',
      'validate_main_instance_launch_readiness',
      'check_main_instance_modpack_state',
    ]);
    expect(fake.statuses()[0]).toBe('booting');
    expect(fake.state.launcherFlow).toMatchObject({ status: 'ready', message: 'Tout est prêt, bon jeu !', error: null });
    expect(fake.state.account).toEqual(STORED);
    expect(label()).toBe('Jouer');
  });

  it('removes the record after a refusal or an import, keeps it after a network failure', async () => {
    const record = { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' };
    expect((await run({ session: STORED, failures: { refresh_auth_session: REFUSED } }, record)).app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
    expect((await run({ session: STORED, failures: { refresh_auth_session: NETWORK } }, record)).app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
    expect((await run({}, record)).app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
    // Not JSON: treated as absent and left alone.
    const broken = await run({}, { [LEGACY_ACCOUNT_KEY]: '{pas du json' });
    expect(broken.commandsSent()).not.toContain('import_legacy_auth_session');
    expect(broken.app.localStorage.getItem(LEGACY_ACCOUNT_KEY)).toBe('{pas du json');
  });

  it('a storage failure sends nothing further and shows the fixed sentence', async () => {
    const fake = await run({
      failures: { initialize_launcher_storage: { code: 'appDataMissing', message: 'APPDATA introuvable' } },
    });
    expect(fake.commandsSent()).toEqual(['initialize_launcher_storage']);
    expect(fake.state.launcherFlow).toEqual({
      status: 'error',
      message: "Le launcher n'a pas pu démarrer correctement",
      tone: 'error',
      error: "Impossible d'initialiser le stockage local du launcher.",
      isRunning: false,
    });
  });

  it('a failing clear after a refusal signs out with its text; a failing evaluation keeps the account', async () => {
    const cleared = await run({
      session: STORED,
      failures: { refresh_auth_session: REFUSED, clear_auth_session: 'Suppression impossible.' },
    });
    expect(cleared.state.launcherFlow).toMatchObject({ status: 'unauthenticated', error: 'Suppression impossible.' });

    const evaluation = await run({
      session: STORED,
      failures: { get_launcher_java_runtime_state: { code: 'storageError', message: 'Lecture impossible' } },
    });
    expect(evaluation.state.launcherFlow).toMatchObject({
      status: 'error',
      message: "Le launcher n'a pas pu démarrer correctement",
      error: 'Lecture impossible (storageError)',
    });
    expect(evaluation.state.account).toEqual(STORED);
  });

  // Another launcher holds the session for now: nothing was refused, so
  // nothing stored is given up, and the player reads why.
  it.each([
    [
      'a renewal',
      { session: STORED, failures: { refresh_auth_session: RENEWAL_BUSY } },
      ['get_auth_session', 'refresh_auth_session'],
      ['error', RENEWAL_BUSY],
      { ...STORED, isActive: false },
    ],
    [
      'the clear of a refused session',
      { session: STORED, failures: { refresh_auth_session: REFUSED, clear_auth_session: FILE_BUSY } },
      ['get_auth_session', 'refresh_auth_session', 'clear_auth_session'],
      ['unauthenticated', FILE_BUSY],
      null,
    ],
    [
      'an import',
      { failures: { import_legacy_auth_session: FILE_BUSY } },
      ['get_auth_session', 'import_legacy_auth_session'],
      ['unauthenticated', FILE_BUSY],
      null,
    ],
  ])('%s meeting another launcher keeps the record', async (_, core, commands, [status, error], account) => {
    const fake = await run(core, { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' });
    expect(fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd)).slice(2)).toEqual(commands);
    expect(fake.state.launcherFlow).toMatchObject({ status, error });
    expect(fake.state.account).toEqual(account);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
  });

  it("takes the core's presence flag into the page settings", async () => {
    const fake = await run({ discordRichPresenceEnabled: false });
    expect(fake.state.settings.discordRichPresenceEnabled).toBe(false);
  });

  it('stops without a change once the app is gone', async () => {
    const fake = createFakeApp({ core: { session: STORED } });
    let gone = false;
    fake.app.isUnmounted = () => gone;
    const started = startUp(fake.app);
    gone = true;
    await started;
    expect(fake.statuses()).toEqual(['booting']);
    expect(fake.commandsSent()).toEqual(['initialize_launcher_storage']);
  });
});
