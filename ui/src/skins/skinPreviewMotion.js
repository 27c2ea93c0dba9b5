// When the 3D preview turns: it stops at once when the player touches it
// (press, move, wheel, release) and turns again 2.5 s after the last touch,
// never while a button is still held.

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
});

export function previewPixelRatio(devicePixelRatio) {
  return Math.min(2, devicePixelRatio || 1);
}

// `viewer` is read at each use, so the controller outlives a viewer that is
// disposed (it then does nothing).
export function createPreviewMotion(getViewer, { setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let held = false;
  let timer = null;

  const resume = () => {
    timer = null;
    const viewer = getViewer();
    if (!viewer) return;
    if (held) {
      pause();
      return;
    }
    viewer.autoRotate = true;
    viewer.renderPaused = false;
  };

  function pause() {
    const viewer = getViewer();
    if (!viewer) return;
    viewer.autoRotate = false;
    viewer.renderPaused = true;
    viewer.render();
    if (timer !== null) clearTimer(timer);
    timer = setTimer(resume, PREVIEW.idleDelayMs);
  }

  return {
    pause,
    press() {
      held = true;
      pause();
    },
    release() {
      held = false;
      pause();
    },
    stop() {
      if (timer !== null) clearTimer(timer);
      timer = null;
    },
  };
}
