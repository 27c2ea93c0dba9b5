// The 3D library, loaded once on first use by the preview and the snapshots.
let pending = null;

export function loadSkinview3d() {
  if (!pending) {
    pending = import('skinview3d').catch((error) => {
      pending = null;
      throw error;
    });
  }
  return pending;
}
