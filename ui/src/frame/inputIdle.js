// Whether the player has left the window untouched: no pointer, key or wheel
// input for `delayMs`. It costs nothing while the player is away (no timer
// runs once idle) and next to nothing while they are busy: an input only
// notes its time, and one timer at most per `delayMs` looks at the last one.

const INPUT_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel'];

// Calls `onIdleChange(true)` once the window has been left alone for
// `delayMs`, and `onIdleChange(false)` on the first input after that.
// Answers the function that stops watching.
export function watchInputIdle(onIdleChange, delayMs, target = window) {
  let lastInput = performance.now();
  let idle = false;
  let timer = null;

  const check = () => {
    timer = null;
    const quiet = performance.now() - lastInput;
    if (quiet >= delayMs) {
      idle = true;
      onIdleChange(true);
    } else {
      timer = setTimeout(check, delayMs - quiet);
    }
  };
  const onInput = () => {
    lastInput = performance.now();
    if (idle) {
      idle = false;
      onIdleChange(false);
    }
    if (timer === null) timer = setTimeout(check, delayMs);
  };

  // Captured, so that no part of the page can keep an input to itself.
  const options = { capture: true, passive: true };
  for (const type of INPUT_EVENTS) target.addEventListener(type, onInput, options);
  timer = setTimeout(check, delayMs);
  return () => {
    for (const type of INPUT_EVENTS) target.removeEventListener(type, onInput, options);
    clearTimeout(timer);
  };
}
