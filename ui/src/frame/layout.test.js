import { describe, expect, it } from 'vitest';
import { detectLayoutProfile, fixWindowSize, windowSizeForProfile } from './layout.js';

const screen = (availHeight) => ({ screen: { availHeight } });

describe('layout profiles', () => {
  it.each([
    [1080, 'layout-1080'],
    [1081, 'layout-1440'],
    [768, 'layout-1080'],
    [1440, 'layout-1440'],
  ])('an available height of %i gives %s', (height, profile) => {
    expect(detectLayoutProfile(screen(height))).toBe(profile);
  });

  it('takes the tall profile without a window', () => {
    expect(detectLayoutProfile(undefined)).toBe('layout-1440');
  });

  it('keeps the profile size unless the screen is shorter', () => {
    expect(windowSizeForProfile('layout-1080', screen(1080))).toEqual({ width: 1240, height: 820 });
    expect(windowSizeForProfile('layout-1440', screen(1081))).toEqual({ width: 1400, height: 950 });
    expect(windowSizeForProfile('layout-1080', screen(768))).toEqual({ width: 1240, height: 768 });
  });

  it('removes the limits before resizing and stops at the first failure', async () => {
    const calls = [];
    const windowHandle = (failOn) =>
      Object.fromEntries(
        ['setMinSize', 'setMaxSize', 'setResizable', 'setSize'].map((name) => [
          name,
          async (value) => {
            calls.push([name, value]);
            if (name === failOn) throw 'refusé';
          },
        ]),
      );
    const size = { width: 1240, height: 820 };
    await fixWindowSize(windowHandle(), size);
    expect(calls).toEqual([
      ['setMinSize', null],
      ['setMaxSize', null],
      ['setResizable', false],
      ['setSize', size],
      ['setMinSize', size],
      ['setMaxSize', size],
    ]);
    calls.length = 0;
    await expect(fixWindowSize(windowHandle('setSize'), size)).rejects.toBe('refusé');
    expect(calls.map(([name]) => name)).toEqual(['setMinSize', 'setMaxSize', 'setResizable', 'setSize']);
  });
});
