import { useEffect, useState } from 'react';
import { watchInputIdle } from './inputIdle.js';
import {
  MOTION_IDLE_AFTER_MS,
  REDUCED_MOTION_QUERY,
  isDecorationPaused,
  isSkinPreviewPaused,
  isWorkIndicatorPaused,
  readWindowPresence,
} from './motion.js';

// Whether the decoration, the skin preview and the work indicator are paused,
// following the game, the window and the player's input: WebKit tells the
// page when its window is hidden (minimised) or shown, and when it gains or
// loses the focus.
export function useMotionPause(isGameRunning) {
  const [presence, setPresence] = useState(() => readWindowPresence());
  const [isIdle, setIsIdle] = useState(false);

  useEffect(() => watchInputIdle(setIsIdle, MOTION_IDLE_AFTER_MS), []);

  useEffect(() => {
    const refresh = () => setPresence(readWindowPresence());
    // The event says which way the focus went, whatever hasFocus() reports
    // at that moment.
    const focused = () => setPresence({ ...readWindowPresence(), isFocused: true });
    const blurred = () => setPresence({ ...readWindowPresence(), isFocused: false });
    const reducedMotion = window.matchMedia?.(REDUCED_MOTION_QUERY);
    document.addEventListener('visibilitychange', refresh);
    window.addEventListener('focus', focused);
    window.addEventListener('blur', blurred);
    reducedMotion?.addEventListener?.('change', refresh);
    refresh();
    return () => {
      document.removeEventListener('visibilitychange', refresh);
      window.removeEventListener('focus', focused);
      window.removeEventListener('blur', blurred);
      reducedMotion?.removeEventListener?.('change', refresh);
    };
  }, []);

  const state = { isGameRunning, isIdle, ...presence };
  return {
    isDecorationPaused: isDecorationPaused(state),
    isSkinPreviewPaused: isSkinPreviewPaused(state),
    isWorkIndicatorPaused: isWorkIndicatorPaused(state),
  };
}
