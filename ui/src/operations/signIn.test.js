import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { LEGACY_ACCOUNT_KEY } from './session.js';
import {
  CODE_VERIFIER_ALPHABET,
  CODE_VERIFIER_STORAGE_KEY,
  base64UrlEncode,
  computeCodeChallenge,
  generateCodeVerifier,
  microsoftAuthorizeUrl,
  performLogout,
  signInWithMicrosoft,
} from './signIn.js';
import { NATIVE_SETTINGS, createFakeApp } from './testing/fakeApp.js';

const [RENEWAL_BUSY, FILE_BUSY] = NATIVE_SETTINGS.sessionBusyTexts;

const SESSION = { username: 'Alexandrine', uuid: 'u-1', isActive: true };
const READY_PACK = { status: 'ready', packName: 'Quorvane', packVersion: '2.4.0', missingFiles: [], totalFiles: 3 };

describe('PKCE', () => {
  it('maps each random byte to the alphabet by its value modulo 66', () => {
    const bytes = [0, 65, 66, 130, 255, 25, 26];
    const crypto = { getRandomValues: (array) => (array.set(bytes), array) };
    expect(generateCodeVerifier(7, crypto)).toBe('A~A_5Za');
  });

  it('draws 64 characters of the alphabet', () => {
    for (let i = 0; i < 20; i += 1) {
      const verifier = generateCodeVerifier(64);
      expect(verifier).toHaveLength(64);
      expect([...verifier].every((c) => CODE_VERIFIER_ALPHABET.includes(c))).toBe(true);
    }
  });

  it('hashes the verifier into a 43-character base64url challenge', async () => {
    const verifier = generateCodeVerifier(64);
    const challenge = await computeCodeChallenge(verifier);
    expect(challenge).toHaveLength(43);
    expect(challenge).not.toMatch(/[=+/]/);
    expect(challenge).toBe(createHash('sha256').update(verifier).digest('base64url'));
    expect(base64UrlEncode(new Uint8Array([0xfb, 0xff]))).toBe('-_8');
  });

  it('puts the eight parameters in their order, form-encoded', () => {
    const url = new URL(microsoftAuthorizeUrl('http://127.0.0.1:8123', 'client-id', 'abc_-'));
    expect(url.origin + url.pathname).toBe('http://127.0.0.1:8123/oauth20_authorize.srf');
    expect(url.search).toBe(
      '?client_id=client-id&response_type=code' +
        '&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf&response_mode=query' +
        '&scope=XboxLive.signin+offline_access&prompt=select_account&code_challenge=abc_-&code_challenge_method=S256',
    );
  });
});

