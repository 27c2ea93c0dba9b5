// Waiting for the window to draw what the page holds now. A step whose work
// ends at once (a server that answers before the next frame) would otherwise
// replace its busy status before any frame showed it, and the player would
// see nothing happen until the result.

// A window drawing in software on a loaded machine can take this long for a
// frame; the flow does not wait longer than that.
export const FRAME_WAIT_LIMIT_MS = 1000;

// Resolves once a frame with the page's present state has been painted: the
// animation callback after the next one runs only after that frame. A hidden
// page draws no frames, so it is not waited for.
export function frameDrawn(win = window) {
  if (win.document.visibilityState === 'hidden') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = win.setTimeout(resolve, FRAME_WAIT_LIMIT_MS);
    win.requestAnimationFrame(() =>
      win.requestAnimationFrame(() => {
        win.clearTimeout(timer);
        resolve();
      }),
    );
  });
}
