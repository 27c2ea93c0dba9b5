// The page's own sign-in (ui/src/operations/signIn.js) run outside the window
// against a core that the calling test runs:
//   node page_sign_in.mjs UI_SOURCE_FOLDER CORE_URL NATIVE_SETTINGS_JSON
// Each command the page sends is POSTed to CORE_URL as the window's bridge
// posts it, {cmd, args as JSON text}, and the answer {ok, value} or {ok, error}
// resolves or rejects it. Only the login window, which needs a window, is
// answered here: the player signs in at once. The page's state is the flow
// tests' stand-in for the launcher's. Once the sign-in and everything it
// started have ended, prints one JSON line: the flow, the account, the
// commands sent, and whether the older account record is still there.

import { pathToFileURL } from 'node:url';

const [uiSource, coreUrl, nativeSettings] = process.argv.slice(2);
const page = (path) => import(pathToFileURL(`${uiSource}/${path}`).href);
const { signInWithMicrosoft } = await page('operations/signIn.js');
const { LEGACY_ACCOUNT_KEY } = await page('operations/session.js');
const { createFakeApp } = await page('operations/testing/fakeApp.js');

const fake = createFakeApp({
  native: JSON.parse(nativeSettings),
  local: { [LEGACY_ACCOUNT_KEY]: '{"username":"Alex"}' },
});

const unanswered = new Set();
async function core(cmd, args) {
  const answer = await fetch(coreUrl, { method: 'POST', body: JSON.stringify({ cmd, args: JSON.stringify(args) }) });
  const reply = await answer.json();
  if (reply.ok === true) return reply.value;
  throw reply.error;
}
fake.app.invoke = (cmd, args = {}) => {
  fake.calls.push({ cmd, args });
  const answered = cmd === 'start_microsoft_oauth' ? Promise.resolve('M.C5_BAY.2.U.test-code') : core(cmd, args);
  unanswered.add(answered);
  answered.catch(() => {}).finally(() => unanswered.delete(answered));
  return answered;
};

await signInWithMicrosoft(fake.app);
// What the sign-in started without waiting (the clearing of a failed one).
while (unanswered.size > 0) await Promise.allSettled([...unanswered]);

console.log(
  JSON.stringify({
    flow: fake.state.launcherFlow,
    account: fake.state.account,
    commands: fake.commandsSent(),
    recordKept: fake.app.localStorage.has(LEGACY_ACCOUNT_KEY),
  }),
);
