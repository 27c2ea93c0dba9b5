import { describe, expect, it } from 'vitest';
import { FOLD_AFTER_CHARS, errorHeadline, foldErrorText, isUpdateOffer } from './statusText.js';
import { UPDATE_GATE_MESSAGE } from '../update/launcherUpdate.js';

const REPORT =
  "Impossible de telecharger un fichier du modpack depuis 'https://contenu.quorvane.invalid/mods/jei.jar'. " +
  'URL: https://contenu.quorvane.invalid/mods/jei.jar. Statut HTTP: 503 Service Unavailable. Content-Length: 162 octets.';

describe('foldErrorText', () => {
  it.each([
    ['a short text stays whole', 'Le runtime Java du launcher est introuvable. (javaRuntimeMissing)', 'Le runtime Java du launcher est introuvable. (javaRuntimeMissing)', ''],
    ['a report shows its first sentence', REPORT, "Impossible de telecharger un fichier du modpack depuis 'https://contenu.quorvane.invalid/mods/jei.jar'.", REPORT.slice(REPORT.indexOf("'. ") + 2)],
  ])('%s', (_, text, summary, details) => {
    expect(foldErrorText(text)).toEqual({ summary, details });
  });

  it('cuts a long first sentence at a blank, and never loses a character', () => {
    const words = 'mot '.repeat(80).trim();
    const { summary, details } = foldErrorText(words);
    expect(summary.length).toBeLessThanOrEqual(FOLD_AFTER_CHARS);
    expect(summary.endsWith('mot')).toBe(true);
    expect(summary + details).toBe(words);
    const solid = 'x'.repeat(400);
    expect(foldErrorText(solid)).toEqual({ summary: solid.slice(0, FOLD_AFTER_CHARS), details: solid.slice(FOLD_AFTER_CHARS) });
  });

  it('does not take a dot inside an address for the end of a sentence', () => {
    const text = `Echec sur https://a.b.c/d.jar et ${'suite '.repeat(40)}`;
    expect(foldErrorText(text).summary).not.toBe('Echec sur https://a.');
  });
});

describe('status line roles', () => {
  const flow = { status: 'error', message: 'Une erreur est survenue pendant le lancement', tone: 'error', error: 'détail', isRunning: false };
  it('gives a headline only to a flow that ended in error with a detail', () => {
    expect(errorHeadline(flow)).toBe('Une erreur est survenue pendant le lancement');
    expect(errorHeadline({ ...flow, error: null })).toBeNull();
    expect(errorHeadline({ ...flow, status: 'unauthenticated', message: 'Connecte-toi' })).toBeNull();
  });

  it('tells the update offer from a failure', () => {
    expect(isUpdateOffer({ ...flow, message: UPDATE_GATE_MESSAGE, error: null })).toBe(true);
    expect(isUpdateOffer({ ...flow, message: UPDATE_GATE_MESSAGE, error: null, tone: 'loading' })).toBe(false);
    expect(isUpdateOffer(flow)).toBe(false);
  });
});
