// The page's endless animations cost a full frame of the window each time
// they move, which in software rendering is most of a core. There are two
// kinds, and they rest for different reasons:
// - the decoration (the floating brand) tells nothing: it stops whenever
//   nobody is looking at it: while the game runs, while the window is hidden
//   or not focused, when the player has left the window untouched for a while,
//   and when the player's system asks for reduced motion;
// - the work indicator (the staged button's glow) is the only thing that moves
//   during a long stage, so it runs as long as the window is in front of the
//   player, touched or not: a player who steps away from a long install must
//   not come back to a window that looks hung. It stops while the game runs,
//   while the window is hidden or not focused, and under reduced motion.
// A pause holds an animation where it is, so it goes on from there when the
// pause ends.

// The root's class while the decoration holds still, and while the work
// indicator does.
export const MOTION_PAUSED_CLASS = 'app--motion-paused';
export const WORK_MOTION_PAUSED_CLASS = 'app--work-motion-paused';

// A window in front of the player but without pointer, key or wheel input for
// this long is taken as left alone.
export const MOTION_IDLE_AFTER_MS = 8000;

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

// Whether the work indicator holds still: nobody can see it, or the player
// asked for less motion. Input plays no part.
export function isWorkIndicatorPaused({ isGameRunning, isHidden, isFocused, prefersReducedMotion }) {
  return Boolean(isGameRunning || isHidden || !isFocused || prefersReducedMotion);
}

// Whether the decoration holds still: whenever the work indicator does, and
// also once the window has been left alone.
export function isDecorationPaused(state) {
  return isWorkIndicatorPaused(state) || Boolean(state.isIdle);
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