function signInApp(overrides = {}) {
  return createFakeApp({
    handlers: {
      start_microsoft_oauth: () => 'M.C5_BAY.2.U.code',
      complete_auth_login: () => SESSION,
      get_launcher_java_runtime_state: () => ({ installed: true, javaExecutablePath: '/rt/bin/java' }),
      get_main_instance_config: () => ({ id: 'main', minecraftVersion: '1.20.1', forgeVersion: '47.4.0' }),
      is_main_instance_running: () => false,
      validate_main_instance_launch_readiness: () => null,
      check_main_instance_modpack_state: () => READY_PACK,
      clear_auth_session: () => null,
      ...overrides,
    },
    local: { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' },
  });
}

describe('signInWithMicrosoft', () => {
  it('opens the login window, exchanges the code with the same verifier and evaluates', async () => {
    const fake = signInApp();
    let storedWhileOpen;
    fake.app.invoke = ((invoke) => (cmd, args) => {
      if (cmd === 'start_microsoft_oauth') storedWhileOpen = fake.app.sessionStorage.getItem(CODE_VERIFIER_STORAGE_KEY);
      return invoke(cmd, args);
    })(fake.app.invoke);
    await signInWithMicrosoft(fake.app);

    const [open, exchange] = fake.calls;
    const url = new URL(open.args.authUrl);
    expect(url.origin).toBe(NATIVE_SETTINGS.microsoftLoginOrigin);
    expect(url.searchParams.get('client_id')).toBe(NATIVE_SETTINGS.microsoftClientId);
    const verifier = exchange.args.payload.codeVerifier;
    expect(storedWhileOpen).toBe(verifier);
    expect(url.searchParams.get('code_challenge')).toBe(createHash('sha256').update(verifier).digest('base64url'));
    expect(Object.keys(exchange.args.payload)).toEqual(['clientId', 'code', 'redirectUri', 'codeVerifier', 'scope']);
    expect(exchange.args.payload).toMatchObject({
      clientId: NATIVE_SETTINGS.microsoftClientId,
      code: 'M.C5_BAY.2.U.code',
      redirectUri: 'https://login.live.com/oauth20_desktop.srf',
      scope: 'XboxLive.signin offline_access',
    });
    expect(fake.app.sessionStorage.has(CODE_VERIFIER_STORAGE_KEY)).toBe(false);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
    expect(fake.state.account).toEqual(SESSION);
    expect(fake.statuses()).toEqual(['authenticating', 'checking_java', 'checking_minecraft', 'checking_modpack', 'ready']);
  });

  it.each([
    ['start_microsoft_oauth', 'Connexion Microsoft annulée.', 'Connexion Microsoft annulée.'],
    ['start_microsoft_oauth', { code: 'x' }, 'Impossible de démarrer la connexion Microsoft.'],
    ['complete_auth_login', "Échec réseau pendant l'échange OAuth: timeout", "Échec réseau pendant l'échange OAuth: timeout"],
    ['get_launcher_java_runtime_state', { code: 'storageError', message: 'Disque plein' }, 'Disque plein (storageError)'],
  ])('a failure of %s signs out with its text', async (cmd, error, shown) => {
    const fake = signInApp({
      [cmd]: () => {
        throw error;
      },
    });
    await signInWithMicrosoft(fake.app);
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.state.launcherFlow).toEqual({
      status: 'unauthenticated',
      message: fake.app.preAuthMessage,
      tone: null,
      error: shown,
      isRunning: false,
    });
    expect(fake.state.account).toBeNull();
    expect(fake.commandsSent().at(-1)).toBe('clear_auth_session');
    // The record goes with the cleared session.
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
    if (cmd === 'start_microsoft_oauth') expect(fake.app.sessionStorage.has(CODE_VERIFIER_STORAGE_KEY)).toBe(true);
  });

  // Another launcher signs in or renews meanwhile: its session is not this
  // sign-in's to clear, and pressing again works once it is done.
  it.each([
    ['signing in or renewing', RENEWAL_BUSY],
    ['using the session file', FILE_BUSY],
  ])('another launcher %s keeps the stored session and shows why', async (_, busy) => {
    const fake = signInApp({
      complete_auth_login: () => {
        throw busy;
      },
    });
    await signInWithMicrosoft(fake.app);
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.commandsSent()).toEqual(['start_microsoft_oauth', 'complete_auth_login']);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
    expect(fake.state.launcherFlow).toEqual({
      status: 'unauthenticated',
      message: fake.app.preAuthMessage,
      tone: null,
      error: busy,
      isRunning: false,
    });

    // Pressed again once the other launcher is done.
    fake.app.invoke = ((invoke) => (cmd, args) => (cmd === 'complete_auth_login' ? SESSION : invoke(cmd, args)))(
      fake.app.invoke,
    );
    await signInWithMicrosoft(fake.app);
    expect(fake.state.account).toEqual(SESSION);
    expect(fake.state.launcherFlow.status).toBe('ready');
  });

  it('cannot start without the native settings', async () => {
    const fake = signInApp();
    fake.app.nativeSettings = () => null;
    await signInWithMicrosoft(fake.app);
    expect(fake.state.launcherFlow.error).toBe('Impossible de démarrer la connexion Microsoft.');
    expect(fake.commandsSent()).not.toContain('start_microsoft_oauth');
  });
});

