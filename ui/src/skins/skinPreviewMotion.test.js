import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PREVIEW,
  createPreviewMotion,
  previewFrameInterval,
  previewPixelRatio,
} from './skinPreviewMotion.js';

describe('preview motion', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // The display's frames come every 16 ms.
  const clock = {
    setTimer: (callback, ms) => setTimeout(callback, ms),
    clearTimer: (id) => clearTimeout(id),
    requestFrame: (callback) => setTimeout(callback, 16),
    cancelFrame: (id) => clearTimeout(id),
    now: () => Date.now(),
  };
  const viewer = () => ({ playerWrapper: { rotation: { y: 0 } }, render: vi.fn() });
  const pictures = (v) => v.render.mock.calls.length;
  const started = (v, withoutCompositing = true) => {
    const getViewer = typeof v === 'function' ? v : () => v;
    const motion = createPreviewMotion(getViewer, { frameIntervalMs: previewFrameInterval(withoutCompositing), clock });
    motion.start();
    return motion;
  };
  // Within one picture of the turn (a degree, fifteen pictures a second).
  const expectAngle = (actual, expected) => expect(Math.abs(actual - expected)).toBeLessThanOrEqual((2 * Math.PI) / 360 + 1e-9);

  it.each([
    ['without compositing, fifteen pictures a second', true, 15 * 24],
    ['with compositing, one picture per display frame', false, 24000 / 16],
  ])('makes one turn in 24 s: %s', (_, withoutCompositing, perTurn) => {
    const v = viewer();
    started(v, withoutCompositing);
    expect(pictures(v)).toBe(1);
    vi.advanceTimersByTime(24000);
    expectAngle(v.playerWrapper.rotation.y, 2 * Math.PI);
    // Timers count whole milliseconds.
    expect(Math.abs(pictures(v) - 1 - perTurn)).toBeLessThanOrEqual(perTurn / 100 + 1);
  });

  it('stops on touch and turns again 2.5 s after the last one', () => {
    const v = viewer();
    const motion = started(v);
    vi.advanceTimersByTime(1000);
    motion.pause();
    const angle = v.playerWrapper.rotation.y;
    const drawn = pictures(v);
    vi.advanceTimersByTime(2000);
    motion.pause();
    vi.advanceTimersByTime(2499);
    // One picture per touch, no turn.
    expect([v.playerWrapper.rotation.y, pictures(v), motion.isTurning()]).toEqual([angle, drawn + 1, false]);
    vi.advanceTimersByTime(1 + 1000);
    expect(motion.isTurning()).toBe(true);
    expectAngle(v.playerWrapper.rotation.y, angle + PREVIEW.rotationSpeed);
  });

  it('never turns while a button is held', () => {
    const v = viewer();
    const motion = started(v);
    motion.press();
    vi.advanceTimersByTime(10000);
    expect(motion.isTurning()).toBe(false);
    motion.release();
    vi.advanceTimersByTime(2499);
    expect(motion.isTurning()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(motion.isTurning()).toBe(true);
  });

  it('draws nothing at all while it rests, and goes on from the angle where it stopped', () => {
    const v = viewer();
    const motion = started(v);
    vi.advanceTimersByTime(2000);
    motion.rest(true);
    const angle = v.playerWrapper.rotation.y;
    const drawn = pictures(v);
    // No frame, no timer: the window is left to sleep.
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(60000);
    expect([pictures(v), v.playerWrapper.rotation.y]).toEqual([drawn, angle]);
    motion.rest(false);
    vi.advanceTimersByTime(1000);
    expectAngle(v.playerWrapper.rotation.y, angle + PREVIEW.rotationSpeed);
  });

  it('rests from the start when asked before, and a touch while resting does not set it turning', () => {
    const v = viewer();
    const motion = createPreviewMotion(() => v, { frameIntervalMs: previewFrameInterval(true), clock });
    motion.rest(true);
    motion.start();
    // The first picture shows the model however it is.
    expect(pictures(v)).toBe(1);
    motion.pause();
    vi.advanceTimersByTime(5000);
    expect([motion.isTurning(), pictures(v), vi.getTimerCount()]).toEqual([false, 2, 0]);
    motion.rest(false);
    expect(motion.isTurning()).toBe(true);
  });

  it('does nothing once stopped or once the viewer is gone', () => {
    let v = viewer();
    const motion = started(v);
    motion.pause();
    motion.stop();
    vi.advanceTimersByTime(5000);
    expect(motion.isTurning()).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    const other = started(() => v);
    v = null;
    vi.advanceTimersByTime(5000);
    expect(other.isTurning()).toBe(false);
  });

  it('draws at the size the canvas is shown where the processor draws, and at most at pixel ratio 2 elsewhere', () => {
    expect([previewPixelRatio(3), previewPixelRatio(1.5), previewPixelRatio(undefined)]).toEqual([2, 1.5, 1]);
    expect([previewPixelRatio(3, true), previewPixelRatio(1, true)]).toEqual([1, 1]);
  });
});
