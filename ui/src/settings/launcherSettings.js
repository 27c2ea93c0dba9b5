// The player's own settings, kept in the page's local storage. Whatever is
// read back is sanitised key by key, so a damaged or hand-edited record never
// reaches a launch request.

export const SETTINGS_STORAGE_KEY = 'quorvane_launcher_settings';

const STEP_MB = 512;
const MIN_MB = 4096;
const RECOMMENDED_MB = 4096;
const UNREPORTED_MAX_MB = 8192;
// Share of the computer's memory offered to the game.
const DEVICE_MEMORY_SHARE = 0.75;

const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);

function defaultStorage() {
  return typeof window !== 'undefined' ? window.localStorage : undefined;
}

// The device memory in gigabytes as the web view reports it, or null.
export function readDeviceMemoryGb(nav = typeof navigator !== 'undefined' ? navigator : undefined) {
  const value = nav?.deviceMemory;
  return isFiniteNumber(value) ? value : null;
}

export function snapMemoryMb(value, maximum, fallback) {
  const base = isFiniteNumber(value) ? value : fallback;
  const snapped = Math.floor(base / STEP_MB + 0.5) * STEP_MB;
  return Math.min(Math.max(snapped, MIN_MB), maximum);
}

export function computeMemoryBounds(deviceMemoryGb = readDeviceMemoryGb()) {
  const reported = isFiniteNumber(deviceMemoryGb) && deviceMemoryGb !== 0;
  const maxMb = reported
    ? Math.max(MIN_MB, Math.floor((Math.round(deviceMemoryGb * 1024) * DEVICE_MEMORY_SHARE) / STEP_MB) * STEP_MB)
    : UNREPORTED_MAX_MB;
  return {
    minMb: MIN_MB,
    maxMb,
    stepMb: STEP_MB,
    recommendedMb: snapMemoryMb(RECOMMENDED_MB, maxMb, RECOMMENDED_MB),
    detectedDeviceMemoryGb: isFiniteNumber(deviceMemoryGb) ? deviceMemoryGb : null,
  };
}

export function clampMemoryMb(value, maximum, bounds = computeMemoryBounds()) {
  const limit = Math.max(MIN_MB, maximum ?? bounds.maxMb);
  return snapMemoryMb(value, limit, bounds.recommendedMb);
}

export function defaultLauncherSettings(bounds = computeMemoryBounds()) {
  return {
    maxMemoryMb: bounds.recommendedMb,
    showLaunchConsole: false,
    discordRichPresenceEnabled: true,
    launcherWindowBehavior: 'stay_visible',
  };
}

function sanitise(stored, bounds) {
  const defaults = defaultLauncherSettings(bounds);
  return {
    maxMemoryMb: isFiniteNumber(stored.maxMemoryMb)
      ? clampMemoryMb(stored.maxMemoryMb, undefined, bounds)
      : defaults.maxMemoryMb,
    showLaunchConsole:
      typeof stored.showLaunchConsole === 'boolean' ? stored.showLaunchConsole : defaults.showLaunchConsole,
    discordRichPresenceEnabled:
      typeof stored.discordRichPresenceEnabled === 'boolean'
        ? stored.discordRichPresenceEnabled
        : defaults.discordRichPresenceEnabled,
    launcherWindowBehavior: stored.launcherWindowBehavior === 'minimize' ? 'minimize' : 'stay_visible',
  };
}

export function loadLauncherSettings(storage = defaultStorage(), bounds = computeMemoryBounds()) {
  try {
    const text = storage?.getItem(SETTINGS_STORAGE_KEY);
    if (!text) return defaultLauncherSettings(bounds);
    const stored = JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return defaultLauncherSettings(bounds);
    const settings = sanitise(stored, bounds);
    storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
    return settings;
  } catch {
    return defaultLauncherSettings(bounds);
  }
}

export function saveLauncherSettings(settings, storage = defaultStorage(), bounds = computeMemoryBounds()) {
  const saved = { ...settings, maxMemoryMb: clampMemoryMb(settings.maxMemoryMb, undefined, bounds) };
  try {
    storage?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(saved));
  } catch (error) {
    // A full or refused storage keeps the setting for this session only.
    console.error('Failed to save launcher settings', error);
  }
  return saved;
}

// 4096 → "4 Go", 4608 → "4,5 Go".
export function formatGigabytes(megabytes) {
  const gigabytes = megabytes / 1024;
  const text = Number.isInteger(gigabytes) ? String(gigabytes) : gigabytes.toFixed(1).replace('.', ',');
  return `${text} Go`;
}

export function describeDetectedMemory(gigabytes) {
  return isFiniteNumber(gigabytes) && gigabytes !== 0 ? `environ ${formatGigabytes(gigabytes * 1024)}` : 'non disponible';
}