describe('performLogout', () => {
  it('forgets the session and everything the page held about the player', async () => {
    const fake = signInApp();
    Object.assign(fake.state, {
      account: SESSION,
      environmentReady: true,
      modpackState: READY_PACK,
      javaRuntimeState: { installed: true },
      mainInstanceConfig: { id: 'main' },
      userModsFeedback: { tone: 'success', message: '1 mod importé' },
      isContentMenuOpen: true,
      isResetConfirmOpen: true,
      isLogoutConfirmOpen: true,
      discreteAccountFeedback: { tone: 'error', message: 'x' },
    });
    performLogout(fake.app);
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.state).toMatchObject({
      account: null,
      environmentReady: false,
      modpackState: null,
      javaRuntimeState: null,
      mainInstanceConfig: { id: 'main' },
      userModsFeedback: null,
      isContentMenuOpen: false,
      isResetConfirmOpen: false,
      isLogoutConfirmOpen: false,
      discreteAccountFeedback: null,
    });
    expect(fake.state.launcherFlow.status).toBe('unauthenticated');
    expect(fake.commandsSent()).toEqual(['clear_auth_session', 'forgetAppearance']);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
  });

  it('keeps the record when the stored session cannot be cleared', async () => {
    const fake = signInApp({
      clear_auth_session: () => {
        throw 'Impossible de résoudre les dossiers du launcher.';
      },
    });
    performLogout(fake.app);
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
    expect(fake.state.launcherFlow.error).toBeNull();
  });

  // The session file stayed: the next start would sign the player in again,
  // so the page says so and keeps the player signed in, as before the press.
  it('keeps the player signed in when another launcher holds the session file, and a second press signs out', async () => {
    let busy = true;
    const fake = signInApp({
      clear_auth_session: () => {
        if (busy) throw FILE_BUSY;
        return null;
      },
    });
    const signedIn = {
      account: SESSION,
      environmentReady: true,
      modpackState: READY_PACK,
      javaRuntimeState: { installed: true },
      launcherFlow: { status: 'ready', message: 'Tout est prêt, bon jeu !', tone: 'success', error: null, isRunning: false },
    };
    Object.assign(fake.state, signedIn);
    performLogout(fake.app);
    // Shown at once, as every logout is.
    expect(fake.state.account).toBeNull();
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.state).toMatchObject({ ...signedIn, launcherFlow: { ...signedIn.launcherFlow, error: FILE_BUSY } });
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);

    // Pressed again once the other launcher is done.
    busy = false;
    performLogout(fake.app);
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.state.account).toBeNull();
    expect(fake.state.launcherFlow).toMatchObject({ status: 'unauthenticated', error: null });
    expect(fake.commandsSent().filter((cmd) => cmd === 'clear_auth_session')).toHaveLength(2);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
  });

  // Signed out, then a sign-in whose login window the player closed, then
  // the logout's busy answer: the sign-in's text stays, nobody is signed in.
  it("leaves a later flow alone when the logout's busy answer comes late", async () => {
    // Only the logout's own clear waits: the cancelled sign-in sends one of
    // its own, which answers at once and must not stand in for the logout's.
    let answerLogout = null;
    const fake = signInApp({
      clear_auth_session: () => {
        if (answerLogout) return null;
        return new Promise((resolve, reject) => {
          answerLogout = () => reject(RENEWAL_BUSY);
        });
      },
      start_microsoft_oauth: () => {
        throw 'Connexion Microsoft annulée.';
      },
    });
    Object.assign(fake.state, {
      account: SESSION,
      environmentReady: true,
      modpackState: READY_PACK,
      launcherFlow: { status: 'ready', message: 'Tout est prêt, bon jeu !', tone: 'success', error: null, isRunning: false },
    });
    performLogout(fake.app);
    await signInWithMicrosoft(fake.app);
    const afterSignIn = { ...fake.state.launcherFlow };
    expect(afterSignIn).toMatchObject({ status: 'unauthenticated', error: 'Connexion Microsoft annulée.' });
    expect(fake.commandsSent().filter((cmd) => cmd === 'clear_auth_session')).toHaveLength(2);
    answerLogout();
    await new Promise((resolve) => setTimeout(resolve));
    expect(fake.state.launcherFlow).toEqual(afterSignIn);
    expect(fake.state.account).toBeNull();
  });
});
