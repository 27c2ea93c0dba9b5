// The appearance panel in Debian's chromium (WebGL in software), with
// the scripted bridge's skin library and the skins served from a loopback
// file server: the selection rules, import, rename, delete and apply with
// their feedback, the busy states, the serial snapshots, the 3D preview and
// the avatar's face. Screenshots go to build/page-artefacts/.
//
// Run after `npm run build:harness`: `npm run test:page`.

import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { SKINS_DIR, skinBridgeScript } from './skinBridge.mjs';
import { startSkinFileServer } from './skinFileServer.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const HARNESS = path.join(root, 'build/page-harness');
const ARTEFACTS = path.join(root, 'build/page-artefacts');
const FIXTURES = path.join(root, 'tests/fixtures/skins');

// Face colours of the fixture skins (tests/fixtures/skins/make_fixture_skins.py).
const FACE = { classic: [0xc6, 0x8b, 0x59], legacy: [0x8d, 0xc6, 0x59], hd: [0x59, 0x8b, 0xc6] };
const BAND = [0xf4, 0xb9, 0x76];
const WHITE = [0xff, 0xff, 0xff];

let browser;
let files;
let folder;

const entry = (id, file, addedAt, variant = 'classic', name = id) => ({
  id,
  name,
  filePath: `${SKINS_DIR}/${file}`,
  variant,
  addedAt,
});
const LIBRARY = [entry('alpha', 'alpha.png', 300), entry('beta', 'beta.png', 200, 'slim', 'Bêta'), entry('gamma', 'gamma.png', 100)];

before(async () => {
  assert.ok(existsSync(HARNESS), `${HARNESS} is missing: run npm run build:harness first`);
  mkdirSync(ARTEFACTS, { recursive: true });
  folder = mkdtempSync(path.join(os.tmpdir(), 'quorvane-skins-'));
  for (const [name, fixture] of [
    ['alpha.png', 'classic-64x64.png'],
    ['beta.png', 'legacy-64x32.png'],
    ['gamma.png', 'classic-64x64.png'],
    ['picked.png', 'legacy-64x32.png'],
    ['hd.png', 'hd-128x128.png'],
  ]) {
    copyFileSync(path.join(FIXTURES, fixture), path.join(folder, name));
  }
  files = await startSkinFileServer({ folder, skinsDir: SKINS_DIR, site: HARNESS });
  browser = await chromium.launch({
    executablePath: process.env.QUORVANE_CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      // WebGL on the CPU: chromium's software path, far quicker here than
      // ANGLE's SwiftShader Vulkan device.
      '--disable-gpu',
      '--enable-unsafe-swiftshader',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
});

after(async () => {
  await browser?.close();
  await files?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The harness page signed in as Alexandrine (skin `skinFile` on the file
// server, or none), with the given library in the scripted bridge.
// `config` steers the scripted bridge (its native settings among others).
// Every WebGL draw call of the page is counted in window.__drawCalls.
async function openSignedIn({
  skins = LIBRARY,
  activeSkinId = null,
  skinFile = 'alpha.png',
  viewport,
  deviceScaleFactor = 1,
  reducedMotion = 'no-preference',
  config = {},
} = {}) {
  const context = await browser.newContext({
    viewport: viewport ?? { width: 1400, height: 950 },
    deviceScaleFactor,
    reducedMotion,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await page.addInitScript(() => {
    window.__drawCalls = 0;
    for (const api of [WebGLRenderingContext, WebGL2RenderingContext]) {
      for (const name of ['drawArrays', 'drawElements']) {
        const draw = api.prototype[name];
        api.prototype[name] = function countedDraw(...args) {
          window.__drawCalls += 1;
          return draw.apply(this, args);
        };
      }
    }
  });
  await page.addInitScript({
    content: skinBridgeScript({
      config,
      fileOrigin: files.origin,
      skinsDir: SKINS_DIR,
      skins: structuredClone(skins),
      activeSkinId,
      profile: { id: 'p-1', name: 'Alexandrine', capeUrl: null },
    }),
  });
  await page.goto(`${files.pageOrigin}/e2e/harness.html`);
  await page.waitForSelector('.app .launcher__center');
  await page.evaluate((skinUrl) => {
    window.__launcher.setAccount({ username: 'Alexandrine', uuid: 'u-1', skinUrl, isActive: true });
  }, skinFile ? files.url(skinFile) : null);
  return { page, context, problems };
}

async function closeChecked({ context, problems }, allowed = []) {
  await context.close();
  assert.deepEqual(
    problems.filter((p) => !allowed.some((pattern) => pattern.test(p))),
    [],
  );
}

const skinCalls = (page) =>
  page.evaluate(() =>
    window.__mock.calls
      .filter((c) => /minecraft_skin|plugin:dialog/.test(c.cmd))
      .map((c) => [c.cmd, c.args]),
  );
const feedback = (page) => page.locator('.appearance-feedback');
const selectedName = (page) => page.locator('.appearance-preview__meta h3').textContent();
const cardNames = (page) => page.locator('.appearance-card__name').allTextContents();
const selectedCard = (page) => page.locator('.appearance-card--selected .appearance-card__name').textContent();

async function openPanel(page) {
  await page.locator('.compact-account__avatar-button').click();
  await page.waitForSelector('.appearance-panel[role="dialog"]');
  await page.waitForFunction(() => !document.querySelector('.appearance-library__toolbar p')?.textContent.includes('Chargement'));
}

async function shot(page, name) {
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), animations: 'disabled' });
}

// The colours of an image element's pixels, read through a 2D canvas.
function pixelsOf(locator, points) {
  return locator.evaluate(
    (img, at) => {
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      return at.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)));
    },
    points,
  );
}

// Counts the opaque pixels of a picture (a data URL), and those of the lit
// blue shirt and of the lit face and arms.
function pictureStats(page, source) {
  return page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
    let opaque = 0;
    let shirt = 0;
    let tone = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b, a] = data.slice(i, i + 4);
      if (a <= 200) continue;
      opaque += 1;
      if (b > 60 && b > r + 40 && g > r + 15) shirt += 1;
      if (r > 70 && r > g + 15 && g > b + 15) tone += 1;
    }
    return { width: canvas.width, height: canvas.height, opaque, shirt, tone };
  }, source);
}

