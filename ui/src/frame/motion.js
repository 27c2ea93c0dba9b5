// The page's endless animations (the floating brand, the progress glow) cost
// a full frame of the window each time they move, which in software rendering
// is most of a core. They stop whenever nobody is looking at them: while the
// game runs, while the window is hidden or not focused, and when the player's
// system asks for reduced motion.

export const MOTION_PAUSED_CLASS = 'app--motion-paused';

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

export function isMotionPaused({ isGameRunning, isHidden, isFocused, prefersReducedMotion }) {
  return Boolean(isGameRunning || isHidden || !isFocused || prefersReducedMotion);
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
