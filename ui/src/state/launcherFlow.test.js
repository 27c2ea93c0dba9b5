import { describe, expect, it, vi } from 'vitest';
import {
  INITIAL_BUTTON_PROGRESS,
  INITIAL_FLOW,
  LAUNCHER_STATUSES,
  deriveFlowFlags,
  getPrimaryActionLabel,
  isBusyStatus,
  nextButtonProgress,
  nextFlowState,
  progressTargetForStatus,
  settledFlow,
  toneForStatus,
} from './launcherFlow.js';
import { describeModpackDifferences, formatCount } from './format.js';
import { toDiscordActivity } from './presence.js';

const account = { username: 'Alex', uuid: 'u', isActive: true };
const readyPack = { status: 'ready', packName: 'Quorvane', packVersion: '2.4.0', missingFiles: [], totalFiles: 120 };

// status → [default tone, busy, progress target, label while signed in, presence]
const TABLE = {
  booting: ['loading', true, null, 'Préparer le launcher', 'openingLauncher'],
  unauthenticated: [null, false, null, 'Préparer le launcher', 'inLauncher'],
  authenticating: ['loading', true, null, 'Préparer le launcher', 'preparingLauncher'],
  authenticated: ['loading', false, null, 'Préparer le launcher', 'inLauncher'],
  checking_java: ['loading', true, 18, 'Vérification de Java...', 'preparingLauncher'],
  installing_java: ['loading', true, 36, 'Installation de Java...', 'preparingLauncher'],
  checking_minecraft: ['loading', true, 58, 'Vérification de Minecraft...', 'preparingLauncher'],
  installing_minecraft: ['loading', true, 78, 'Préparation de Minecraft...', 'preparingLauncher'],
  checking_modpack: ['loading', true, null, 'Vérification du modpack...', 'preparingLauncher'],
  syncing_modpack: ['loading', true, null, 'Synchronisation du modpack...', 'preparingLauncher'],
  modpack_missing: ['loading', false, null, 'Préparer le launcher', 'inLauncher'],
  modpack_outdated: ['loading', false, null, 'Préparer le launcher', 'inLauncher'],
  resetting_instance: ['loading', true, null, 'Réinitialisation...', 'preparingLauncher'],
  launching: ['loading', true, null, 'Lancement...', 'launchingGame'],
  ready: ['success', false, null, 'Préparer le launcher', 'inLauncher'],
  error: ['error', false, null, 'Préparer le launcher', 'inLauncher'],
};

