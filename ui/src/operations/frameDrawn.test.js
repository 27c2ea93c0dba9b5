// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FRAME_WAIT_LIMIT_MS, frameDrawn } from './frameDrawn.js';

// A window whose frames the test draws one at a time.
function fakeWindow(visibilityState = 'visible') {
  const callbacks = [];
  return {
    document: { visibilityState },
    setTimeout: (...args) => setTimeout(...args),
    clearTimeout: (timer) => clearTimeout(timer),
    requestAnimationFrame: (callback) => callbacks.push(callback),
    drawFrame: () => callbacks.splice(0).forEach((callback) => callback()),
  };
}

function watch(promise) {
  const state = { resolved: false };
  promise.then(() => {
    state.resolved = true;
  });
  return state;
}
const settle = () => Promise.resolve().then(() => Promise.resolve());

afterEach(() => vi.useRealTimers());

describe('frameDrawn', () => {
  it('resolves once the next frame has been drawn, not before', async () => {
    vi.useFakeTimers();
    const win = fakeWindow();
    const drawn = watch(frameDrawn(win));
    await settle();
    expect(drawn.resolved).toBe(false);
    win.drawFrame();
    await settle();
    expect(drawn.resolved).toBe(false);
    win.drawFrame();
    await settle();
    expect(drawn.resolved).toBe(true);
  });

  it('waits for no frame in a hidden page, and for none longer than the limit', async () => {
    vi.useFakeTimers();
    const hidden = watch(frameDrawn(fakeWindow('hidden')));
    await settle();
    expect(hidden.resolved).toBe(true);

    const stalled = watch(frameDrawn(fakeWindow()));
    vi.advanceTimersByTime(FRAME_WAIT_LIMIT_MS - 1);
    await settle();
    expect(stalled.resolved).toBe(false);
    vi.advanceTimersByTime(1);
    await settle();
    expect(stalled.resolved).toBe(true);
  });
});
