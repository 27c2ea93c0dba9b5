import { describe, expect, it } from 'vitest';
import { INITIAL_FLOW } from '../state/launcherFlow.js';
import {
  checkLauncherUpdate,
  createDownloadProgress,
  describeUpdaterError,
  displayedFlow,
  downloadFeedbackMessage,
  gatedPrimaryActionLabel,
} from './launcherUpdate.js';

describe('update check', () => {
  it('keeps the release with its notes, or nothing', async () => {
    const release = { rid: 7, currentVersion: '1.2.0', version: '1.3.0', date: '2025-01-02', body: 'Notes' };
    const updater = (answer) => ({ check: async ({ timeout }) => (timeout === 5000 ? answer : 'wrong timeout') });
    expect(await checkLauncherUpdate(updater(release), 5000)).toEqual({
      update: release,
      currentVersion: '1.2.0',
      version: '1.3.0',
      date: '2025-01-02',
      notes: 'Notes',
    });
    expect(await checkLauncherUpdate(updater(null), 5000)).toBeNull();
  });
});

describe('download progress', () => {
  const run = (events) => {
    const seen = [];
    const onEvent = createDownloadProgress((progress) => seen.push(progress));
    events.forEach(onEvent);
    return seen;
  };

  it('counts pieces against the announced total and never passes 100', () => {
    const seen = run([
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 600 } },
      { event: 'Progress', data: { chunkLength: 400 } },
      { event: 'Progress', data: { chunkLength: 50 } },
      { event: 'Finished' },
    ]);
    expect(seen.map((p) => p.percent)).toEqual([0, 60, 100, 100, 100]);
    expect(seen[3]).toEqual({ downloadedBytes: 1050, totalBytes: 1000, percent: 100 });
  });

  it('has no percentage while the size is unknown', () => {
    const seen = run([{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 10 } }]);
    expect(seen).toEqual([
      { downloadedBytes: 0, totalBytes: null, percent: null },
      { downloadedBytes: 10, totalBytes: null, percent: null },
    ]);
    expect(seen.map((p) => downloadFeedbackMessage(p.percent))).toEqual([
      'Téléchargement de la mise à jour...',
      'Téléchargement de la mise à jour...',
    ]);
    expect(downloadFeedbackMessage(60)).toBe('Téléchargement de la mise à jour... 60%');
  });
});

describe('updater error texts', () => {
  it.each([
    ['the signature could not be verified', 'Signature de mise à jour invalide. Installation bloquée.'],
    [{ message: 'Invalid updater signature' }, 'Signature de mise à jour invalide. Installation bloquée.'],
    ['failed to parse the release manifest', 'Les informations de mise à jour sont invalides.'],
    [{ message: 'bad', details: 'JSON at line 1' }, 'Les informations de mise à jour sont invalides.'],
    ['Connection refused', 'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.'],
    ['operation timed out', 'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.'],
    [new Error('pubkey missing'), expect.stringMatching(/^La clé publique de l'updater n'est pas configurée\. \S/)],
    ['Disque plein', 'Disque plein'],
    [{}, 'repli'],
  ])('%j gives its French text', (error, text) => {
    expect(describeUpdaterError(error, 'repli')).toEqual(text);
  });
});

describe('the gate', () => {
  const flow = { ...INITIAL_FLOW, status: 'ready', message: 'Tout est prêt, bon jeu !', tone: 'success', error: null };

  it('replaces the message and tone while a release is required or installing', () => {
    const gated = { ...flow, message: 'Une mise à jour du launcher est nécessaire avant de jouer', error: null };
    expect(displayedFlow({ ...flow, error: 'e' }, 'required', false)).toEqual({ ...gated, tone: 'error' });
    expect(displayedFlow(flow, 'installing', false)).toEqual({ ...gated, tone: 'loading' });
    expect(displayedFlow(flow, 'clear', true)).toEqual({ ...gated, tone: 'loading' });
  });

  it("shows a failed installation's text in the error tone until the next installation runs", () => {
    const failure = 'Signature de mise à jour invalide. Installation bloquée.';
    const shown = displayedFlow({ ...flow, status: 'error', error: 'e' }, 'required', false, failure);
    expect(shown).toEqual({ ...flow, status: 'error', message: null, error: failure, tone: 'error' });
    const gated = { ...flow, message: 'Une mise à jour du launcher est nécessaire avant de jouer', error: null };
    expect(displayedFlow(flow, 'installing', true, failure)).toEqual({ ...gated, tone: 'loading' });
    expect(displayedFlow(flow, 'required', false, null)).toEqual({ ...gated, tone: 'error' });
  });

  it('shows the warning only without an error, and leaves other statuses alone', () => {
    expect(displayedFlow(flow, 'warning', false)).toEqual({
      ...flow,
      message: 'Impossible de vérifier les mises à jour. Tu peux continuer',
      tone: 'loading',
    });
    const failed = { ...flow, status: 'error', error: 'détail' };
    expect(displayedFlow(failed, 'warning', false)).toBe(failed);
    expect(displayedFlow(flow, 'clear', false)).toBe(flow);
  });

  it('overrides the main button label', () => {
    expect(gatedPrimaryActionLabel('required', false, 'Jouer')).toBe('Mettre à jour le launcher');
    expect(gatedPrimaryActionLabel('installing', false, 'Jouer')).toBe('Installation...');
    expect(gatedPrimaryActionLabel('required', true, 'Jouer')).toBe('Installation...');
    expect(gatedPrimaryActionLabel('warning', false, 'Jouer')).toBe('Jouer');
  });
});
