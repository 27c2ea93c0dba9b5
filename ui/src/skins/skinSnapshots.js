// Front and back snapshots of library skins, rendered one after another on
// one shared off-screen viewer and kept by skin id, date and model. A reset
// (the panel closing, a logout) ends every queued or running render and
// disposes the viewer; the next request starts afresh on a new one.
import { resolveSkinImageUrl } from './skinImageUrl.js';
import { loadSkinview3d } from './skinview.js';

export const SNAPSHOT = Object.freeze({
  width: 156,
  height: 176,
  pixelRatio: 2,
  fov: 42,
  zoom: 0.86,
  globalLight: 1.45,
  cameraLight: 1.8,
  frontAngle: 0,
  backAngle: Math.PI,
});

// The name is not part of the key: a renamed skin keeps its snapshots' key.
export function skinSnapshotKey(skin) {
  return `${skin.id}:${skin.addedAt}:${skin.variant}`;
}

function takeSnapshot(viewer, angle) {
  viewer.renderPaused = true;
  viewer.autoRotate = false;
  viewer.playerObject.rotation.y = angle;
  viewer.resetCameraPose();
  viewer.render();
  return viewer.canvas.toDataURL('image/png');
}

export function createSkinSnapshotRenderer({
  loadLibrary = loadSkinview3d,
  createCanvas = () => document.createElement('canvas'),
  resolveUrl = resolveSkinImageUrl,
} = {}) {
  const cache = new Map();
  let generation = 0;
  let chain = Promise.resolve();
  let viewer = null;

  async function sharedViewer(g) {
    if (viewer) return viewer;
    const { SkinViewer } = await loadLibrary();
    if (generation !== g) return null;
    if (viewer) return viewer;
    const canvas = createCanvas();
    canvas.width = SNAPSHOT.width * SNAPSHOT.pixelRatio;
    canvas.height = SNAPSHOT.height * SNAPSHOT.pixelRatio;
    const created = new SkinViewer({
      canvas,
      width: SNAPSHOT.width,
      height: SNAPSHOT.height,
      pixelRatio: SNAPSHOT.pixelRatio,
      fov: SNAPSHOT.fov,
      zoom: SNAPSHOT.zoom,
      enableControls: false,
      preserveDrawingBuffer: true,
      renderPaused: true,
    });
    created.globalLight.intensity = SNAPSHOT.globalLight;
    created.cameraLight.intensity = SNAPSHOT.cameraLight;
    created.autoRotate = false;
    created.animation = null;
    viewer = created;
    return created;
  }

  async function render(skin, g) {
    if (generation !== g) return null;
    const shared = await sharedViewer(g);
    if (!shared || generation !== g || shared.disposed) return null;
    const url = resolveUrl(skin.filePath);
    if (!url) return null;
    await shared.loadSkin(url, { model: skin.variant === 'slim' ? 'slim' : 'default' });
    if (generation !== g || shared.disposed) return null;
    return {
      frontUrl: takeSnapshot(shared, SNAPSHOT.frontAngle),
      backUrl: takeSnapshot(shared, SNAPSHOT.backAngle),
    };
  }

  function renderSkinSnapshots(skin) {
    const key = skinSnapshotKey(skin);
    if (cache.has(key)) return cache.get(key);
    const g = generation;
    const future = chain
      .then(() => render(skin, g))
      .catch(() => null)
      .then((result) => {
        if (!result && cache.get(key) === future) cache.delete(key);
        return result ?? null;
      });
    chain = future;
    cache.set(key, future);
    return future;
  }

  function forgetSkinSnapshots(skinId) {
    const prefix = `${skinId}:`;
    for (const key of [...cache.keys()]) if (key.startsWith(prefix)) cache.delete(key);
  }

  function clearSkinSnapshotCache() {
    cache.clear();
  }

  function resetSkinSnapshotRenderer() {
    generation += 1;
    cache.clear();
    if (viewer) {
      viewer.renderPaused = true;
      viewer.dispose();
    }
    viewer = null;
  }

  return {
    renderSkinSnapshots,
    forgetSkinSnapshots,
    clearSkinSnapshotCache,
    resetSkinSnapshotRenderer,
    cachedKeys: () => [...cache.keys()],
  };
}

// The page's one renderer.
const renderer = createSkinSnapshotRenderer();
export const {
  renderSkinSnapshots,
  forgetSkinSnapshots,
  clearSkinSnapshotCache,
  resetSkinSnapshotRenderer,
} = renderer;
export const cachedSnapshotKeys = renderer.cachedKeys;
