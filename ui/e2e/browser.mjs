// The browser side of the page tests: Debian's chromium, the built page and
// its test harness served from the build folders, the scripted bridge, and
// helpers to read what the page sent and showed. Screenshots go to
// build/page-artefacts/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { mockBridgeScript } from './mockBridge.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
export const SITES = {
  // The page as it ships (https: a secure context, as the launcher gives the page).
  'https://page.test': { folder: path.join(root, 'ui/dist'), start: '/index.html' },
  // The same page with scripted flows (e2e/harness.jsx).
  'https://harness.test': { folder: path.join(root, 'build/page-harness'), start: '/e2e/harness.html' },
};
export const ARTEFACTS = path.join(root, 'build/page-artefacts');

export const PRE_AUTH = 'Connecte-toi avec ton compte Microsoft Minecraft pour jouer à Quorvane';

let browser;

export async function startBrowser() {
  for (const { folder } of Object.values(SITES)) {
    assert.ok(existsSync(folder), `${folder} is missing: build the page and its harness first`);
  }
  mkdirSync(ARTEFACTS, { recursive: true });
  browser = await chromium.launch({
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

export async function stopBrowser() {
  await browser?.close();
}

// Opens one of the two sites in a fresh context: `availHeight` is the screen
// height the page sees (it can be changed later through window.__availHeight),
// `config` steers the scripted bridge, `storage` presets local storage.
// `flowLog` collects the page's "[launcher-flow]" console lines as they come.
export async function openPage({ site = 'https://harness.test', availHeight = 1080, config = {}, storage = {} } = {}) {
  const viewport = availHeight <= 1080 ? { width: 1240, height: 820 } : { width: 1400, height: 950 };
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = [];
  const flowLog = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    if (message.text().startsWith('[launcher-flow] ')) flowLog.push(message.text().slice('[launcher-flow] '.length));
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    const served = SITES[url.origin];
    const file = served && path.join(served.folder, decodeURIComponent(url.pathname));
    if (!file || !file.startsWith(served.folder) || !existsSync(file)) return route.fulfill({ status: 404 });
    return route.fulfill({ path: file });
  });
  await page.addInitScript(
    ({ height, entries }) => {
      window.__availHeight = height;
      Object.defineProperty(Screen.prototype, 'availHeight', { get: () => window.__availHeight });
      // The launcher's web view reports no device memory; chromium does in a
      // secure context.
      Object.defineProperty(Navigator.prototype, 'deviceMemory', { get: () => undefined });
      if (!sessionStorage.getItem('__preset')) {
        for (const [key, value] of entries) localStorage.setItem(key, value);
        sessionStorage.setItem('__preset', '1');
      }
    },
    { height: availHeight, entries: Object.entries(storage) },
  );
  await page.addInitScript({ content: mockBridgeScript(config) });
  await page.goto(site + SITES[site].start);
  await page.waitForSelector('.app .launcher__center');
  return { page, context, problems, flowLog };
}

export const calls = (page, filter = () => true) =>
  page.evaluate(() => window.__mock.calls).then((list) => list.filter(filter));
export const windowSetCalls = (page) =>
  calls(page, (c) => /^plugin:window\|set_/.test(c.cmd)).then((list) => list.map((c) => [c.cmd.split('|')[1], c.args.value]));
export const presenceCalls = (page) =>
  calls(page, (c) => c.cmd === 'set_discord_activity' || c.cmd === 'complete_discord_preparation').then((list) =>
    list.map((c) => (c.cmd === 'set_discord_activity' ? c.args.activity : 'complete')),
  );
export const setFlow = (page, status, options = {}) =>
  page.evaluate(([s, o]) => window.__launcher.setLauncherFlow(s, o), [status, options]);
export const mainButton = (page) => page.locator('.main-play-btn');
export const statusLine = (page) => page.locator('.launcher__status');
export const settle = (page) => page.waitForTimeout(50);

export async function shot(page, name) {
  // Let the avatar cut finish; transitions are taken at their end.
  await page.waitForTimeout(700);
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), animations: 'disabled' });
}

export async function closeChecked({ context, problems }, allowed = []) {
  await context.close();
  const unexpected = problems.filter((p) => !allowed.some((pattern) => pattern.test(p)));
  assert.deepEqual(unexpected, []);
}
