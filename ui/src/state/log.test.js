import { afterEach, describe, expect, it, vi } from 'vitest';
import { logLauncherFlow, redactLogData } from './log.js';

afterEach(() => vi.restoreAllMocks());

describe('redactLogData', () => {
  it('redacts whole values under sensitive keys, whatever their case or shape', () => {
    expect(
      redactLogData({
        username: 'Alex',
        refreshToken: 'r',
        JvmArgs: ['-Xmx4G', '--accessToken', 'secret'],
        command: 'java -jar',
        nested: { minecraft_access_token: 'x', Authorization: 'Bearer y', ok: 1 },
      }),
    ).toEqual({
      username: 'Alex',
      refreshToken: '[redacted]',
      JvmArgs: '[redacted]',
      command: '[redacted]',
      nested: { minecraft_access_token: '[redacted]', Authorization: '[redacted]', ok: 1 },
    });
  });

  it('redacts texts that carry a marker, keeping a word without its trailing blank', () => {
    expect(redactLogData(['Bearer x', 'Bearer', 'un xsts', 'sans rien', 3, null, true])).toEqual([
      '[redacted-sensitive-text]',
      'Bearer',
      '[redacted-sensitive-text]',
      'sans rien',
      3,
      null,
      true,
    ]);
  });

  it('writes an object met twice as [circular], cycles included', () => {
    const shared = { id: 'main' };
    const looped = { name: 'a' };
    looped.self = looped;
    expect(redactLogData({ first: shared, second: shared, looped })).toEqual({
      first: { id: 'main' },
      second: '[circular]',
      looped: { name: 'a', self: '[circular]' },
    });
  });
});

describe('logLauncherFlow', () => {
  it('writes two arguments without data and a redacted third with data', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    logLauncherFlow('checking_java', 'Vérification de Java...');
    logLauncherFlow('unauthenticated', null);
    logLauncherFlow('launch', 'Minecraft lance', { pid: 42, command: ['java'] });
    expect(info.mock.calls).toEqual([
      ['[launcher-flow] checking_java', 'Vérification de Java...'],
      ['[launcher-flow] unauthenticated', ''],
      ['[launcher-flow] launch', 'Minecraft lance', { pid: 42, command: '[redacted]' }],
    ]);
  });
});
