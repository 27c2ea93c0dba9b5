import { describe, expect, it } from 'vitest';
import {
  SETTINGS_STORAGE_KEY,
  clampMemoryMb,
  computeMemoryBounds,
  describeDetectedMemory,
  formatGigabytes,
  loadLauncherSettings,
  readDeviceMemoryGb,
  saveLauncherSettings,
} from './launcherSettings.js';

function memoryStorage(initial) {
  const data = new Map(initial === undefined ? [] : [[SETTINGS_STORAGE_KEY, initial]]);
  return {
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem: (key, value) => data.set(key, String(value)),
    stored: () => data.get(SETTINGS_STORAGE_KEY),
  };
}

const unreported = computeMemoryBounds(null);
const DEFAULTS = {
  maxMemoryMb: 4096,
  showLaunchConsole: false,
  discordRichPresenceEnabled: true,
  launcherWindowBehavior: 'stay_visible',
};

describe('memory bounds', () => {
  it.each([
    [null, 8192, null],
    [0, 8192, 0],
    [8, 6144, 8],
    [16, 12288, 16],
    [4, 4096, 4],
    [0.5, 4096, 0.5],
  ])('device memory %s GB gives a maximum of %s MB', (gb, maxMb, detected) => {
    expect(computeMemoryBounds(gb)).toEqual({
      minMb: 4096,
      maxMb,
      stepMb: 512,
      recommendedMb: 4096,
      detectedDeviceMemoryGb: detected,
    });
  });

  it('reads only a finite device memory', () => {
    expect(readDeviceMemoryGb({ deviceMemory: 8 })).toBe(8);
    expect(readDeviceMemoryGb({ deviceMemory: Number.NaN })).toBeNull();
    expect(readDeviceMemoryGb({})).toBeNull();
  });

  it('snaps to steps of 512 (halves up) inside the bounds', () => {
    expect([5000, 4352, 2048, 9999, Number.NaN].map((v) => clampMemoryMb(v, undefined, unreported))).toEqual([
      5120, 4608, 4096, 8192, 4096,
    ]);
    expect(clampMemoryMb(7000, 3000, unreported)).toBe(4096);
  });
});

describe('stored settings', () => {
  const load = (text) => {
    const storage = memoryStorage(text);
    return { settings: loadLauncherSettings(storage, unreported), stored: storage.stored() };
  };

  it('sanitises key by key and rewrites a stored object compact at once', () => {
    const text = JSON.stringify(
      { launcherWindowBehavior: 'Minimize', maxMemoryMb: 5000, showLaunchConsole: 'yes', extra: 1 },
      null,
      2,
    );
    const { settings, stored } = load(text);
    expect(settings).toEqual({ ...DEFAULTS, maxMemoryMb: 5120 });
    expect(stored).toBe(
      '{"maxMemoryMb":5120,"showLaunchConsole":false,"discordRichPresenceEnabled":true,"launcherWindowBehavior":"stay_visible"}',
    );
  });

  it.each([
    [{ maxMemoryMb: 4352 }, { maxMemoryMb: 4608 }],
    [{ maxMemoryMb: '6144' }, { maxMemoryMb: 4096 }],
    [{ maxMemoryMb: 2048 }, { maxMemoryMb: 4096 }],
    [{ maxMemoryMb: 65536 }, { maxMemoryMb: 8192 }],
    [{ launcherWindowBehavior: 'minimize', discordRichPresenceEnabled: false }, { launcherWindowBehavior: 'minimize', discordRichPresenceEnabled: false }],
    [{ launcherWindowBehavior: 'hide' }, {}],
    [{ showLaunchConsole: true }, { showLaunchConsole: true }],
  ])('%j loads as the defaults with %j', (stored, changes) => {
    expect(load(JSON.stringify(stored)).settings).toEqual({ ...DEFAULTS, ...changes });
  });

  it.each([['null'], ['42'], ['[1]'], ['{oops'], ['']])('%j gives the defaults and stays as stored', (text) => {
    expect(load(text)).toEqual({ settings: DEFAULTS, stored: text });
  });

  it('gives the defaults without writing when nothing is stored', () => {
    expect(load(undefined)).toEqual({ settings: DEFAULTS, stored: undefined });
  });

  it('saves a clamped copy', () => {
    const storage = memoryStorage();
    const saved = saveLauncherSettings({ ...DEFAULTS, maxMemoryMb: 4400 }, storage, unreported);
    expect(saved.maxMemoryMb).toBe(4608);
    expect(JSON.parse(storage.stored())).toEqual(saved);
  });
});

describe('memory texts', () => {
  it('writes gigabytes with a decimal comma when needed', () => {
    expect([4096, 4608, 12288, 5120, 6656].map(formatGigabytes)).toEqual(['4 Go', '4,5 Go', '12 Go', '5 Go', '6,5 Go']);
    expect(describeDetectedMemory(8)).toBe('environ 8 Go');
    expect(describeDetectedMemory(0.5)).toBe('environ 0,5 Go');
    expect(describeDetectedMemory(0)).toBe('non disponible');
    expect(describeDetectedMemory(null)).toBe('non disponible');
  });
});