describe('header avatar', () => {
  for (const [file, face, label] of [
    ['alpha.png', FACE.classic, '64 × 64'],
    ['beta.png', FACE.legacy, '64 × 32'],
    ['hd.png', FACE.hd, '128 × 128'],
  ]) {
    it(`cuts the face and hat of a ${label} skin`, async () => {
      const opened = await openSignedIn({ skinFile: file });
      const avatar = opened.page.locator('img.minecraft-avatar');
      await avatar.waitFor();
      // The hat band over the face's top row, an eye, and the face below.
      assert.deepEqual(await pixelsOf(avatar, [[0, 0], [1, 4], [4, 7], [6, 1]]), [BAND, WHITE, face, [0x3b, 0x24, 0x14]]);
      await closeChecked(opened);
    });
  }
});

describe('appearance panel', () => {
  it('opens on an empty library with the account skin and nothing selected', async () => {
    const opened = await openSignedIn({ skins: [] });
    const { page } = opened;
    await openPanel(page);
    assert.equal(await selectedName(page), 'Aucun skin enregistré');
    assert.equal(await page.locator('.appearance-badge').count(), 0);
    assert.equal(await page.locator('.appearance-empty p').textContent(), 'Aucun skin enregistré');
    assert.equal(await page.locator('.appearance-empty span').textContent(), 'Ajoute un PNG pour commencer ta bibliothèque');
    assert.equal(await page.locator('.appearance-library__toolbar p').textContent(), '0 skin enregistré');
    assert.equal(await page.locator('.appearance-preview__viewer').getAttribute('aria-label'), 'Aperçu 3D du skin Minecraft');
    for (const name of ['Renommer', 'Appliquer', 'Supprimer']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).isDisabled(), true, name);
    }
    assert.equal(await page.locator('.appearance-rename input').isDisabled(), true);
    // The preview loads the account's skin from its address.
    await page.waitForFunction((url) => performance.getEntriesByType('resource').some((e) => e.name === url), files.url('alpha.png'));
    await closeChecked(opened);
  });

  it('selects the active skin, then what the player picks, and shows the library in order', async () => {
    const opened = await openSignedIn({ activeSkinId: 'beta' });
    const { page } = opened;
    await openPanel(page);
    assert.deepEqual(await cardNames(page), ['alpha', 'Bêta', 'gamma']);
    assert.equal(await page.locator('.appearance-library__toolbar p').textContent(), '3 skins enregistrés');
    assert.equal(await selectedName(page), 'Bêta');
    assert.equal(await page.locator('.appearance-badge').textContent(), 'Slim');
    assert.equal(await page.locator('.appearance-card--active .appearance-card__name').textContent(), 'Bêta');
    assert.deepEqual(await page.locator('.appearance-card__meta').allTextContents(), ['Classique', 'Slim', 'Classique']);
    assert.equal(await page.locator('.appearance-rename input').inputValue(), 'Bêta');

    await page.locator('.appearance-card', { hasText: 'gamma' }).click();
    assert.equal(await selectedCard(page), 'gamma');
    assert.equal(await page.locator('.appearance-preview__viewer').getAttribute('aria-label'), 'Aperçu 3D du skin gamma');

    // Closed and reopened, the selection survives; the backdrop closes it.
    await page.locator('.appearance-backdrop').click({ position: { x: 10, y: 10 } });
    await page.waitForSelector('.appearance-backdrop', { state: 'detached' });
    await openPanel(page);
    assert.equal(await selectedCard(page), 'gamma');
    await closeChecked(opened);
  });

  it('imports with the chosen model and selects the newest skin', async () => {
    const opened = await openSignedIn({ activeSkinId: 'gamma' });
    const { page } = opened;
    await openPanel(page);
    await page.evaluate((skinPath) => {
      window.__skins.nextFile = skinPath;
      window.__skins.hold.import_minecraft_skin_to_library = true;
    }, '/home/joueur/Images/picked.png');
    await page.getByRole('button', { name: 'Slim', exact: true }).click();
    assert.equal(await page.locator('.appearance-choice--active').textContent(), 'Slim');
    await page.getByRole('button', { name: 'Ajouter un skin' }).click();
    await page.waitForFunction(() => window.__skins.heldCount('import_minecraft_skin_to_library') === 1);

    // Busy: every control but the cards is disabled, and the panel stays open.
    assert.equal(await page.locator('.appearance-add-btn').textContent(), 'Ajout...');
    for (const control of ['.appearance-add-btn', '.appearance-panel__close', '.appearance-primary-btn', '.appearance-choice']) {
      assert.equal(await page.locator(control).first().isDisabled(), true, control);
    }
    await page.locator('.appearance-backdrop').click({ position: { x: 10, y: 10 } });
    await page.keyboard.press('Escape');
    await page.locator('.appearance-card', { hasText: 'alpha' }).click();
    assert.equal(await selectedCard(page), 'alpha', 'cards stay selectable');
    await shot(page, 'appearance-busy');
    await page.evaluate(() => window.__skins.release('import_minecraft_skin_to_library'));

    await page.waitForSelector('.appearance-feedback.status-success');
    assert.equal(await feedback(page).textContent(), 'Skin ajouté à la bibliothèque');
    assert.equal(await selectedName(page), 'picked');
    assert.equal(await page.locator('.appearance-badge').textContent(), 'Slim');
    assert.equal(await page.locator('.appearance-panel').count(), 1);
    const calls = await skinCalls(page);
    assert.deepEqual(calls.slice(1), [
      ['plugin:dialog|open', { options: { multiple: false, filters: [{ name: 'Skin Minecraft', extensions: ['png'] }] } }],
      ['import_minecraft_skin_to_library', { payload: { skinPath: '/home/joueur/Images/picked.png', name: null, variant: 'slim' } }],
    ]);

    // A refused file shows the core's own text; a cancelled dialog does nothing.
    await page.evaluate(() => {
      window.__skins.refuse.import_minecraft_skin_to_library = 'Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.';
    });
    await page.getByRole('button', { name: 'Ajouter un skin' }).click();
    await page.waitForSelector('.appearance-feedback.status-error');
    assert.equal(await feedback(page).textContent(), 'Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.');
    assert.equal(await selectedName(page), 'picked');
    await page.evaluate(() => {
      window.__skins.nextFile = null;
    });
    const before = (await skinCalls(page)).length;
    await page.getByRole('button', { name: 'Ajouter un skin' }).click();
    await page.waitForFunction((n) => window.__mock.calls.filter((c) => /skin|dialog/.test(c.cmd)).length > n, before);
    await page.waitForTimeout(100);
    assert.deepEqual((await skinCalls(page)).slice(before).map(([cmd]) => cmd), ['plugin:dialog|open']);
    await closeChecked(opened);
  });

  it('keeps its buttons in place while the feedback line comes and goes', async () => {
    const opened = await openSignedIn();
    const { page } = opened;
    await openPanel(page);
    // Read with the pointer away and the panel's transitions ended: a button
    // under the pointer lifts, and one it has just left eases back, neither
    // of which is a move of the layout.
    const places = async () => {
      await page.mouse.move(1, 1);
      await page.waitForFunction(() =>
        document
          .querySelector('.appearance-panel')
          .getAnimations({ subtree: true })
          .every((animation) => animation.playState !== 'running' || animation.effect?.getTiming().iterations === Infinity),
      );
      return page.evaluate(() =>
        ['Appliquer', 'Supprimer', 'Renommer', 'Ajouter un skin'].map((name) => {
          const button = [...document.querySelectorAll('.appearance-panel button')].find((b) => b.textContent === name);
          const box = button.getBoundingClientRect();
          return [name, Math.round(box.x), Math.round(box.y)];
        }),
      );
    };
    const still = await places();
    const input = page.locator('.appearance-rename input');
    await input.fill('   ');
    await page.getByRole('button', { name: 'Renommer' }).click();
    await feedback(page).waitFor();
    assert.deepEqual(await places(), still, 'with a feedback line');
    await page.evaluate(() => {
      // A long failure text of the core, over several lines.
      const line = document.querySelector('.appearance-feedback');
      line.textContent = 'Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez. '.repeat(4);
    });
    assert.deepEqual(await places(), still, 'with a feedback of several lines');
    await page.locator('.appearance-card').nth(1).click();
    await page.waitForSelector('.appearance-feedback', { state: 'detached' });
    assert.deepEqual(await places(), still, 'once the line has gone');
    await closeChecked(opened);
  });

  it('renames, refusing blanks and sending nothing for the same name', async () => {
    const opened = await openSignedIn();
    const { page } = opened;
    await openPanel(page);
    const input = page.locator('.appearance-rename input');
    const rename = page.getByRole('button', { name: 'Renommer' });
    assert.equal(await selectedName(page), 'alpha');
    assert.equal(await input.getAttribute('maxlength'), '64');
    await input.fill('  alpha  ');
    assert.equal(await rename.isDisabled(), true, 'the same name once trimmed');
    await input.fill('   ');
    await rename.click();
    assert.equal(await feedback(page).textContent(), 'Le nom du skin ne peut pas être vide');
    await input.fill(' Alpha du Nord ');
    await rename.click();
    await page.waitForSelector('.appearance-feedback.status-success');
    assert.equal(await feedback(page).textContent(), 'Skin renommé');
    assert.equal(await selectedName(page), 'Alpha du Nord');
    assert.deepEqual((await skinCalls(page)).filter(([cmd]) => cmd === 'rename_minecraft_skin'), [
      ['rename_minecraft_skin', { payload: { skinId: 'alpha', name: 'Alpha du Nord' } }],
    ]);
    // Its snapshots are rendered again although its key did not change.
    // The re-render runs after the reply: wait for both sides to be drawn again.
    await page.waitForFunction(
      () => document.querySelector('.appearance-card')?.querySelectorAll('.appearance-card__snapshot').length === 2,
    );
    await page.evaluate(() => {
      const card = document.querySelector('.appearance-card');
      const seen = [];
      new MutationObserver(() => seen.push(Boolean(card.querySelector('.appearance-card__placeholder')))).observe(card, {
        subtree: true,
        childList: true,
      });
      window.__placeholderSeen = seen;
    });
    await input.fill('Alpha du Sud');
    await rename.click();
    await page.waitForSelector('.appearance-card__name:text("Alpha du Sud")');
    await page.waitForFunction(() => window.__placeholderSeen.includes(true) && window.__placeholderSeen.at(-1) === false);
    assert.deepEqual(
      (await page.evaluate(() => window.__snapshotKeys())).filter((key) => key.startsWith('alpha:')),
      ['alpha:300:classic'],
    );

    // A refusal keeps the library, the selection and the field.
    await page.evaluate(() => {
      window.__skins.refuse.rename_minecraft_skin = 'Ce skin n\'existe plus dans la bibliotheque locale.';
    });
    await input.fill('Autre');
    await rename.click();
    await page.waitForSelector('.appearance-feedback.status-error');
    assert.equal(await feedback(page).textContent(), "Ce skin n'existe plus dans la bibliotheque locale.");
    assert.equal(await input.inputValue(), 'Autre');
    assert.equal(await selectedName(page), 'Alpha du Sud');
    await closeChecked(opened);
  });

  it('deletes after confirming and selects the active skin, else the first, else nothing', async () => {
    const opened = await openSignedIn({ skins: LIBRARY.slice(0, 2).concat(LIBRARY[2]), activeSkinId: 'gamma' });
    const { page } = opened;
    await openPanel(page);
    await page.locator('.appearance-card', { hasText: 'alpha' }).click();

    await page.evaluate(() => {
      window.__skins.answer = 'Annuler';
    });
    await page.getByRole('button', { name: 'Supprimer', exact: true }).click();
    await page.waitForTimeout(100);
    assert.deepEqual(await cardNames(page), ['alpha', 'Bêta', 'gamma']);
    const dialog = (await skinCalls(page)).find(([cmd]) => cmd === 'plugin:dialog|message');
    assert.deepEqual(dialog[1], {
      message: 'Supprimer "alpha" de ta bibliothèque ?',
      title: 'Supprimer le skin',
      kind: 'warning',
      buttons: { ok: 'Supprimer', cancel: 'Annuler' },
    });

    await page.evaluate(() => {
      window.__skins.answer = 'Supprimer';
    });
    for (const [expectedSelection, expectedCards] of [
      ['gamma', ['Bêta', 'gamma']],
      ['Bêta', ['Bêta']],
      ['Aucun skin enregistré', []],
    ]) {
      await page.getByRole('button', { name: 'Supprimer', exact: true }).click();
      await page.waitForFunction((n) => document.querySelectorAll('.appearance-card').length === n, expectedCards.length);
      assert.equal(await feedback(page).textContent(), 'Skin supprimé de la bibliothèque');
      assert.deepEqual(await cardNames(page), expectedCards);
      assert.equal(await selectedName(page), expectedSelection);
    }
    assert.equal(await page.locator('.appearance-rename input').inputValue(), '');
    await closeChecked(opened);
  });

  it('applies the skin: the avatar is cut again; a refusal leaves everything as it was', async () => {
    const opened = await openSignedIn({ skinFile: 'alpha.png' });
    const { page } = opened;
    const avatar = page.locator('img.minecraft-avatar');
    await avatar.waitFor();
    assert.deepEqual((await pixelsOf(avatar, [[4, 7]]))[0], FACE.classic);
    await openPanel(page);

    await page.evaluate(() => {
      window.__skins.refuse.apply_saved_minecraft_skin =
        'Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez. [{"error":"minecraft_skin_change_failed","error_description":"Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez.","status":401}]';
    });
    await page.locator('.appearance-card', { hasText: 'Bêta' }).click();
    await page.getByRole('button', { name: 'Appliquer' }).click();
    await page.waitForSelector('.appearance-feedback.status-error');
    assert.match(await feedback(page).textContent(), /^Le token Minecraft est invalide ou expire\./);
    assert.equal(await page.locator('.appearance-card--active').count(), 0);
    assert.deepEqual((await pixelsOf(avatar, [[4, 7]]))[0], FACE.classic);

    await page.evaluate(() => {
      delete window.__skins.refuse.apply_saved_minecraft_skin;
      window.__skins.hold.apply_saved_minecraft_skin = true;
    });
    await page.getByRole('button', { name: 'Appliquer' }).click();
    await page.waitForSelector('.appearance-primary-btn:text("Application...")');
    assert.equal(await page.locator('.appearance-panel__close').isDisabled(), true);
    await page.evaluate(() => window.__skins.release('apply_saved_minecraft_skin'));
    await page.waitForSelector('.appearance-feedback.status-success');
    assert.equal(await feedback(page).textContent(), 'Skin appliqué');
    assert.equal(await page.locator('.appearance-card--active .appearance-card__name').textContent(), 'Bêta');
    assert.equal(await selectedCard(page), 'Bêta');
    await page.waitForFunction(
      (face) => {
        const img = document.querySelector('img.minecraft-avatar');
        if (!img?.complete) return false;
        const c = document.createElement('canvas');
        c.width = 8;
        c.height = 8;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return Array.from(g.getImageData(4, 7, 1, 1).data.slice(0, 3)).join() === face.join();
      },
      FACE.legacy,
    );
    await shot(page, 'appearance-applied');
    await closeChecked(opened);
  });
});

