import { UPDATE_GATE_MESSAGE } from '../update/launcherUpdate.js';

// A failure's text may carry a whole transfer report after its first sentence
// (addresses, file paths, lengths, digests). The status line shows the first
// sentence and keeps the rest folded, one click away; nothing is dropped.

export const FOLD_AFTER_CHARS = 160;

// Splits `text` into the part always shown and the folded rest, so that
// summary + details is the text itself. Short texts are not folded.
export function foldErrorText(text) {
  if (typeof text !== 'string' || text.length <= FOLD_AFTER_CHARS) return { summary: text ?? '', details: '' };
  const sentence = /[.!?](?=\s)/g;
  let cut = -1;
  const first = sentence.exec(text);
  if (first && first.index + 1 <= FOLD_AFTER_CHARS) {
    cut = first.index + 1;
  } else {
    cut = text.lastIndexOf(' ', FOLD_AFTER_CHARS);
    if (cut <= 0) cut = FOLD_AFTER_CHARS;
  }
  return { summary: text.slice(0, cut), details: text.slice(cut) };
}

// The headline above an error: the failing step's own sentence, shown only
// for a flow that ended in error (a refused sign-in keeps its note instead).
export function errorHeadline(flow) {
  if (flow.status !== 'error' || !flow.error || !flow.message) return null;
  return flow.message;
}

// The offer of a launcher update keeps the error tone of its flow (nothing
// can be played before it is installed) but is an action to take, not a
// failure: it is drawn in the accent of the main button.
export function isUpdateOffer(flow) {
  return !flow.error && flow.tone === 'error' && flow.message === UPDATE_GATE_MESSAGE;
}
