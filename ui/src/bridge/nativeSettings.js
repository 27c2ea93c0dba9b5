// The native settings the page needs at run time, handed over read-only by the
// launcher window's bridge: the Microsoft OAuth client id and the origin of the
// Microsoft login pages. Null when the page runs outside the launcher.
export function getNativeSettings() {
  const settings = typeof window !== 'undefined' ? window.__QUORVANE__?.settings : undefined;
  if (!settings || typeof settings !== 'object') return null;
  return settings;
}
