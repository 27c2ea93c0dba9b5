// The page's "[launcher-flow]" console lines. Data passes through
// redactLogData first: tokens, launch commands and anything that looks like a
// credential never reach the console.

const KEY_MARKERS = [
  'authorization',
  'command',
  'fullargs',
  'gameargs',
  'jvmargs',
  'minecraftaccesstoken',
  'refreshtoken',
  'token',
  'userproperties',
];

const TEXT_MARKERS = [
  '--accesstoken',
  '--userproperties',
  'access_token',
  'accesstoken',
  'authorization',
  'bearer ',
  'minecraft_access_token',
  'refresh_token',
  'refreshtoken',
  'xbox_token',
  'xsts',
];

const includesMarker = (text, markers) => {
  const lower = text.toLowerCase();
  return markers.some((marker) => lower.includes(marker));
};

export function redactLogData(value) {
  // Every object met stays here until the call ends: an object seen twice is
  // written once, cycles included.
  const seen = new Set();
  const redact = (item) => {
    if (typeof item === 'string') {
      return includesMarker(item, TEXT_MARKERS) ? '[redacted-sensitive-text]' : item;
    }
    if (item === null || typeof item !== 'object') return item;
    if (seen.has(item)) return '[circular]';
    seen.add(item);
    if (Array.isArray(item)) return item.map(redact);
    const copy = {};
    for (const [key, entry] of Object.entries(item)) {
      copy[key] = includesMarker(key, KEY_MARKERS) ? '[redacted]' : redact(entry);
    }
    return copy;
  };
  return redact(value);
}

export function logLauncherFlow(event, message, data) {
  const head = `[launcher-flow] ${event}`;
  if (data === undefined) {
    console.info(head, message ?? '');
  } else {
    console.info(head, message ?? '', redactLogData(data));
  }
}
