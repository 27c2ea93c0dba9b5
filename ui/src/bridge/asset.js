// A local file (a skin of the library) as an address of the launcher's asset
// protocol; the core serves only files inside the skins folder. A host that
// serves its files elsewhere (the page tests) names its own addresses.
export function convertFileSrc(filePath, protocol = 'asset') {
  const host = typeof window !== 'undefined' ? window.__QUORVANE__ : undefined;
  if (typeof host?.convertFileSrc === 'function') return host.convertFileSrc(filePath, protocol);
  return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
}
