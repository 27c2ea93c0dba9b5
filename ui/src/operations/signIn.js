// Microsoft sign-in from the page: the PKCE pair and the authorization URL,
// the login window (a core command), the code exchange, and the logout.

import { describeError, plainErrorText } from '../state/errors.js';
import { forgetSession, isSessionBusy, removeLegacyAccount } from './session.js';
import { evaluateLauncherState } from './evaluation.js';

export const CODE_VERIFIER_STORAGE_KEY = 'microsoft_oauth_code_verifier';
export const CODE_VERIFIER_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~';
export const CODE_VERIFIER_LENGTH = 64;
// The login window recognises the end of the sign-in by this address; it names
// the public service even when the login pages come from elsewhere (tests).
export const MICROSOFT_REDIRECT_URI = 'https://login.live.com/oauth20_desktop.srf';
export const MICROSOFT_AUTHORIZE_PATH = '/oauth20_authorize.srf';
export const MICROSOFT_SCOPE = ['XboxLive.signin', 'offline_access'].join(' ');

const SIGN_IN_START_FAILED = 'Impossible de démarrer la connexion Microsoft.';

const defaultCrypto = () => globalThis.crypto;
const defaultSessionStorage = () => (typeof window !== 'undefined' ? window.sessionStorage : undefined);

export function generateCodeVerifier(length, crypto = defaultCrypto()) {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (byte) => CODE_VERIFIER_ALPHABET[byte % CODE_VERIFIER_ALPHABET.length]).join('');
}

export function base64UrlEncode(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export async function computeCodeChallenge(verifier, crypto = defaultCrypto()) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64UrlEncode(new Uint8Array(digest));
}

// The authorize address: the eight parameters in their fixed order, form-encoded
// (a blank becomes "+", everything but letters, digits and *-._ is escaped).
export function microsoftAuthorizeUrl(loginOrigin, clientId, challenge) {
  const query = new URLSearchParams([
    ['client_id', clientId],
    ['response_type', 'code'],
    ['redirect_uri', MICROSOFT_REDIRECT_URI],
    ['response_mode', 'query'],
    ['scope', MICROSOFT_SCOPE],
    ['prompt', 'select_account'],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${loginOrigin}${MICROSOFT_AUTHORIZE_PATH}?${query.toString()}`;
}

// Opens the login window on a new authorization URL and answers the grant
// once the player has signed in; fails with an Error the player can read.
export async function buildMicrosoftAuthorizeUrl(app) {
  const native = app.nativeSettings();
  if (!native?.microsoftClientId || !native?.microsoftLoginOrigin) throw new Error(SIGN_IN_START_FAILED);
  const clientId = native.microsoftClientId;
  const verifier = generateCodeVerifier(CODE_VERIFIER_LENGTH, app.crypto);
  const challenge = await computeCodeChallenge(verifier, app.crypto);
  const sessionStorage = app.sessionStorage ?? defaultSessionStorage();
  try {
    sessionStorage?.setItem(CODE_VERIFIER_STORAGE_KEY, verifier);
  } catch {
    // The verifier travels in the exchange payload; the copy is only a trace.
  }
  const authUrl = microsoftAuthorizeUrl(native.microsoftLoginOrigin, clientId, challenge);

  let code;
  try {
    code = await app.invoke('start_microsoft_oauth', { authUrl });
  } catch (failure) {
    throw new Error(plainErrorText(failure, SIGN_IN_START_FAILED));
  }
  try {
    sessionStorage?.removeItem(CODE_VERIFIER_STORAGE_KEY);
  } catch {
    // Overwritten by the next attempt.
  }
  return { code, codeVerifier: verifier, clientId, redirectUri: MICROSOFT_REDIRECT_URI, scope: MICROSOFT_SCOPE };
}

// Forgets what the page held about the player (not the stored session).
export function clearSignedInState(app) {
  app.setAccount(null);
  app.setServicesUnreachable(false);
  app.setJavaRuntimeState(null);
  app.setModpackState(null);
  app.setModpackError(null);
  app.setEnvironmentReady(false);
}

// The whole sign-in; never fails: every failure ends signed out with its text.
// A failure because another launcher holds the session (signing in or renewing
// there) refuses nothing: the stored session and the older record stay, and
// the player can press again once the other launcher is done.
export async function signInWithMicrosoft(app) {
  const settings = app.latest().settings;
  app.setLauncherFlow('authenticating', { message: 'Connexion à Microsoft...', error: null, isRunning: false });
  try {
    const grant = await buildMicrosoftAuthorizeUrl(app);
    const session = await app.invoke('complete_auth_login', {
      payload: {
        clientId: grant.clientId,
        code: grant.code,
        redirectUri: grant.redirectUri,
        codeVerifier: grant.codeVerifier,
        scope: grant.scope,
      },
    });
    removeLegacyAccount(app.localStorage);
    app.setAccount(session);
    await evaluateLauncherState(app, session, settings);
  } catch (failure) {
    if (!isSessionBusy(failure, app.nativeSettings())) forgetSession(app.invoke, app.localStorage);
    clearSignedInState(app);
    app.setLauncherFlow('unauthenticated', {
      message: app.preAuthMessage,
      tone: null,
      error: describeError(failure, 'Impossible de terminer la connexion Microsoft'),
      isRunning: false,
    });
  }
}

// What the page shows of a signed-in player, as it stood before a logout.
function signedInView(app) {
  const { account, servicesUnreachable, javaRuntimeState, modpackState, modpackError, environmentReady, launcherFlow } =
    app.latest();
  return { account, servicesUnreachable, javaRuntimeState, modpackState, modpackError, environmentReady, launcherFlow };
}

// The logout as the page shows it at once; the stored session is cleared
// behind it. When another launcher holds the session file, the file keeps
// the session and the next start would sign the player in again: the player
// is shown signed in again, with the reason, and can press again. That answer
// changes the page only while the logout's flow is still the one shown.
export function performLogout(app) {
  const before = signedInView(app);
  let logoutFlow = null;
  forgetSession(app.invoke, app.localStorage).then((failure) => {
    if (!isSessionBusy(failure, app.nativeSettings())) return;
    if (app.isUnmounted() || app.flowGeneration() !== logoutFlow) return;
    app.setAccount(before.account);
    app.setServicesUnreachable(before.servicesUnreachable);
    app.setJavaRuntimeState(before.javaRuntimeState);
    app.setModpackState(before.modpackState);
    app.setModpackError(before.modpackError);
    app.setEnvironmentReady(before.environmentReady);
    const { status, message, tone, isRunning } = before.launcherFlow;
    app.setLauncherFlow(status, { message, tone, error: describeError(failure, ''), isRunning });
  });
  clearSignedInState(app);
  app.setUserModsFeedback(null);
  app.setIsContentMenuOpen(false);
  app.setIsLogoutConfirmOpen(false);
  app.setIsResetConfirmOpen(false);
  app.setDiscreteAccountFeedback(null);
  // The appearance panel, the skin library and its snapshots.
  app.forgetAppearance();
  app.setLauncherFlow('unauthenticated', { message: app.preAuthMessage, tone: null, error: null, isRunning: false });
  logoutFlow = app.flowGeneration();
}
