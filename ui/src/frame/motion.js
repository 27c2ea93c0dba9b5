// The page's endless animations cost a frame of the window each time they
// move, which without compositing (no graphics processor) the processor pays
// for in full. There are three kinds, and they rest for different reasons:
// - the decoration (the floating brand) tells nothing: it stops whenever
//   nobody is looking at it: while the game runs, while the window is hidden
//   or not focused, when the player has left the window untouched for a while,
//   and when the player's system asks for reduced motion;
// - the skin preview turns to show the skin from every side: it stops when
//   nobody can see it (the game runs, the window is hidden or not focused)
//   and under reduced motion, but not because the window is left untouched,
//   since a player looks at it without touching it;
// - the work indicator (the staged button's glow) is the only thing that moves
//   during a long stage, so it runs as long as the window is shown, focused or
//   not, touched or not: a player who steps away from a long install, or
//   works in a window beside the launcher, must not come back to a window that
//   looks hung. It stops while the game runs, while the window is hidden, and
//   under reduced motion.
// A pause holds an animation where it is, so it goes on from there when the
// pause ends.

// The root's class while the decoration holds still, and while the work
// indicator does.
export const MOTION_PAUSED_CLASS = 'app--motion-paused';
export const WORK_MOTION_PAUSED_CLASS = 'app--work-motion-paused';

// The root's class where the window draws without compositing: there the
// work indicator is drawn ten times a second rather than at the display's
// rate.
export const WITHOUT_COMPOSITING_CLASS = 'app--without-compositing';

// A window in front of the player but without pointer, key or wheel input for
// this long is taken as left alone.
export const MOTION_IDLE_AFTER_MS = 8000;

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

// Whether the work indicator holds still: the window is out of sight, the
// game runs, or the player asked for less motion. Neither the focus nor
// input plays a part.
export function isWorkIndicatorPaused({ isGameRunning, isHidden, prefersReducedMotion }) {
  return Boolean(isGameRunning || isHidden || prefersReducedMotion);
}

// Whether the skin preview rests: whenever the work indicator does, and also
// while the window is not focused.
export function isSkinPreviewPaused(state) {
  return isWorkIndicatorPaused(state) || !state.isFocused;
}

// Whether the decoration holds still: whenever the skin preview rests, and
// also once the window has been left alone.
export function isDecorationPaused(state) {
  return isSkinPreviewPaused(state) || Boolean(state.isIdle);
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
