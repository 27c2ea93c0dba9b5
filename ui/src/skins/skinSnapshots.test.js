import { describe, expect, it } from 'vitest';
import { createSkinSnapshotRenderer, skinSnapshotKey } from './skinSnapshots.js';

const skin = (id, extra = {}) => ({ id, name: id, filePath: `/skins/${id}.png`, variant: 'classic', addedAt: 7, ...extra });

// A viewer that records what it draws; each skin load waits for the test.
function fakeLibrary() {
  const loads = [];
  const viewers = [];
  class SkinViewer {
    constructor(options) {
      this.options = options;
      this.disposed = false;
      this.playerObject = { rotation: { y: 0 } };
      this.globalLight = {};
      this.cameraLight = {};
      this.canvas = { toDataURL: () => `data:${this.current}@${this.playerObject.rotation.y}` };
      viewers.push(this);
    }
    loadSkin(url, options) {
      return new Promise((resolve, reject) => {
        loads.push({ url, options, viewer: this, resolve: () => { this.current = url; resolve(); }, reject });
      });
    }
    resetCameraPose() {}
    render() {}
    dispose() {
      this.disposed = true;
    }
  }
  return { loads, viewers, load: async () => ({ SkinViewer }) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const setup = () => {
  const lib = fakeLibrary();
  const renderer = createSkinSnapshotRenderer({
    loadLibrary: lib.load,
    createCanvas: () => ({}),
    resolveUrl: (path) => (path ? `asset://localhost/${encodeURIComponent(path)}` : null),
  });
  return { lib, renderer };
};

describe('skin snapshots', () => {
  it('keys by id, date and model, never by name', () => {
    expect(skinSnapshotKey(skin('a'))).toBe('a:7:classic');
    expect(skinSnapshotKey(skin('a', { name: 'autre' }))).toBe('a:7:classic');
    expect(skinSnapshotKey(skin('a', { variant: 'slim' }))).toBe('a:7:slim');
  });

  it('renders one skin at a time in request order on one shared viewer, and shares a pending render', async () => {
    const { lib, renderer } = setup();
    const first = renderer.renderSkinSnapshots(skin('a'));
    const second = renderer.renderSkinSnapshots(skin('b', { variant: 'slim' }));
    expect(renderer.renderSkinSnapshots(skin('a'))).toBe(first);
    await flush();
    expect(lib.loads.map((l) => l.url)).toEqual(['asset://localhost/%2Fskins%2Fa.png']);
    lib.loads[0].resolve();
    expect(await first).toEqual({
      frontUrl: 'data:asset://localhost/%2Fskins%2Fa.png@0',
      backUrl: `data:asset://localhost/%2Fskins%2Fa.png@${Math.PI}`,
    });
    await flush();
    expect(lib.loads.length).toBe(2);
    expect(lib.loads[1].options).toEqual({ model: 'slim' });
    lib.loads[1].resolve();
    await second;
    expect(lib.viewers.length).toBe(1);
    expect(lib.viewers[0].options).toMatchObject({
      width: 156,
      height: 176,
      pixelRatio: 2,
      fov: 42,
      zoom: 0.86,
      enableControls: false,
      preserveDrawingBuffer: true,
      renderPaused: true,
    });
    expect(lib.viewers[0].globalLight.intensity).toBe(1.45);
    expect(lib.viewers[0].cameraLight.intensity).toBe(1.8);
  });

  it('forgets a failed render so the next request tries again, and forgets one skin on demand', async () => {
    const { lib, renderer } = setup();
    const failing = renderer.renderSkinSnapshots(skin('a'));
    await flush();
    lib.loads[0].reject(new Error('404'));
    expect(await failing).toBeNull();
    expect(renderer.cachedKeys()).toEqual([]);
    expect(await renderer.renderSkinSnapshots(skin('x', { filePath: '' }))).toBeNull();

    const retry = renderer.renderSkinSnapshots(skin('a'));
    renderer.renderSkinSnapshots(skin('ab'));
    await flush();
    lib.loads[1].resolve();
    await retry;
    await flush();
    lib.loads[2].resolve();
    await flush();
    expect(renderer.cachedKeys()).toEqual(['a:7:classic', 'ab:7:classic']);
    renderer.forgetSkinSnapshots('a');
    expect(renderer.cachedKeys()).toEqual(['ab:7:classic']);
    renderer.clearSkinSnapshotCache();
    expect(renderer.cachedKeys()).toEqual([]);
  });

  it('ends queued and running renders at a reset, caches nothing and starts again on a new viewer', async () => {
    const { lib, renderer } = setup();
    const running = renderer.renderSkinSnapshots(skin('a'));
    const queued = renderer.renderSkinSnapshots(skin('b'));
    await flush();
    renderer.resetSkinSnapshotRenderer();
    expect(lib.viewers[0].disposed).toBe(true);
    lib.loads[0].resolve();
    expect(await running).toBeNull();
    expect(await queued).toBeNull();
    expect(lib.loads.length).toBe(1);
    expect(renderer.cachedKeys()).toEqual([]);

    const again = renderer.renderSkinSnapshots(skin('a'));
    await flush();
    lib.loads[1].resolve();
    expect(await again).not.toBeNull();
    expect(lib.viewers.length).toBe(2);
    expect(lib.loads[1].viewer).toBe(lib.viewers[1]);
  });
});