describe('flow statuses', () => {
  it('gives each status its tone, busy flag, progress target, busy label and presence', () => {
    expect(Object.keys(TABLE)).toEqual(LAUNCHER_STATUSES);
    for (const [status, [tone, busy, target, label, activity]] of Object.entries(TABLE)) {
      const flow = { ...INITIAL_FLOW, status };
      expect([status, toneForStatus(status)]).toEqual([status, tone]);
      expect([status, isBusyStatus(status)]).toEqual([status, busy]);
      expect([status, progressTargetForStatus(status)]).toEqual([status, target && { target, mode: 'staged' }]);
      expect([status, getPrimaryActionLabel(flow, account, false, null, null)]).toEqual([status, label]);
      expect([status, toDiscordActivity(flow)]).toEqual([status, activity]);
      expect(toDiscordActivity({ ...flow, isRunning: true })).toBeNull();
    }
  });

  it('labels the main button by account, running game and held state', () => {
    const flow = (status, isRunning = false) => ({ ...INITIAL_FLOW, status, isRunning });
    expect(getPrimaryActionLabel(flow('booting'), null)).toBe('Vérification...');
    // Signed in while the start-up could not reach the services: a press retries it.
    expect(getPrimaryActionLabel(flow('error'), account, false, null, null, true)).toBe('Réessayer');
    expect(getPrimaryActionLabel(flow('checking_java'), account, false, null, null, true)).toBe('Vérification de Java...');
    expect(getPrimaryActionLabel(flow('error', true), account, false, null, null, true)).toBe('Arrêter le jeu');
    expect(getPrimaryActionLabel(flow('authenticating'), null)).toBe('Connexion...');
    expect(getPrimaryActionLabel(flow('error'), null)).toBe('Connexion à Microsoft');
    expect(getPrimaryActionLabel(flow('checking_java', true), account)).toBe('Arrêter le jeu');
    const resting = flow('ready');
    expect(getPrimaryActionLabel(resting, account, true, null, null)).toBe('Réessayer');
    expect(getPrimaryActionLabel(resting, account, true, readyPack, 'panne')).toBe('Réessayer');
    expect(getPrimaryActionLabel(resting, account, true, { ...readyPack, status: 'missing' })).toBe('Installer le modpack');
    expect(getPrimaryActionLabel(resting, account, true, { ...readyPack, status: 'outdated' })).toBe('Mettre à jour');
    expect(getPrimaryActionLabel(resting, account, true, readyPack, null)).toBe('Jouer');
  });

  it('never keeps the previous message, falls back to the default tone and keeps the running flag', () => {
    const running = { status: 'ready', message: 'Minecraft est lancé', tone: 'success', error: 'x', isRunning: true };
    expect(nextFlowState(running, 'checking_java')).toEqual({
      status: 'checking_java',
      message: null,
      tone: 'loading',
      error: null,
      isRunning: true,
    });
    expect(nextFlowState(running, 'unauthenticated', { message: 'm', tone: null, isRunning: false })).toEqual({
      status: 'unauthenticated',
      message: 'm',
      tone: null,
      error: null,
      isRunning: false,
    });
    expect(nextFlowState(INITIAL_FLOW, 'error', { message: 'h', tone: 'error', error: 'd' }).error).toBe('d');
  });
});

describe('progress fill', () => {
  const walk = (statuses, start = INITIAL_BUTTON_PROGRESS) => {
    const seen = [];
    let progress = start;
    for (const status of statuses) {
      progress = nextButtonProgress(progress, status);
      seen.push(progress.active ? progress.fillPercent : 0);
    }
    return { seen, progress };
  };

  it('grows through a preparation, never goes back, and drops at the first other status', () => {
    const { seen } = walk([
      'checking_java',
      'installing_java',
      'checking_minecraft',
      'installing_minecraft',
      'checking_minecraft',
      'checking_java',
      'checking_minecraft',
      'checking_modpack',
      'checking_java',
    ]);
    expect(seen).toEqual([18, 36, 58, 78, 78, 78, 78, 0, 18]);
  });

  it('is staged while it shows and stays the same object when already idle', () => {
    expect(nextButtonProgress(INITIAL_BUTTON_PROGRESS, 'checking_minecraft')).toEqual({
      active: true,
      mode: 'staged',
      fillPercent: 58,
    });
    expect(nextButtonProgress(INITIAL_BUTTON_PROGRESS, 'ready')).toBe(INITIAL_BUTTON_PROGRESS);
  });
});

describe('settling the flow', () => {
  it('takes the first matching row and passes the running flag on', () => {
    const missing = { ...readyPack, status: 'missing', missingFiles: ['a', 'b', 'c'] };
    const outdated = { ...readyPack, status: 'outdated', missingFiles: ['a'], outdatedFiles: ['b', 'c', 'd'] };
    expect(settledFlow(false, missing, null, true)).toEqual([
      'authenticated',
      {
        message: "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack",
        tone: 'loading',
        error: null,
        isRunning: true,
      },
    ]);
    expect(settledFlow(false, readyPack, null, false)[1].message).toBe(
      'Connexion réussie ! Il reste juste à préparer Java, Minecraft et Forge. Le modpack 2.4.0 est déjà à jour',
    );
    expect(settledFlow(false, null, 'hors ligne', false)[1].message).toBe(
      "Connexion réussie ! Il reste juste à préparer Java, Minecraft et Forge. Impossible de vérifier le modpack pour l'instant : hors ligne",
    );
    expect(settledFlow(true, readyPack, 'hors ligne', true)).toEqual([
      'error',
      { message: "Impossible de vérifier le modpack pour l'instant", tone: 'error', error: 'hors ligne', isRunning: true },
    ]);
    expect(settledFlow(true, null, null, false)[1].error).toBe(
      "Le launcher n'a pas réussi à lire les informations du modpack.",
    );
    expect(settledFlow(true, { ...missing, missingFiles: ['a', 'b', 'c'], totalFiles: 120 }, null, false)[1].message).toBe(
      'Le modpack Quorvane 2.4.0 doit être installé (3/120 fichiers manquants)',
    );
    expect(settledFlow(true, outdated, null, false)).toEqual([
      'modpack_outdated',
      {
        message: 'Le modpack Quorvane 2.4.0 doit être mis à jour (1 mod manquant, 3 mods à retélécharger)',
        tone: 'loading',
        error: null,
        isRunning: false,
      },
    ]);
    expect(settledFlow(true, readyPack, null, false)[0]).toBe('ready');
    expect(settledFlow(true, readyPack, null, false)[1].message).toBe('Tout est prêt, bon jeu !');
  });
});

