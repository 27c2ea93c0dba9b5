import { afterEach, describe, expect, it } from 'vitest';
import { resolveSkinImageUrl } from './skinImageUrl.js';

describe('skin image addresses', () => {
  afterEach(() => {
    delete window.__QUORVANE__;
  });

  it.each([
    [null, null],
    ['', null],
    ['http://textures.minecraft.net/texture/abc', 'https://textures.minecraft.net/texture/abc'],
    ['HTTPS://example.test/a.png', 'HTTPS://example.test/a.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['blob:quorvane://localhost/1', 'blob:quorvane://localhost/1'],
    ['asset://localhost/%2Fa.png', 'asset://localhost/%2Fa.png'],
    ['/home/alex/.local/share/Launcher Quorvane/skins/a b.png', 'asset://localhost/%2Fhome%2Falex%2F.local%2Fshare%2FLauncher%20Quorvane%2Fskins%2Fa%20b.png'],
  ])('%s', (value, expected) => {
    expect(resolveSkinImageUrl(value)).toBe(expected);
  });

  it('lets the host name its own file addresses', () => {
    window.__QUORVANE__ = { convertFileSrc: (path) => `http://127.0.0.1:9/files${path}` };
    expect(resolveSkinImageUrl('/skins/a.png')).toBe('http://127.0.0.1:9/files/skins/a.png');
  });
});
