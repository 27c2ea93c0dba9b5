import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { SETTINGS_STORAGE_KEY } from './launcherSettings.js';
import { useSettingsDrawer } from './useSettingsDrawer.js';

// A core that answers presence changes late, one after the other as its
// command queue does, each when the test says so; it holds what it accepted.
function lateCore(initial) {
  const core = { enabled: initial, waiting: [] };
  core.invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      if (cmd !== 'set_discord_presence_enabled') throw new Error(`unexpected ${cmd}`);
      core.waiting.push({ args, resolve, reject });
    });
  core.answer = async (accepted) => {
    const next = core.waiting.shift();
    if (accepted) {
      core.enabled = next.args.enabled;
      next.resolve(null);
    } else {
      next.reject('Impossible de modifier la configuration du launcher.');
    }
    await act(async () => {});
  };
  return core;
}

describe('the presence switch with late answers', () => {
  let container;
  let root;
  let drawer;

  function Probe({ invoke }) {
    drawer = useSettingsDrawer({ invoke });
    return null;
  }
  const stored = () => JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY));
  const shown = () => drawer.settings.discordRichPresenceEnabled;
  const toggle = () => act(() => drawer.panelProps.onToggleDiscordPresence());

  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    window.__QUORVANE__ = { invoke: () => Promise.resolve('1.2.0') };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(
      SETTINGS_STORAGE_KEY,
      '{"maxMemoryMb":4096,"showLaunchConsole":false,"discordRichPresenceEnabled":true,"launcherWindowBehavior":"stay_visible"}',
    );
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
  });
  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    delete window.__QUORVANE__;
    localStorage.clear();
    vi.restoreAllMocks();
  });

  // Toggles sent before any answer, then the answers in order: after each
  // refusal, and once every toggle has answered, the switch and the stored
  // record show what the core holds.
  it.each([
    ['one refused', [false]],
    ['two refused', [false, false]],
    ['the first accepted, the second refused', [true, false]],
    ['the first refused, the second accepted', [false, true]],
    ['the first refused, the next two accepted', [false, true, true]],
    ['two accepted', [true, true]],
  ])('%s', async (_, answers) => {
    const core = lateCore(true);
    act(() => root.render(createElement(Probe, { invoke: core.invoke })));
    let showing = true;
    for (let i = 0; i < answers.length; i += 1) {
      await toggle();
      showing = !showing;
      expect(shown()).toBe(showing);
    }
    expect(core.waiting.map((w) => w.args.enabled)).toEqual(answers.map((_, i) => i % 2 === 1));
    for (const [i, accepted] of answers.entries()) {
      await core.answer(accepted);
      if (!accepted || i === answers.length - 1) {
        expect(shown()).toBe(core.enabled);
        expect(stored().discordRichPresenceEnabled).toBe(core.enabled);
      }
    }
  });

  it('keeps a memory change made while a toggle waited, in the page and in storage', async () => {
    const core = lateCore(true);
    act(() => root.render(createElement(Probe, { invoke: core.invoke })));
    await toggle();
    act(() => drawer.panelProps.onMemoryChange({ target: { value: '5120' } }));
    await toggle();
    act(() => drawer.panelProps.onToggleLaunchConsole());
    await core.answer(false);
    await core.answer(false);
    expect(drawer.settings).toMatchObject({ maxMemoryMb: 5120, showLaunchConsole: true, discordRichPresenceEnabled: true });
    expect(stored()).toEqual({
      maxMemoryMb: 5120,
      showLaunchConsole: true,
      discordRichPresenceEnabled: true,
      launcherWindowBehavior: 'stay_visible',
    });
    expect(console.error).toHaveBeenCalledWith('Failed to persist Discord Rich Presence setting', expect.anything());
  });
});
