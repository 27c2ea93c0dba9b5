// The page's endless animations (the floating brand, the progress glow) cost
// a full frame of the window each time they move, which in software rendering
// is most of a core. They stop whenever nobody is looking at them: while the
// game runs, while the window is hidden or not focused, when the player has
// left the window untouched for a while, and when the player's system asks
// for reduced motion. A pause holds them where they are, so they go on from
// there when it ends.

export const MOTION_PAUSED_CLASS = 'app--motion-paused';

// A window in front of the player but without pointer, key or wheel input for
// this long is taken as left alone.
export const MOTION_IDLE_AFTER_MS = 8000;

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

export function isMotionPaused({ isGameRunning, isHidden, isFocused, isIdle, prefersReducedMotion }) {
  return Boolean(isGameRunning || isHidden || !isFocused || isIdle || prefersReducedMotion);
}

// What the document says now about the window it is shown in.
export function readWindowPresence(win = window) {
  const doc = win.document;
  return {
    isHidden: doc.visibilityState === 'hidden',
    isFocused: typeof doc.hasFocus === 'function' ? doc.hasFocus() : true,
    prefersReducedMotion: Boolean(win.matchMedia?.(REDUCED_MOTION_QUERY).matches),
  };
}
