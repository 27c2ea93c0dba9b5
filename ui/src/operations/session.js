// The player's stored session as the page restores it: the renewal of a stored
// session, the one-time import of the account record an older page kept in
// local storage, and forgetting both.

export const LEGACY_ACCOUNT_KEY = 'quorvane_account';

const LEGACY_ACCOUNT_FIELDS = [
  'username',
  'uuid',
  'accessToken',
  'minecraftAccessToken',
  'refreshToken',
  'expiresAt',
  'tokenType',
  'skinUrl',
  'capeUrl',
];

// The core's two answers that mean there is no session left to renew.
const NO_SESSION_TEXTS = new Set([
  'Aucune session auth enregistrée.',
  "La session Microsoft est expirée et aucun refresh token n'est disponible.",
]);
const REJECTED_STATUSES = new Set([400, 401, 403]);

const defaultLocalStorage = () => (typeof window !== 'undefined' ? window.localStorage : undefined);

// The parsed record, or null when it is absent, empty, not JSON or unreadable.
// Its shape is not checked: whatever it holds goes to the core.
export function readLegacyAccount(storage = defaultLocalStorage()) {
  try {
    const text = storage?.getItem(LEGACY_ACCOUNT_KEY);
    if (!text) return null;
    return JSON.parse(text) ?? null;
  } catch {
    return null;
  }
}

export function removeLegacyAccount(storage = defaultLocalStorage()) {
  try {
    storage?.removeItem(LEGACY_ACCOUNT_KEY);
  } catch {
    // Nothing more can be done; the next sign-in or logout tries again.
  }
}

// The import payload: each field copied as the record has it; a field the
// record lacks stays out of the JSON.
export function legacyImportPayload(record) {
  const payload = {};
  if (record === null || typeof record !== 'object') return payload;
  for (const key of LEGACY_ACCOUNT_FIELDS) {
    if (Object.prototype.hasOwnProperty.call(record, key)) payload[key] = record[key];
  }
  return payload;
}

function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return null;
}

// The HTTP status in the bracketed facts that end a refused sign-in text
// ("… [{"error":…,"status":401}]"), or null.
function bracketedStatus(text) {
  if (!text.endsWith('}]')) return null;
  for (let at = text.indexOf('[{'); at !== -1; at = text.indexOf('[{', at + 1)) {
    try {
      const facts = JSON.parse(text.slice(at + 1, -1));
      if (facts && typeof facts === 'object' && typeof facts.status === 'number') return facts.status;
    } catch {
      // Not the facts yet: a bracket inside the sentence.
    }
  }
  return null;
}

// True when the services refused the stored credentials, or there is no
// session left to renew: only then is the stored session given up. A network
// failure, a server error or a throttled call keeps it for the next attempt.
export function isCredentialRejection(failure) {
  const text = failureText(failure);
  if (text === null) return false;
  const trimmed = text.trim();
  if (NO_SESSION_TEXTS.has(trimmed)) return true;
  return REJECTED_STATUSES.has(bracketedStatus(trimmed));
}

// True when the failure only means that another launcher holds the session
// for now (a sign-in or renewal under way there, or its session file in use):
// nothing was refused, so nothing stored is given up. The core hands the texts
// of these failures with the native settings.
export function isSessionBusy(failure, native) {
  const text = failureText(failure);
  const busyTexts = native?.sessionBusyTexts;
  return text !== null && Array.isArray(busyTexts) && busyTexts.includes(text.trim());
}

// The core could not read the import's argument at all: the record will never
// become importable, so it is dropped like a refused one.
function isUnreadableImport(failure) {
  const text = failureText(failure);
  return text !== null && text.startsWith('invalid args `payload` for command `import_legacy_auth_session`');
}

// A renewal that failed without the credentials being refused: nothing was
// cleared. `storedSession` is the summary of the session kept on disk (none
// when the renewal was an import of the older record).
export class SessionRenewalError extends Error {
  constructor(failure, storedSession) {
    super(failureText(failure) ?? "La session Microsoft n'a pas pu être renouvelée");
    this.name = 'SessionRenewalError';
    this.failure = failure;
    this.storedSession = storedSession ?? null;
  }
}

// The session as the page holds it while its renewal cannot reach the
// services: the player stays signed in, shown as not connected.
export function unrenewedSession(summary) {
  return { ...summary, isActive: false };
}

// The restored session summary, or null when there is none to restore. Fails
// when get_auth_session fails, when clearing a refused session fails, and with
// a SessionRenewalError when the renewal failed for another reason.
export async function restoreAuthSession(invoke, storage = defaultLocalStorage()) {
  const stored = await invoke('get_auth_session', {});
  if (stored !== null && stored !== undefined) {
    try {
      return await invoke('refresh_auth_session', {});
    } catch (failure) {
      if (!isCredentialRejection(failure)) throw new SessionRenewalError(failure, stored);
      await invoke('clear_auth_session', {});
      removeLegacyAccount(storage);
      return null;
    }
  }

  const record = readLegacyAccount(storage);
  if (!record) return null;
  try {
    const session = await invoke('import_legacy_auth_session', { payload: legacyImportPayload(record) });
    removeLegacyAccount(storage);
    return session ?? null;
  } catch (failure) {
    if (!isCredentialRejection(failure) && !isUnreadableImport(failure)) throw new SessionRenewalError(failure, null);
    removeLegacyAccount(storage);
    return null;
  }
}

// Clears the stored session, then the older record. Never fails: a failure is
// logged and is the result (null once both are gone), and the record stays.
export function forgetSession(invoke, storage = defaultLocalStorage()) {
  return invoke('clear_auth_session', {})
    .then(() => {
      removeLegacyAccount(storage);
      return null;
    })
    .catch((error) => {
      console.warn('Failed to clear the stored session', error);
      return error;
    });
}
