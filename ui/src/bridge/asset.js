// A local file (a skin of the library) as an address of the launcher's asset
// protocol; the core serves only files inside the skins folder.
export function convertFileSrc(filePath, protocol = 'asset') {
  return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
}
