import { describe, expect, it } from 'vitest';
import { PRE_AUTH_MESSAGE, getPrimaryActionLabel } from '../state/launcherFlow.js';
import { buildLaunchPreparationRequest } from './evaluation.js';
import { pollRunningState, primaryAction } from './play.js';
import { NATIVE_SETTINGS, createFakeApp } from './testing/fakeApp.js';

const SESSION = { username: 'Alexandrine', uuid: 'u-1', isActive: true };
const REFUSED = 'Le jeton Microsoft a été refusé. [{"error":"invalid_grant","status":401}]';
const SETTINGS = { maxMemoryMb: 5120, showLaunchConsole: false, discordRichPresenceEnabled: true, launcherWindowBehavior: 'stay_visible' };
const PRESENCE = new Set(['set_discord_activity', 'complete_discord_preparation']);
const flush = () => new Promise((resolve) => setTimeout(resolve));

function signedIn(core = {}, state = {}) {
  return createFakeApp({
    core: { session: SESSION, ...core },
    state: { account: SESSION, settings: SETTINGS, ...state },
  });
}
const sent = (fake) => fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd));
const flowOf = (fake) => fake.state.launcherFlow;

describe('primaryAction', () => {
  it('takes a fresh machine to the game in three presses, one step each', async () => {
    const fake = signedIn({ modpack: 'missing' });
    await primaryAction(fake.app);
    expect(fake.statuses()).toEqual([
      'checking_java',
      'installing_java',
      'checking_minecraft',
      'installing_minecraft',
      'installing_minecraft',
      'checking_minecraft',
      'checking_java',
      'checking_minecraft',
      'checking_modpack',
      'modpack_missing',
    ]);
    expect(flowOf(fake).message).toBe('Le modpack Quorvane 2.4.0 doit être installé (2/3 fichiers manquants)');
    expect(sent(fake)[0]).toBe('get_auth_session');
    expect(sent(fake)[1]).toBe('refresh_auth_session');
    expect(sent(fake)).not.toContain('sync_main_instance_modpack');

    fake.flows.length = 0;
    fake.calls.length = 0;
    await primaryAction(fake.app);
    expect(fake.flows.map((f) => [f.status, f.message])).toEqual([
      ['syncing_modpack', 'Installation du modpack Quorvane 2.4.0...'],
      ['ready', 'Tout est prêt, bon jeu !'],
    ]);
    expect(sent(fake)).toEqual(['get_auth_session', 'refresh_auth_session', 'sync_main_instance_modpack']);

    fake.calls.length = 0;
    await primaryAction(fake.app);
    expect(sent(fake)).toEqual([
      'get_auth_session',
      'refresh_auth_session',
      'check_main_instance_modpack_state',
      'launch_main_instance',
    ]);
    expect(fake.calls.at(-1).args).toEqual({ request: buildLaunchPreparationRequest(SESSION, SETTINGS) });
    expect(flowOf(fake)).toEqual({ status: 'ready', message: 'Minecraft est lancé', tone: 'success', error: null, isRunning: true });
    expect(fake.commandsSent()).not.toContain('minimizeWindow');

    // Running: the press stops the game, with no renewal and no status before.
    fake.calls.length = 0;
    fake.flows.length = 0;
    await primaryAction(fake.app);
    expect(sent(fake)).toEqual(['stop_main_instance']);
    expect(fake.flows).toEqual([{ status: 'ready', message: 'Tout est prêt, bon jeu !', tone: 'success', error: null, isRunning: false }]);
  });

  it('signs in when nobody is', async () => {
    const fake = createFakeApp({ core: {} });
    await primaryAction(fake.app);
    expect(sent(fake).slice(0, 2)).toEqual(['start_microsoft_oauth', 'complete_auth_login']);
    expect(fake.state.account).toEqual(fake.core.signedInSession);
  });

  it('evaluates again after a failed modpack check, and updates an outdated modpack', async () => {
    const installed = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true };
    const retry = signedIn(installed, { environmentReady: true, modpackError: 'Manifest indisponible.' });
    await primaryAction(retry.app);
    expect(retry.statuses()).toEqual(['checking_java', 'checking_minecraft', 'checking_modpack', 'modpack_missing']);

    const outdated = signedIn({ ...installed, modpack: 'outdated' }, { environmentReady: true });
    outdated.state.modpackState = { status: 'outdated', packName: 'Quorvane', packVersion: '2.5.0' };
    await primaryAction(outdated.app);
    expect(outdated.flows[0].message).toBe('Mise à jour du modpack Quorvane 2.5.0...');
    expect(flowOf(outdated).status).toBe('ready');
  });

  it('minimises the window after a successful launch only', async () => {
    const ready = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true, modpack: 'ready' };
    const settings = { ...SETTINGS, launcherWindowBehavior: 'minimize' };
    const state = { environmentReady: true, modpackState: { status: 'ready' }, settings };
    const fake = signedIn(ready, state);
    await primaryAction(fake.app);
    expect(fake.commandsSent().at(-1)).toBe('minimizeWindow');
    const failing = signedIn({ ...ready, running: true }, state);
    await primaryAction(failing.app);
    expect(failing.commandsSent()).not.toContain('minimizeWindow');
    expect(flowOf(failing)).toMatchObject({
      status: 'error',
      message: 'Une erreur est survenue pendant le lancement',
      error: "L'instance principale est deja en cours d'execution. (mainInstanceAlreadyRunning)",
      isRunning: false,
    });
  });

  // [case, core failure, state, final flow]
  it.each([
    [
      'preparation',
      { install_launcher_java_runtime: { code: 'javaDownloadFailed', message: 'Telechargement de Java impossible.', details: 'HTTP 502' } },
      {},
      ['error', 'Une erreur est survenue pendant la préparation', 'Telechargement de Java impossible. HTTP 502', false],
    ],
    [
      'evaluation again',
      { check_main_instance_modpack_state: 'x', get_main_instance_config: { code: 'fileReadFailed', message: 'x' } },
      { environmentReady: true, modpackError: 'x' },
      ['error', "Impossible de vérifier à nouveau l'état du launcher", "Impossible de lire la configuration de l'instance principale.", false],
    ],
    [
      'synchronisation',
      { sync_main_instance_modpack: { code: 'modpackDownloadFailed' } },
      { environmentReady: true, modpackState: { status: 'missing', packName: 'Quorvane', packVersion: '2.4.0' } },
      ['error', 'Une erreur est survenue pendant la mise à jour du modpack', 'Erreur WebKitGTK: modpackDownloadFailed', false],
    ],
    [
      'synchronisation without anything said',
      { sync_main_instance_modpack: 42 },
      { environmentReady: true, modpackState: { status: 'outdated', packName: 'Quorvane', packVersion: '2.4.0' } },
      ['error', 'Une erreur est survenue pendant la mise à jour du modpack', 'Impossible de mettre à jour le modpack.', false],
    ],
    [
      'launch',
      { launch_main_instance: { code: 'forgeProfileMissing', message: 'Profil Forge introuvable.' } },
      { environmentReady: true, modpackState: { status: 'ready' } },
      ['error', 'Une erreur est survenue pendant le lancement', 'Profil Forge introuvable. (forgeProfileMissing)', false],
      { modpack: 'ready' },
    ],
    [
      'stop',
      { stop_main_instance: { code: 'storageError', message: 'Verrou du processus inutilisable.' } },
      { launcherFlow: { status: 'ready', message: 'Minecraft est lancé', tone: 'success', error: null, isRunning: true } },
      ['error', "Impossible d'arrêter Minecraft proprement", 'Verrou du processus inutilisable. (storageError)', true],
    ],
    [
      'session renewal refused',
      { refresh_auth_session: REFUSED },
      {},
      ['unauthenticated', PRE_AUTH_MESSAGE, null, false],
    ],
    [
      'session renewal on the network',
      { refresh_auth_session: 'Échec réseau pendant le rafraîchissement Microsoft: timeout' },
      {},
      ['error', "La session Microsoft n'a pas pu être renouvelée", 'Échec réseau pendant le rafraîchissement Microsoft: timeout', false],
    ],
    [
      'session lookup',
      { get_auth_session: 'Impossible de résoudre les dossiers du launcher.' },
      {},
      ['unauthenticated', PRE_AUTH_MESSAGE, 'Impossible de résoudre les dossiers du launcher.', false],
    ],
  ])('a failing %s', async (_, failures, state, [status, message, error, isRunning], core = {}) => {
    const fake = signedIn({ failures, ...core }, state);
    await primaryAction(fake.app);
    await flush();
    expect(flowOf(fake)).toEqual({ status, message, tone: status === 'error' ? 'error' : null, error, isRunning });
  });

  // The pack is read again right before each launch: the server may have
  // published a new version since the last evaluation.
  // [case, core, launched, final status, final message or error, label]
  const UNREACHABLE = {
    code: 'modpackManifestDownloadFailed',
    message: "Impossible de recuperer le manifest distant du modpack depuis 'https://contenu.quorvane.invalid/stable.json'.",
    details: 'Erreur reseau: Could not resolve host: contenu.quorvane.invalid',
  };
  it.each([
    ['pack still ready', { modpack: 'ready' }, true, 'ready', 'Minecraft est lancé', 'Arrêter le jeu'],
    [
      'pack outdated at Play',
      { modpack: 'outdated' },
      false,
      'modpack_outdated',
      'Le modpack Quorvane 2.4.0 doit être mis à jour (1 mod à retélécharger, 2 mods à retirer)',
      'Mettre à jour',
    ],
    [
      'pack missing files at Play',
      { modpack: 'missing' },
      false,
      'modpack_missing',
      'Le modpack Quorvane 2.4.0 doit être installé (2/3 fichiers manquants)',
      'Installer le modpack',
    ],
    [
      'state check fails by network',
      { modpack: 'outdated', failures: { check_main_instance_modpack_state: UNREACHABLE } },
      true,
      'ready',
      'Minecraft est lancé',
      'Arrêter le jeu',
    ],
    [
      'state check fails otherwise',
      { failures: { check_main_instance_modpack_state: { ...UNREACHABLE, details: 'Le CDN a retourne le statut HTTP 404 Not Found.' } } },
      false,
      'error',
      `${UNREACHABLE.message} Le CDN a retourne le statut HTTP 404 Not Found.`,
      'Réessayer',
    ],
  ])('at Play, %s', async (_, core, launched, status, text, label) => {
    const ready = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true };
    const held = { status: 'ready', packName: 'Quorvane', packVersion: '2.3.0' };
    const fake = signedIn({ ...ready, ...core }, { environmentReady: true, modpackState: held });
    await primaryAction(fake.app);
    expect(sent(fake).slice(2, 3)).toEqual(['check_main_instance_modpack_state']);
    expect(sent(fake).includes('launch_main_instance')).toBe(launched);
    const flow = flowOf(fake);
    expect(flow.status).toBe(status);
    expect(flow.error ?? flow.message).toBe(text);
    const { account, environmentReady, modpackState, modpackError } = fake.state;
    expect(getPrimaryActionLabel(flow, account, environmentReady, modpackState, modpackError)).toBe(label);
    // Out of reach, the held state stays as the last evaluation left it.
    if (core.failures?.check_main_instance_modpack_state === UNREACHABLE) expect(modpackState).toBe(held);
  });

  it('signs out locally when the renewal gives no session, keeping the instance configuration', async () => {
    const fake = signedIn({ session: null }, { environmentReady: true, mainInstanceConfig: { id: 'main' } });
    await primaryAction(fake.app);
    await flush();
    expect(fake.state).toMatchObject({ account: null, environmentReady: false, mainInstanceConfig: { id: 'main' } });
    expect(sent(fake)).toEqual(['get_auth_session', 'clear_auth_session']);
  });

  it('clears nothing more when another launcher holds the file of a refused session', async () => {
    const [, fileBusy] = NATIVE_SETTINGS.sessionBusyTexts;
    const fake = signedIn({ failures: { refresh_auth_session: REFUSED, clear_auth_session: fileBusy } });
    fake.app.localStorage.setItem('quorvane_account', '{"username":"Alex"}');
    await primaryAction(fake.app);
    await flush();
    expect(sent(fake)).toEqual(['get_auth_session', 'refresh_auth_session', 'clear_auth_session']);
    expect(fake.state.account).toBeNull();
    expect(flowOf(fake)).toMatchObject({ status: 'unauthenticated', message: PRE_AUTH_MESSAGE, error: fileBusy });
    expect(fake.app.localStorage.has('quorvane_account')).toBe(true);
  });

  it('keeps the player signed in, shown as not connected, and the session stored when the renewal fails on the network', async () => {
    const fake = signedIn({ failures: { refresh_auth_session: 'Échec réseau: timeout' } }, { environmentReady: true });
    await primaryAction(fake.app);
    await flush();
    expect(fake.state.account).toEqual({ ...SESSION, isActive: false });
    expect(fake.state.environmentReady).toBe(true);
    expect(sent(fake)).toEqual(['get_auth_session', 'refresh_auth_session']);
    expect(fake.core.session).toEqual(SESSION);
  });

  // The step's busy status is set by the press itself, before the session
  // renewal has answered, and the step does not set it again.
  // [label pressed, core, held state, busy status, its message, the step's next status]
  const installed = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true };
  it.each([
    ['Préparer le launcher', {}, {}, 'checking_java', 'Vérification de Java...', 'installing_java'],
    [
      'Réessayer',
      installed,
      { environmentReady: true, modpackError: 'Manifest indisponible.' },
      'checking_java',
      'Vérification de Java...',
      'checking_minecraft',
    ],
    [
      'Installer le modpack',
      { ...installed, modpack: 'missing' },
      { environmentReady: true, modpackState: { status: 'missing', packName: 'Quorvane', packVersion: '2.4.0' } },
      'syncing_modpack',
      'Installation du modpack Quorvane 2.4.0...',
      'ready',
    ],
    [
      'Jouer',
      { ...installed, modpack: 'ready' },
      { environmentReady: true, modpackState: { status: 'ready', packName: 'Quorvane', packVersion: '2.4.0' } },
      'checking_modpack',
      'Vérification du modpack...',
      'launching',
    ],
  ])('"%s" shows its busy status at the press, before the session is renewed', async (_, core, state, status, message, next) => {
    const fake = signedIn({ ...core, hold: ['refresh_auth_session'] }, state);
    const press = primaryAction(fake.app);
    expect(flowOf(fake)).toMatchObject({ status, message, error: null });
    const { launcherFlow, account, environmentReady, modpackState, modpackError } = fake.state;
    expect(getPrimaryActionLabel(launcherFlow, account, environmentReady, modpackState, modpackError)).toMatch(/\.\.\.$/);

    await flush();
    expect(fake.core.pending.refresh_auth_session).toBeDefined();
    expect(fake.statuses()).toEqual([status]);
    fake.core.pending.refresh_auth_session.answer();
    await press;
    expect(fake.statuses().slice(0, 2)).toEqual([status, next]);
  });

  it('takes a step that ends at once only after the window has drawn its busy status', async () => {
    const fake = createFakeApp({
      core: { session: SESSION, runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true, modpack: 'missing' },
      state: {
        account: SESSION,
        settings: SETTINGS,
        environmentReady: true,
        modpackState: { status: 'missing', packName: 'Quorvane', packVersion: '2.4.0' },
      },
      holdFrames: true,
    });
    const press = primaryAction(fake.app);
    await flush();
    expect(sent(fake)).toEqual(['get_auth_session', 'refresh_auth_session']);
    expect(fake.statuses()).toEqual(['syncing_modpack']);
    fake.drawFrame();
    await press;
    expect(sent(fake).at(-1)).toBe('sync_main_instance_modpack');
    expect(fake.statuses()).toEqual(['syncing_modpack', 'ready']);
  });

  it('ignores a second press while the first one renews the session', async () => {
    const fake = signedIn({ hold: ['refresh_auth_session'], modpack: 'ready' }, { environmentReady: true, modpackState: { status: 'ready' } });
    const first = primaryAction(fake.app);
    await flush();
    await primaryAction(fake.app);
    fake.core.pending.refresh_auth_session.answer();
    await first;
    expect(sent(fake).filter((cmd) => cmd === 'launch_main_instance')).toHaveLength(1);
    expect(sent(fake).filter((cmd) => cmd === 'get_auth_session')).toHaveLength(1);
  });
});

