// The native settings the page needs at run time, handed over read-only by the
// launcher window's bridge: the Microsoft OAuth client id, the origin of the
// Microsoft login pages, the texts of the session commands' failures that
// only mean another launcher holds the session for now, and whether the
// window draws without compositing. Null when the page runs outside the
// launcher.
export function getNativeSettings() {
  const settings = typeof window !== 'undefined' ? window.__QUORVANE__?.settings : undefined;
  if (!settings || typeof settings !== 'object') return null;
  return settings;
}

// True when the window draws without compositing (no graphics processor): the
// processor then pays for every frame of the page, so endless motion is drawn
// at a lower rate. False outside the launcher and when the core does not say.
export function drawsWithoutCompositing() {
  return getNativeSettings()?.drawsWithoutCompositing === true;
}