describe('snapshots and 3D preview', () => {
  it('renders the cards one at a time and draws both sides of each skin', async () => {
    const opened = await openSignedIn({ skinFile: null });
    const { page } = opened;
    const release = files.hold('alpha.png');
    const start = files.requests.length;
    await openPanel(page);
    await page.waitForFunction(() => document.querySelectorAll('.appearance-card__placeholder').length === 3);
    // The first file's request, however late it comes on a busy machine; then
    // a while to see that no other follows it while it is held.
    for (let waited = 0; !files.requests.slice(start).includes('alpha.png') && waited < 10000; waited += 50) {
      await page.waitForTimeout(50);
    }
    await page.waitForTimeout(500);
    const whileHeld = files.requests.slice(start);
    assert.ok(whileHeld.includes('alpha.png'));
    assert.ok(!whileHeld.includes('beta.png') && !whileHeld.includes('gamma.png'), 'the second waits for the first');
    release();
    await page.waitForFunction(() => document.querySelectorAll('.appearance-card__snapshot--back').length === 3, null, {
      timeout: 20000,
    });
    assert.deepEqual([...new Set(files.requests.slice(start))], ['alpha.png', 'beta.png', 'gamma.png']);
    const [front, back] = await page
      .locator('.appearance-card')
      .first()
      .locator('img')
      .evaluateAll((imgs) => imgs.map((img) => img.src));
    writeFileSync(path.join(ARTEFACTS, 'snapshot-front.png'), Buffer.from(front.split(',')[1], 'base64'));
    writeFileSync(path.join(ARTEFACTS, 'snapshot-back.png'), Buffer.from(back.split(',')[1], 'base64'));
    const frontStats = await pictureStats(page, front);
    const backStats = await pictureStats(page, back);
    assert.deepEqual([frontStats.width, frontStats.height], [312, 352]);
    assert.ok(frontStats.opaque > 2000, `the model is drawn (${frontStats.opaque} opaque pixels)`);
    assert.ok(frontStats.shirt > 200, `the shirt shows (${frontStats.shirt} pixels)`);
    assert.notEqual(front, back);
    assert.equal(await page.locator('.appearance-card').first().locator('img').first().getAttribute('draggable'), 'false');

    // The preview of the selected skin draws with WebGL; it turns, so the
    // shirt or the arms face the camera.
    let drawn = 0;
    for (let attempt = 0; attempt < 60 && drawn < 300; attempt += 1) {
      if (attempt > 0) await page.waitForTimeout(250);
      const stage = await page.locator('.appearance-preview__stage').screenshot();
      const stats = await pictureStats(page, `data:image/png;base64,${stage.toString('base64')}`);
      drawn = stats.shirt + stats.tone;
    }
    assert.ok(drawn >= 300, `the preview shows the model (${drawn} pixels)`);
    await shot(page, 'appearance-library');
    await closeChecked(opened);
  });

  it('caches nothing from a render the closing of the panel ended, and renders afresh when reopened', async () => {
    const opened = await openSignedIn({ skins: LIBRARY.slice(0, 1), skinFile: null });
    const { page } = opened;
    const release = files.hold('alpha.png');
    await openPanel(page);
    await page.waitForFunction(() => window.__snapshotKeys().length === 1);
    await page.locator('.appearance-panel__close').click();
    await page.waitForSelector('.appearance-backdrop', { state: 'detached' });
    assert.deepEqual(await page.evaluate(() => window.__snapshotKeys()), []);
    release();
    await page.waitForTimeout(500);
    assert.deepEqual(await page.evaluate(() => window.__snapshotKeys()), [], 'the ended render cached nothing');
    await openPanel(page);
    await page.waitForSelector('.appearance-card__snapshot--front', { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => window.__snapshotKeys()), ['alpha:300:classic']);
    await closeChecked(opened);
  });

  // The stage's pixels at a few moments 300 ms apart, and the draw calls made meanwhile.
  const watchPreview = async (page) => {
    const drawsBefore = await page.evaluate(() => window.__drawCalls);
    const pictures = new Set();
    for (let i = 0; i < 4; i += 1) {
      if (i > 0) await page.waitForTimeout(300);
      pictures.add((await page.locator('.appearance-preview__stage').screenshot()).toString('base64'));
    }
    return { pictures: pictures.size, draws: (await page.evaluate(() => window.__drawCalls)) - drawsBefore };
  };
  const setVisibility = (page, state) =>
    page.evaluate((visibility) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);

  it('turns while seen, draws nothing while the window is in the background or hidden, and turns again', async () => {
    const opened = await openSignedIn({ skins: LIBRARY.slice(0, 1), skinFile: null });
    const { page } = opened;
    await openPanel(page);
    await page.waitForSelector('.appearance-card__snapshot--back', { timeout: 20000 });
    // Turning, once the skin is loaded and drawn.
    let seen = { pictures: 1, draws: 0 };
    for (let attempt = 0; attempt < 20 && seen.pictures < 2; attempt += 1) seen = await watchPreview(page);
    assert.ok(seen.pictures > 1 && seen.draws > 0, `the preview turns: ${JSON.stringify(seen)}`);

    for (const [why, hide, show] of [
      ['the window lost the focus', () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
        () => page.evaluate(() => window.dispatchEvent(new Event('focus')))],
      ['the window is hidden', () => setVisibility(page, 'hidden'), () => setVisibility(page, 'visible')],
    ]) {
      await hide();
      await page.waitForTimeout(200);
      assert.deepEqual(await watchPreview(page), { pictures: 1, draws: 0 }, `still and drawing nothing: ${why}`);
      await show();
      await page.waitForTimeout(200);
      seen = await watchPreview(page);
      assert.ok(seen.pictures > 1 && seen.draws > 0, `turning again after: ${why}: ${JSON.stringify(seen)}`);
    }
    await closeChecked(opened);
  });

  // Opened at rest, the preview draws the model once, facing the camera, and
  // nothing after that first picture. The picture must outlast the frame it
  // was drawn in: a window drawn without compositing paints the canvas again
  // from its drawing buffer whenever the panel around it changes, which the
  // canvas read back in the page shows (chromium composites it, so its
  // screenshot alone would keep a picture that window loses).
  for (const [why, options, rest] of [
    ['reduced motion is asked for', { reducedMotion: 'reduce' }, async () => {}],
    [
      'the game runs, in a window drawn without compositing',
      { config: { nativeSettings: { drawsWithoutCompositing: true } } },
      (page) =>
        page.evaluate(() =>
          window.__launcher.setLauncherFlow('ready', { message: 'Minecraft est lancé', tone: 'success', isRunning: true }),
        ),
    ],
  ]) {
    it(`draws the model once and holds it still when opened while ${why}`, async () => {
      const opened = await openSignedIn({ skins: [], skinFile: 'alpha.png', ...options });
      const { page } = opened;
      await rest(page);
      await openPanel(page);
      const skinColours = (picture) => picture.shirt > 100 && picture.tone > 100;
      let shown = { shirt: 0, tone: 0 };
      for (let attempt = 0; attempt < 40 && !skinColours(shown); attempt += 1) {
        await page.waitForTimeout(250);
        const stage = await page.locator('.appearance-preview__stage').screenshot();
        shown = await pictureStats(page, `data:image/png;base64,${stage.toString('base64')}`);
      }
      assert.ok(skinColours(shown), `the stage shows the model in its skin's colours: ${JSON.stringify(shown)}`);
      assert.deepEqual(await watchPreview(page), { pictures: 1, draws: 0 }, 'nothing is drawn after the first picture');
      const canvas = page.locator('.minecraft-skin-viewer3d__canvas');
      const kept = async () => pictureStats(page, await canvas.evaluate((c) => c.toDataURL()));
      let picture = await kept();
      assert.ok(skinColours(picture), `the canvas keeps the picture once drawn: ${JSON.stringify(picture)}`);
      await shot(page, `appearance-at-rest-${options.reducedMotion ? 'reduced-motion' : 'game-running'}`);

      // A narrower window narrows the stage: the model is drawn again at the
      // new size, once.
      const width = await canvas.evaluate((c) => c.width);
      await page.setViewportSize({ width: 860, height: 950 });
      await page.waitForFunction((before) => document.querySelector('.minecraft-skin-viewer3d__canvas').width !== before, width);
      await page.waitForTimeout(300);
      picture = await kept();
      assert.ok(picture.width < width && skinColours(picture), `drawn again at the new size: ${JSON.stringify(picture)}`);
      assert.deepEqual(await watchPreview(page), { pictures: 1, draws: 0 }, 'nothing is drawn after the new size');
      await closeChecked(opened);
    });
  }

  for (const [without, ratio] of [
    [true, 1],
    [false, 2],
  ]) {
    it(`draws at ${ratio}× the size it is shown on a 2× screen when the window draws ${without ? 'without' : 'with'} compositing`, async () => {
      const opened = await openSignedIn({
        skins: LIBRARY.slice(0, 1),
        skinFile: null,
        deviceScaleFactor: 2,
        config: { nativeSettings: { drawsWithoutCompositing: without } },
      });
      const { page } = opened;
      await openPanel(page);
      const canvas = page.locator('.appearance-preview__viewer canvas');
      // Sized by the viewer once it is set up (its own size goes inline).
      await page.waitForFunction(() => document.querySelector('.appearance-preview__viewer canvas')?.style.width);
      const [width, height, shownWidth, shownHeight] = await canvas.evaluate((c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
      assert.ok(shownWidth > 100 && shownHeight > 100, `shown at ${shownWidth} × ${shownHeight}`);
      assert.deepEqual([width, height], [shownWidth * ratio, shownHeight * ratio]);
      await closeChecked(opened);
    });
  }

  it('shows "Aperçu indisponible" for a file that does not load, and the preview error', async () => {
    const opened = await openSignedIn({ skins: [entry('lost', 'lost.png', 1)], skinFile: null });
    const { page } = opened;
    await openPanel(page);
    await page.waitForSelector('.appearance-card__error', { timeout: 20000 });
    assert.equal(await page.locator('.appearance-card__error-label').textContent(), 'Aperçu indisponible');
    await page.waitForSelector('.minecraft-skin-viewer3d__error');
    assert.equal(await page.locator('.minecraft-skin-viewer3d__error-title').textContent(), "Impossible d'afficher ce skin.");
    assert.equal(await page.locator('.minecraft-skin-viewer3d__error-detail').textContent(), 'Le fichier est introuvable ou invalide.');
    assert.equal(await page.locator('.minecraft-skin-viewer3d__canvas').isHidden(), true);
    await closeChecked(opened, [/Failed to load resource/]);
  });
});
