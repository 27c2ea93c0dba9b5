// When and how the 3D preview turns: one turn in 24 s, drawn by the page's
// own loop (the viewer's loop stays off). It stops at once when the player
// touches it (press, move, wheel, release) and turns again 2.5 s after the
// last touch, never while a button is still held. It also rests while nobody
// can see it (the window hidden or not focused, the game running) and under
// reduced motion: the model then shows still (the picture drawn when it was
// set up, or the last one of the turn), drawn again only when its size or
// skin changes or the player touches it, and it goes on from the angle where
// it stopped.

export const PREVIEW = Object.freeze({
  idleDelayMs: 2500,
  rotationSpeed: (2 * Math.PI) / 24, // one turn in 24 s
  fov: 42,
  zoom: 0.82,
  globalLight: 2.1,
  cameraLight: 2.6,
  zoomSpeed: 0.45,
  minDistance: 44,
  maxDistance: 72,
  minPolarAngle: 0.25 * Math.PI,
  maxPolarAngle: 0.72 * Math.PI,
  // Without compositing the processor draws every picture of the turning
  // model: fifteen a second there, a degree of the turn each, which still
  // reads as a smooth turn at this slow speed.
  framesPerSecondWithoutCompositing: 15,
});

// Where the processor draws every picture, the drawing buffer is the size the
// canvas is shown at; elsewhere up to twice that, for sharp edges.
export function previewPixelRatio(devicePixelRatio, withoutCompositing = false) {
  if (withoutCompositing) return 1;
  return Math.min(2, devicePixelRatio || 1);
}

// Milliseconds between two pictures while the model turns; 0 for one picture
// per display frame.
export function previewFrameInterval(withoutCompositing) {
  return withoutCompositing ? 1000 / PREVIEW.framesPerSecondWithoutCompositing : 0;
}

const defaultClock = {
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (id) => clearTimeout(id),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (id) => cancelAnimationFrame(id),
  now: () => performance.now(),
};

// `getViewer` is read at each use, so the controller outlives a viewer that is
// disposed (it then does nothing). The viewer's own loop must stay paused:
// this controller draws every picture of the turn. `frameIntervalMs`: see
// previewFrameInterval. Starts still: `start` once the model is set up.
export function createPreviewMotion(getViewer, { frameIntervalMs = 0, clock = defaultClock } = {}) {
  let started = false;
  let resting = false;
  let held = false;
  let idleTimer = null;
  // The next picture's request while the model turns, and when the last was drawn.
  let nextPicture = null;
  let lastDrawnAt = 0;

  const shouldTurn = () => started && !resting && !held && idleTimer === null && getViewer() !== null;

  function cancelPicture() {
    if (nextPicture === null) return;
    if (frameIntervalMs > 0) clock.clearTimer(nextPicture);
    else clock.cancelFrame(nextPicture);
    nextPicture = null;
  }

  function requestPicture() {
    nextPicture =
      frameIntervalMs > 0 ? clock.setTimer(drawPicture, frameIntervalMs) : clock.requestFrame(drawPicture);
  }

  function drawPicture() {
    nextPicture = null;
    const viewer = getViewer();
    if (!viewer || !shouldTurn()) return;
    const now = clock.now();
    viewer.playerWrapper.rotation.y += ((now - lastDrawnAt) / 1000) * PREVIEW.rotationSpeed;
    lastDrawnAt = now;
    viewer.render();
    requestPicture();
  }

  // Turns when nothing holds the model still, and draws nothing otherwise.
  function follow() {
    if (!shouldTurn()) {
      cancelPicture();
      return;
    }
    if (nextPicture !== null) return;
    lastDrawnAt = clock.now();
    requestPicture();
  }

  function idleOver() {
    idleTimer = null;
    if (held) {
      pause();
      return;
    }
    follow();
  }

  function pause() {
    const viewer = getViewer();
    if (!viewer) return;
    cancelPicture();
    viewer.render();
    if (idleTimer !== null) clock.clearTimer(idleTimer);
    idleTimer = clock.setTimer(idleOver, PREVIEW.idleDelayMs);
  }

  return {
    // The model is set up: one picture at once, then the turn unless
    // something holds it still.
    start() {
      const viewer = getViewer();
      if (!viewer) return;
      started = true;
      viewer.render();
      follow();
    },
    pause,
    press() {
      held = true;
      pause();
    },
    release() {
      held = false;
      pause();
    },
    // Nobody can see the preview, or the player asked for less motion.
    rest(value) {
      resting = Boolean(value);
      follow();
    },
    isTurning: () => nextPicture !== null,
    stop() {
      started = false;
      cancelPicture();
      if (idleTimer !== null) clock.clearTimer(idleTimer);
      idleTimer = null;
    },
  };
}
