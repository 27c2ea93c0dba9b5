// Turning a failed command into the French text the player reads. The core
// fails with a plain text (account and skin commands) or an error object
// ({code, message, details?} for the game side, {code, message, path?} for
// storage); a page-side failure is an Error.

// The desktop framework under the page, named when an error carries only a code.
export const FRAMEWORK_NAME = 'WebKitGTK';

function textField(error, key) {
  const value = error[key];
  return typeof value === 'string' ? value : undefined;
}

export function describeError(error, fallback) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object') {
    const message = textField(error, 'message');
    const code = textField(error, 'code');
    const details = textField(error, 'details');
    if (message !== undefined && details !== undefined) return `${message} ${details}`;
    if (message !== undefined && code !== undefined) return `${message} (${code})`;
    if (message !== undefined) return message;
    if (details !== undefined) return details;
    if (code !== undefined) return `Erreur ${FRAMEWORK_NAME}: ${code}`;
  }
  return fallback;
}

// Only a text or an exception speaks for itself; an error object (a storage
// payload) gives the fixed sentence of the caller.
export function plainErrorText(error, fallback) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return fallback;
}

export function joinErrorFields(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object') {
    return ['message', 'details', 'code']
      .map((key) => error[key])
      .filter((value) => typeof value === 'string' && value !== '')
      .join(' ');
  }
  return '';
}

// The content server could not be reached at all (no connection, TLS, time-out)
// while the modpack manifest was fetched; an answer with a bad status or body
// is not this.
export function isContentServerUnreachable(error) {
  return (
    error !== null &&
    typeof error === 'object' &&
    error.code === 'modpackManifestDownloadFailed' &&
    typeof error.details === 'string' &&
    error.details.startsWith('Erreur reseau')
  );
}
