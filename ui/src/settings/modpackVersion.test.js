import { describe, expect, it } from 'vitest';
import {
  INSTALLED_MODPACK_VERSION_KEY,
  modpackVersionLabel,
  readInstalledModpackVersion,
  rememberInstalledModpackVersion,
} from './modpackVersion.js';

const state = (status, packVersion, missing = 0) => ({
  status,
  packName: 'Quorvane',
  packVersion,
  totalFiles: 3,
  missingFiles: Array(missing).fill('mods/a.jar'),
  outdatedFiles: [],
  extraFiles: [],
});

describe('modpackVersionLabel', () => {
  it.each([
    ['no state', null, null, 'Modpack : non installé'],
    ['up to date', state('ready', '2.5.0'), '2.4.0', 'Modpack : 2.5.0'],
    ['a newer pack on the server', state('outdated', '2.5.0'), '2.4.0', 'Modpack : 2.4.0 (2.5.0 disponible)'],
    ['never installed', state('missing', '2.5.0', 3), null, 'Modpack : non installé (2.5.0 disponible)'],
    ['every file gone since', state('missing', '2.5.0', 3), '2.4.0', 'Modpack : non installé (2.5.0 disponible)'],
    ['some files gone', state('missing', '2.5.0', 1), '2.4.0', 'Modpack : 2.4.0 (2.5.0 disponible)'],
    ['same version, files changed', state('outdated', '2.4.0'), '2.4.0', 'Modpack : 2.4.0 (fichiers à synchroniser)'],
  ])('%s', (_, modpack, installed, label) => {
    expect(modpackVersionLabel(modpack, installed)).toBe(label);
  });
});

describe('installed version memory', () => {
  const memory = () => {
    const map = new Map();
    return { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v), map };
  };
  it('keeps only what was seen complete', () => {
    const storage = memory();
    rememberInstalledModpackVersion(state('outdated', '2.5.0'), storage);
    expect(readInstalledModpackVersion(storage)).toBeNull();
    rememberInstalledModpackVersion(state('ready', '2.4.0'), storage);
    rememberInstalledModpackVersion(null, storage);
    expect(storage.map.get(INSTALLED_MODPACK_VERSION_KEY)).toBe('2.4.0');
    expect(readInstalledModpackVersion(storage)).toBe('2.4.0');
  });
  it('survives a storage that refuses', () => {
    const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } };
    expect(() => rememberInstalledModpackVersion(state('ready', '2.4.0'), refusing)).not.toThrow();
    expect(readInstalledModpackVersion(refusing)).toBeNull();
  });
});
