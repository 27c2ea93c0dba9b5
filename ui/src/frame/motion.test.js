import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import {
  MOTION_IDLE_AFTER_MS,
  MOTION_PAUSED_CLASS,
  REDUCED_MOTION_QUERY,
  WORK_MOTION_PAUSED_CLASS,
  isDecorationPaused,
  isSkinPreviewPaused,
  isWorkIndicatorPaused,
} from './motion.js';
import { useMotionPause } from './useMotionPause.js';

describe('the decoration, skin preview and work indicator pauses', () => {
  const watched = { isGameRunning: false, isHidden: false, isFocused: true, isIdle: false, prefersReducedMotion: false };
  // [decoration, skin preview, work indicator] paused.
  it.each([
    ['a focused, visible window with the game stopped', {}, [false, false, false]],
    ['the game running', { isGameRunning: true }, [true, true, true]],
    ['a hidden window', { isHidden: true }, [true, true, true]],
    // The glow goes on beside the window the player works in.
    ['a window shown in the background', { isFocused: false }, [true, true, false]],
    // Only the decoration rests: the preview is looked at without a touch,
    // and the glow is all that shows a long stage goes on.
    ['a focused window left untouched', { isIdle: true }, [true, false, false]],
    ['a window in the background left untouched', { isFocused: false, isIdle: true }, [true, true, false]],
    ['reduced motion asked for', { prefersReducedMotion: true }, [true, true, true]],
    ['the game running in a hidden window', { isGameRunning: true, isHidden: true, isFocused: false }, [true, true, true]],
  ])('%s', (_, change, paused) => {
    const state = { ...watched, ...change };
    expect([isDecorationPaused(state), isSkinPreviewPaused(state), isWorkIndicatorPaused(state)]).toEqual(paused);
  });
});

// The window as the page sees it: visibility, focus and the motion preference
// can all change while the page runs.
function fakeWindowPresence() {
  const state = { visibility: 'visible', focused: true, reduced: false };
  const mediaListeners = new Set();
  const restoreVisibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState');
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state.visibility });
  vi.spyOn(document, 'hasFocus').mockImplementation(() => state.focused);
  window.matchMedia = vi.fn((query) => ({
    media: query,
    get matches() {
      return query === REDUCED_MOTION_QUERY && state.reduced;
    },
    addEventListener: (type, listener) => mediaListeners.add(listener),
    removeEventListener: (type, listener) => mediaListeners.delete(listener),
  }));
  return {
    hide() {
      state.visibility = 'hidden';
      state.focused = false;
      window.dispatchEvent(new Event('blur'));
      document.dispatchEvent(new Event('visibilitychange'));
    },
    show() {
      state.visibility = 'visible';
      document.dispatchEvent(new Event('visibilitychange'));
    },
    // The event is believed over hasFocus(), which may lag behind it.
    focus() {
      window.dispatchEvent(new Event('focus'));
      state.focused = true;
    },
    blur() {
      state.focused = false;
      window.dispatchEvent(new Event('blur'));
    },
    reduceMotion(reduced) {
      state.reduced = reduced;
      for (const listener of mediaListeners) listener({ matches: reduced, media: REDUCED_MOTION_QUERY });
    },
    get mediaListenerCount() {
      return mediaListeners.size;
    },
    restore() {
      delete document.visibilityState;
      if (restoreVisibility) Object.defineProperty(Document.prototype, 'visibilityState', restoreVisibility);
      delete window.matchMedia;
      vi.restoreAllMocks();
    },
  };
}

function Root({ isGameRunning }) {
  const { isDecorationPaused: decoration, isSkinPreviewPaused: preview, isWorkIndicatorPaused: work } =
    useMotionPause(isGameRunning);
  const classes = ['app'];
  if (decoration) classes.push(MOTION_PAUSED_CLASS);
  if (work) classes.push(WORK_MOTION_PAUSED_CLASS);
  return createElement('div', { className: classes.join(' '), 'data-preview-resting': String(preview) });
}

