// The native settings the page needs at run time, handed over read-only by the
// launcher window's bridge: the Microsoft OAuth client id, the origin of the
// Microsoft login pages, and the texts of the session commands' failures that
// only mean another launcher holds the session for now. Null when the page
// runs outside the launcher.
export function getNativeSettings() {
  const settings = typeof window !== 'undefined' ? window.__QUORVANE__?.settings : undefined;
  if (!settings || typeof settings !== 'object') return null;
  return settings;
}
