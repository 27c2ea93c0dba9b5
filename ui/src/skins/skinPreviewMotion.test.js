import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPreviewMotion, previewPixelRatio } from './skinPreviewMotion.js';

describe('preview motion', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const viewer = () => ({ autoRotate: true, renderPaused: false, render: vi.fn() });

  it('stops on touch and turns again 2.5 s after the last one', () => {
    const v = viewer();
    const motion = createPreviewMotion(() => v);
    motion.pause();
    expect([v.autoRotate, v.renderPaused, v.render.mock.calls.length]).toEqual([false, true, 1]);
    vi.advanceTimersByTime(2000);
    motion.pause();
    vi.advanceTimersByTime(2499);
    expect(v.autoRotate).toBe(false);
    vi.advanceTimersByTime(1);
    expect([v.autoRotate, v.renderPaused]).toEqual([true, false]);
  });

  it('never turns while a button is held', () => {
    const v = viewer();
    const motion = createPreviewMotion(() => v);
    motion.press();
    vi.advanceTimersByTime(10000);
    expect(v.autoRotate).toBe(false);
    motion.release();
    vi.advanceTimersByTime(2500);
    expect(v.autoRotate).toBe(true);
  });

  it('does nothing once the viewer is gone or stopped', () => {
    let v = viewer();
    const motion = createPreviewMotion(() => v);
    motion.pause();
    motion.stop();
    vi.advanceTimersByTime(5000);
    expect(v.autoRotate).toBe(false);
    motion.pause();
    v = null;
    vi.advanceTimersByTime(5000);
  });

  it('draws at most at pixel ratio 2', () => {
    expect([previewPixelRatio(3), previewPixelRatio(1.5), previewPixelRatio(undefined)]).toEqual([2, 1.5, 1]);
  });
});