describe('derived flags', () => {
  const base = {
    flow: { ...INITIAL_FLOW, status: 'ready' },
    buttonProgress: INITIAL_BUTTON_PROGRESS,
    isInstallingUpdate: false,
    gateOn: false,
    account,
    environmentReady: true,
    modpackState: readyPack,
    modpackError: null,
  };

  it('shows the ready actions only when the button offers Jouer and nothing else blocks', () => {
    expect(deriveFlowFlags(base)).toEqual({ isBusy: false, showStaticBusyButton: false, canShowReadyActions: true });
    for (const change of [
      { gateOn: true },
      { account: null },
      { flow: { ...base.flow, isRunning: true } },
      { flow: { ...base.flow, status: 'launching' } },
      { environmentReady: false },
      { modpackError: 'x' },
      { modpackState: { ...readyPack, status: 'missing' } },
    ]) {
      expect([change, deriveFlowFlags({ ...base, ...change }).canShowReadyActions]).toEqual([change, false]);
    }
  });

  it('is busy during an update installation and shows the static busy look without a fill', () => {
    expect(deriveFlowFlags({ ...base, isInstallingUpdate: true })).toMatchObject({ isBusy: true, showStaticBusyButton: true });
    const staged = { active: true, mode: 'staged', fillPercent: 18 };
    expect(
      deriveFlowFlags({ ...base, flow: { ...base.flow, status: 'checking_java' }, buttonProgress: staged }),
    ).toMatchObject({ isBusy: true, showStaticBusyButton: false });
  });
});

describe('counts', () => {
  it('takes the singular up to one', () => {
    expect([0, 1, 2].map((n) => formatCount(n, 'mod manquant', 'mods manquants'))).toEqual([
      '0 mod manquant',
      '1 mod manquant',
      '2 mods manquants',
    ]);
    expect(describeModpackDifferences({ missingFiles: [], outdatedFiles: [], extraFiles: [] })).toBe('');
    expect(describeModpackDifferences({ extraFiles: ['a', 'b'] })).toBe('2 mods à retirer');
  });
});

describe('presence requests', () => {
  it('completes the preparation at rest and sends the activity otherwise, logging failures', async () => {
    const { sendPresenceRequest } = await import('./presence.js');
    const calls = [];
    const invoke = vi.fn((cmd, args) => {
      calls.push([cmd, args]);
      return Promise.reject('down');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    sendPresenceRequest(invoke, { ...INITIAL_FLOW });
    sendPresenceRequest(invoke, { ...INITIAL_FLOW, status: 'ready' });
    sendPresenceRequest(invoke, { ...INITIAL_FLOW, status: 'error', isRunning: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toEqual([
      ['set_discord_activity', { activity: 'openingLauncher' }],
      ['complete_discord_preparation', {}],
    ]);
    expect(errors.mock.calls.map((c) => c[0])).toEqual([
      'Failed to update Discord Rich Presence activity',
      'Failed to complete Discord Rich Presence preparation',
    ]);
    errors.mockRestore();
  });
});
