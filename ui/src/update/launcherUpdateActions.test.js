// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createLauncherUpdateActions } from './launcherUpdateActions.js';

const RELEASE = { rid: 3, currentVersion: '1.2.0', version: '1.3.0', date: '2026-11-02', body: 'Corrections' };
const INFO = { update: RELEASE, currentVersion: '1.2.0', version: '1.3.0', date: '2026-11-02', notes: 'Corrections' };

// The hook's state as a plain record; `feedbacks` lists every feedback shown.
function harness({ status = 'checking', info = null, check, downloadAndInstall } = {}) {
  const state = {
    status,
    info,
    feedback: null,
    isChecking: false,
    isInstalling: false,
    installFailure: null,
    feedbacks: [],
  };
  const updater = {
    check: vi.fn(check ?? (async () => null)),
    downloadAndInstall: vi.fn(downloadAndInstall ?? (async () => null)),
  };
  const set = {
    status: (v) => (state.status = v),
    info: (v) => (state.info = v),
    feedback: (v) => {
      state.feedback = v;
      state.feedbacks.push(v);
    },
    isChecking: (v) => (state.isChecking = v),
    isInstalling: (v) => (state.isInstalling = v),
    installFailure: (v) => (state.installFailure = v),
  };
  const actions = createLauncherUpdateActions({ updater, latest: () => state, set });
  return { state, updater, actions };
}

const NETWORK = 'error sending request: connection refused';

describe('the one update check', () => {
  // [case, byPlayer, starting status, check answer, status after, feedback after]
  const table = [
    ['page load, nothing found', false, 'checking', null, 'clear', null],
    ['page load, a release', false, 'checking', RELEASE, 'required', { tone: 'success', message: 'Mise à jour disponible' }],
    ['page load, failure', false, 'checking', new Error(NETWORK), 'warning', null],
    ['player, nothing found after a warning', true, 'warning', null, 'clear', { tone: 'success', message: 'Le launcher est déjà à jour' }],
    ['player, a release', true, 'clear', RELEASE, 'required', { tone: 'success', message: 'Mise à jour disponible' }],
    [
      'player, failure',
      true,
      'clear',
      new Error(NETWORK),
      'warning',
      { tone: 'error', message: 'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.' },
    ],
    [
      'player, failure while a release is required',
      true,
      'required',
      new Error(NETWORK),
      'required',
      { tone: 'error', message: 'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.' },
    ],
  ];
  it.each(table)('%s', async (_, byPlayer, status, answer, after, feedback) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { state, updater, actions } = harness({
      status,
      check: async () => {
        if (answer instanceof Error) throw answer;
        return answer;
      },
    });
    await actions.check({ byPlayer });
    expect(updater.check).toHaveBeenCalledWith({ timeout: 5000 });
    expect(state.status).toBe(after);
    expect(state.feedback).toEqual(feedback);
    expect(state.info).toEqual(answer && !(answer instanceof Error) ? INFO : null);
    expect(state.isChecking).toBe(false);
    // Only the silent check at page load writes its failure to the console.
    expect(warn.mock.calls.length).toBe(!byPlayer && answer instanceof Error ? 1 : 0);
    warn.mockRestore();
  });

  it("shows the player's check under way, and ignores a second click meanwhile", async () => {
    let answer;
    const { state, updater, actions } = harness({ status: 'clear', check: () => new Promise((r) => (answer = r)) });
    const first = actions.check({ byPlayer: true });
    expect(state).toMatchObject({ isChecking: true, feedback: { tone: 'loading', message: "Recherche d'une mise à jour..." } });
    await actions.check({ byPlayer: true });
    expect(updater.check).toHaveBeenCalledTimes(1);
    answer(null);
    await first;
    expect(state.isChecking).toBe(false);
  });

  it('drops an answer that arrives after the page has gone', async () => {
    const { state, actions } = harness({ check: async () => RELEASE });
    await actions.check({ isCurrent: () => false });
    expect(state).toMatchObject({ status: 'checking', info: null, feedback: null });
  });
});

describe('installation', () => {
  it('downloads with progress and stays installing until the launcher closes', async () => {
    const { state, updater, actions } = harness({
      status: 'required',
      info: INFO,
      downloadAndInstall: async (_, onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: 200 } });
        onEvent({ event: 'Progress', data: { chunkLength: 100 } });
        onEvent({ event: 'Finished' });
      },
    });
    await actions.install();
    expect(updater.downloadAndInstall.mock.calls[0][0]).toBe(RELEASE);
    expect(updater.downloadAndInstall.mock.calls[0][2]).toEqual({ timeout: 120000 });
    expect(state.feedbacks.map((f) => f.message)).toEqual([
      'Téléchargement de la mise à jour...',
      'Téléchargement de la mise à jour... 0%',
      'Téléchargement de la mise à jour... 50%',
      'Téléchargement de la mise à jour... 50%',
      'Mise à jour installée, le launcher va se fermer',
    ]);
    expect(state).toMatchObject({ status: 'installing', isInstalling: true });
    // Installed: a second click and a check both stay still.
    await actions.install();
    await actions.check({ byPlayer: true });
    expect(updater.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(updater.check).not.toHaveBeenCalled();
  });

  it('returns to required after a failure, so that it can be tried again', async () => {
    const signature = 'Signature de mise à jour invalide. Installation bloquée.';
    const { state, updater, actions } = harness({
      status: 'required',
      info: INFO,
      check: async () => RELEASE,
      downloadAndInstall: async () => {
        throw new Error('invalid updater signature');
      },
    });
    await actions.install();
    expect(state).toMatchObject({
      status: 'required',
      isInstalling: false,
      feedback: { tone: 'error', message: signature },
      installFailure: signature,
    });

    // The failure's text stays until the next press, which takes it away at once.
    let fail;
    updater.downloadAndInstall.mockImplementationOnce(() => new Promise((_, reject) => (fail = reject)));
    const again = actions.install();
    expect(state.installFailure).toBe(null);
    fail(new Error(NETWORK));
    await again;
    expect(updater.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(state.installFailure).toBe('Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.');
    // ... or until the next check.
    await actions.check({ byPlayer: true });
    expect(state).toMatchObject({ status: 'required', installFailure: null });
  });

  it('does nothing without a release', async () => {
    const { state, updater, actions } = harness({ status: 'clear' });
    await actions.install();
    expect(updater.downloadAndInstall).not.toHaveBeenCalled();
    expect(state.status).toBe('clear');
  });
});

describe("the main button's first say", () => {
  it.each([
    ['required', true, 1],
    ['warning', false, 0],
    ['clear', false, 0],
  ])('with the update status %s the press is taken: %s', (status, taken, installs) => {
    const { state, updater, actions } = harness({ status, info: status === 'required' ? INFO : null });
    // Answered at once, with the installation's busy state already set.
    expect(actions.takePrimaryAction()).toBe(taken);
    expect(state.isInstalling).toBe(taken);
    expect(updater.downloadAndInstall).toHaveBeenCalledTimes(installs);
  });
});
