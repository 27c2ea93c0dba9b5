import { describe, expect, it } from 'vitest';
import {
  LEGACY_ACCOUNT_KEY,
  SessionRenewalError,
  isCredentialRejection,
  legacyImportPayload,
  readLegacyAccount,
  restoreAuthSession,
} from './session.js';
import { createFakeApp } from './testing/fakeApp.js';

const SESSION = { username: 'Alexandrine', uuid: 'u-1', isActive: true };
const refused = (status) =>
  `Le jeton Microsoft a été refusé. [{"error":"invalid_grant","error_description":"Le jeton Microsoft a été refusé.","status":${status}}]`;

describe('isCredentialRejection', () => {
  it.each([
    [refused(400), true],
    [refused(401), true],
    [refused(403), true],
    ['Aucune session auth enregistrée.', true],
    ["La session Microsoft est expirée et aucun refresh token n'est disponible.", true],
    [new Error(refused(401)), true],
    [refused(429), false],
    [refused(500), false],
    [refused(503), false],
    ['Échec réseau pendant le rafraîchissement: Could not resolve host', false],
    // A bracket in the sentence is not the facts; the facts at the end decide.
    ['Réponse [{inattendue}] du service [{"error":"x","status":401}]', true],
    ['Réponse [{"status":401}] puis une suite', false],
    [{ message: 'refusé', status: 401 }, false],
    [undefined, false],
  ])('%s → %s', (failure, expected) => {
    expect(isCredentialRejection(failure)).toBe(expected);
  });
});

describe('the older account record', () => {
  it.each([
    [undefined, null],
    ['', null],
    ['{pas du json', null],
    ['null', null],
    ['{"username":"Alex"}', { username: 'Alex' }],
  ])('reads %j as %j', (text, expected) => {
    const storage = { getItem: () => text ?? null };
    expect(readLegacyAccount(storage)).toEqual(expected);
  });

  it('gives none when the storage refuses to be read', () => {
    expect(readLegacyAccount({ getItem: () => { throw new Error('denied'); } })).toBeNull();
  });

  it('copies the known fields as they are and leaves absent ones out', () => {
    expect(
      legacyImportPayload({ username: 'Alex', uuid: 7, refreshToken: null, expiresAt: 1700000000, other: 'x' }),
    ).toEqual({ username: 'Alex', uuid: 7, refreshToken: null, expiresAt: 1700000000 });
    expect(legacyImportPayload(5)).toEqual({});
  });
});

describe('restoreAuthSession', () => {
  const record = JSON.stringify({ username: 'Alex', uuid: 'u-9', accessToken: 'a', refreshToken: 'r' });

  it('renews a stored session and leaves the record alone', async () => {
    const fake = createFakeApp({
      handlers: { get_auth_session: () => SESSION, refresh_auth_session: () => ({ ...SESSION, isActive: false }) },
      local: { [LEGACY_ACCOUNT_KEY]: record },
    });
    await expect(restoreAuthSession(fake.app.invoke, fake.app.localStorage)).resolves.toEqual({ ...SESSION, isActive: false });
    expect(fake.commandsSent()).toEqual(['get_auth_session', 'refresh_auth_session']);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
  });

  it('clears the session and the record when the credentials are refused', async () => {
    const fake = createFakeApp({
      handlers: {
        get_auth_session: () => SESSION,
        refresh_auth_session: () => {
          throw refused(401);
        },
        clear_auth_session: () => null,
      },
      local: { [LEGACY_ACCOUNT_KEY]: record },
    });
    await expect(restoreAuthSession(fake.app.invoke, fake.app.localStorage)).resolves.toBeNull();
    expect(fake.commandsSent()).toEqual(['get_auth_session', 'refresh_auth_session', 'clear_auth_session']);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
  });

  it('keeps the session and the record when the renewal fails otherwise', async () => {
    const fake = createFakeApp({
      handlers: {
        get_auth_session: () => SESSION,
        refresh_auth_session: () => {
          throw 'Échec réseau pendant le rafraîchissement: timeout';
        },
      },
      local: { [LEGACY_ACCOUNT_KEY]: record },
    });
    const failure = await restoreAuthSession(fake.app.invoke, fake.app.localStorage).catch((e) => e);
    expect(failure).toBeInstanceOf(SessionRenewalError);
    expect(failure.message).toBe('Échec réseau pendant le rafraîchissement: timeout');
    expect(failure.storedSession).toEqual(SESSION);
    expect(fake.commandsSent()).toEqual(['get_auth_session', 'refresh_auth_session']);
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
  });

  it('fails with the clear failure when clearing a refused session fails', async () => {
    const fake = createFakeApp({
      handlers: {
        get_auth_session: () => SESSION,
        refresh_auth_session: () => {
          throw 'Aucune session auth enregistrée.';
        },
        clear_auth_session: () => {
          throw 'Impossible de résoudre les dossiers du launcher.';
        },
      },
    });
    await expect(restoreAuthSession(fake.app.invoke, fake.app.localStorage)).rejects.toBe(
      'Impossible de résoudre les dossiers du launcher.',
    );
  });

  it('imports the record once when no session is stored', async () => {
    const imported = { username: 'Alex', uuid: 'u-9', isActive: true };
    for (const [reply, expected] of [
      [() => imported, imported],
      [() => null, null],
      [
        () => {
          throw refused(400);
        },
        null,
      ],
      [
        () => {
          throw 'invalid args `payload` for command `import_legacy_auth_session`: missing field `minecraftAccessToken`';
        },
        null,
      ],
    ]) {
      const fake = createFakeApp({
        handlers: { get_auth_session: () => null, import_legacy_auth_session: reply },
        local: { [LEGACY_ACCOUNT_KEY]: record },
      });
      await expect(restoreAuthSession(fake.app.invoke, fake.app.localStorage)).resolves.toEqual(expected);
      expect(fake.calls[1]).toEqual({
        cmd: 'import_legacy_auth_session',
        args: { payload: { username: 'Alex', uuid: 'u-9', accessToken: 'a', refreshToken: 'r' } },
      });
      expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(false);
    }
  });

  it('keeps the record when its import fails on the network', async () => {
    const fake = createFakeApp({
      handlers: {
        get_auth_session: () => null,
        import_legacy_auth_session: () => {
          throw 'Échec réseau pendant le rafraîchissement: timeout';
        },
      },
      local: { [LEGACY_ACCOUNT_KEY]: record },
    });
    const failure = await restoreAuthSession(fake.app.invoke, fake.app.localStorage).catch((e) => e);
    expect(failure).toBeInstanceOf(SessionRenewalError);
    expect(failure.storedSession).toBeNull();
    expect(fake.app.localStorage.has(LEGACY_ACCOUNT_KEY)).toBe(true);
  });

  it('sends nothing more without a session or a record, and fails with get_auth_session', async () => {
    const fake = createFakeApp({ handlers: { get_auth_session: () => null } });
    await expect(restoreAuthSession(fake.app.invoke, fake.app.localStorage)).resolves.toBeNull();
    expect(fake.commandsSent()).toEqual(['get_auth_session']);
    const broken = createFakeApp({
      handlers: {
        get_auth_session: () => {
          throw 'Impossible de résoudre les dossiers du launcher.';
        },
      },
    });
    await expect(restoreAuthSession(broken.app.invoke, broken.app.localStorage)).rejects.toBe(
      'Impossible de résoudre les dossiers du launcher.',
    );
  });
});
