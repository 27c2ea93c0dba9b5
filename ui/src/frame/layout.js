// The two window sizes of the launcher, chosen from the screen's height. The
// window is never freely resizable: the page fixes it to its profile's size.
// The core opens the window at these sizes before the page runs
// (src/app/layout_profile.cpp); a test of the core compares the two.

export const LAYOUT_PROFILES = Object.freeze({
  'layout-1080': Object.freeze({ width: 1240, height: 820 }),
  'layout-1440': Object.freeze({ width: 1400, height: 950 }),
});

const availableHeight = (win) => {
  const height = win?.screen?.availHeight;
  return typeof height === 'number' && Number.isFinite(height) && height > 0 ? height : null;
};

export function detectLayoutProfile(win = typeof window !== 'undefined' ? window : undefined) {
  if (!win) return 'layout-1440';
  const height = availableHeight(win);
  return height !== null && height <= 1080 ? 'layout-1080' : 'layout-1440';
}

// The profile's size; on a screen shorter than that, the height is what the
// screen offers, so the bottom of the launcher (the main button) stays visible.
export function windowSizeForProfile(profile, win = typeof window !== 'undefined' ? window : undefined) {
  const size = LAYOUT_PROFILES[profile];
  const height = availableHeight(win);
  return height !== null && height < size.height ? { width: size.width, height } : { ...size };
}

// Fixes the window to `size`: the limits go first, so the new size is taken
// whether it is larger or smaller than the current one. Each call waits for
// the one before; the first failure ends the sequence.
export async function fixWindowSize(appWindow, size) {
  await appWindow.setMinSize(null);
  await appWindow.setMaxSize(null);
  await appWindow.setResizable(false);
  await appWindow.setSize(size);
  await appWindow.setMinSize(size);
  await appWindow.setMaxSize(size);
}