describe('pollRunningState', () => {
  it('follows the game as the core sees it, without touching the feedback', async () => {
    const fake = signedIn({ running: true }, {
      launcherFlow: { status: 'launching', message: 'Lancement de Minecraft...', tone: 'loading', error: null, isRunning: false },
      userModsFeedback: { tone: 'success', message: '1 mod importé' },
    });
    await pollRunningState(fake.app);
    expect(flowOf(fake)).toEqual({ status: 'launching', message: 'Minecraft est lancé', tone: 'success', error: null, isRunning: true });
    const unchanged = flowOf(fake);
    await pollRunningState(fake.app);
    expect(flowOf(fake)).toBe(unchanged);

    fake.core.running = false;
    fake.state.launcherFlow = { status: 'error', message: "Impossible d'arrêter Minecraft proprement", tone: 'error', error: 'x', isRunning: true };
    await pollRunningState(fake.app);
    expect(flowOf(fake)).toEqual({ status: 'ready', message: 'Tout est prêt, bon jeu !', tone: 'success', error: null, isRunning: false });
    expect(fake.state.userModsFeedback).toEqual({ tone: 'success', message: '1 mod importé' });
    expect(fake.flows).toEqual([]);
  });

  it('leaves the flow alone when the query fails', async () => {
    const fake = signedIn({ failures: { is_main_instance_running: { code: 'storageError', message: 'verrou' } } });
    const before = flowOf(fake);
    const errors = [];
    const original = console.error;
    console.error = (...args) => errors.push(args[0]);
    try {
      await pollRunningState(fake.app);
    } finally {
      console.error = original;
    }
    expect(flowOf(fake)).toBe(before);
    expect(errors).toEqual(['Error polling running state']);
  });
});