describe('useMotionPause', () => {
  let presence;
  let container;
  let root;
  const render = (isGameRunning) => act(() => root.render(createElement(Root, { isGameRunning })));
  const paused = () => container.firstChild.classList.contains(MOTION_PAUSED_CLASS);

  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    presence = fakeWindowPresence();
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
  });
  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    presence.restore();
  });

  it('pauses while the game runs and resumes when it ends', () => {
    render(false);
    expect(paused()).toBe(false);
    render(true);
    expect(paused()).toBe(true);
    render(false);
    expect(paused()).toBe(false);
  });

  it('follows the window: hidden, shown in the background, focused, blurred', () => {
    const previewResting = () => container.firstChild.dataset.previewResting === 'true';
    render(false);
    act(() => presence.hide());
    expect([paused(), previewResting()]).toEqual([true, true]);
    act(() => presence.show());
    expect([paused(), previewResting()]).toEqual([true, true]);
    act(() => presence.focus());
    expect([paused(), previewResting()]).toEqual([false, false]);
    act(() => presence.blur());
    expect([paused(), previewResting()]).toEqual([true, true]);
  });

  it('follows the reduced-motion preference as it changes', () => {
    render(false);
    act(() => presence.reduceMotion(true));
    expect(paused()).toBe(true);
    act(() => presence.reduceMotion(false));
    expect(paused()).toBe(false);
  });

  it('starts paused in a window that opened without the focus, and lets go of its listeners', () => {
    presence.blur();
    render(false);
    expect(paused()).toBe(true);
    act(() => root.unmount());
    root = createRoot(container);
    expect(presence.mediaListenerCount).toBe(0);
  });
});

describe('useMotionPause with a window left alone', () => {
  let presence;
  let container;
  let root;
  const paused = () => container.firstChild.classList.contains(MOTION_PAUSED_CLASS);
  const workPaused = () => container.firstChild.classList.contains(WORK_MOTION_PAUSED_CLASS);
  const wait = (ms) => act(() => vi.advanceTimersByTime(ms));
  // An input somewhere in the page, as the browser sends it.
  const input = (type) => act(() => document.body.dispatchEvent(new Event(type, { bubbles: true })));

  beforeEach(() => {
    vi.useFakeTimers();
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    presence = fakeWindowPresence();
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
    act(() => root.render(createElement(Root, { isGameRunning: false })));
  });
  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    presence.restore();
    vi.useRealTimers();
  });

  it.each(['pointermove', 'pointerdown', 'keydown', 'wheel'])(
    'holds still after the quiet time and moves again on the next %s',
    (type) => {
      wait(MOTION_IDLE_AFTER_MS - 100);
      expect(paused()).toBe(false);
      wait(100);
      expect(paused()).toBe(true);
      // Nothing ticks while the window is left alone.
      expect(vi.getTimerCount()).toBe(0);
      input(type);
      expect(paused()).toBe(false);
      wait(MOTION_IDLE_AFTER_MS);
      expect(paused()).toBe(true);
    },
  );

  it('counts the quiet time from the last input, with one timer however many inputs come', () => {
    wait(5000);
    for (let i = 0; i < 50; i += 1) input('pointermove');
    expect(vi.getTimerCount()).toBe(1);
    wait(MOTION_IDLE_AFTER_MS - 100);
    expect(paused()).toBe(false);
    wait(100);
    expect(paused()).toBe(true);
  });

  it('keeps the work indicator moving through the quiet time and in the background, until the window is hidden', () => {
    wait(MOTION_IDLE_AFTER_MS * 4);
    expect(paused()).toBe(true);
    expect(workPaused()).toBe(false);
    act(() => presence.blur());
    expect(workPaused()).toBe(false);
    act(() => presence.focus());
    expect(workPaused()).toBe(false);
    act(() => presence.hide());
    expect(workPaused()).toBe(true);
    // Back in view, still untouched: the decoration rests, the work indicator moves.
    act(() => presence.show());
    act(() => presence.focus());
    expect([paused(), workPaused()]).toEqual([true, false]);
  });

  it('stays paused for another cause when input comes, and stops watching when it leaves', () => {
    wait(MOTION_IDLE_AFTER_MS);
    act(() => presence.blur());
    input('pointermove');
    expect(paused()).toBe(true);
    act(() => presence.focus());
    expect(paused()).toBe(false);
    act(() => root.unmount());
    root = createRoot(container);
    expect(vi.getTimerCount()).toBe(0);
  });
});
