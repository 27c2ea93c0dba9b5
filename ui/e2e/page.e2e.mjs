// The built launcher page in Debian's chromium, with a scripted bridge in
// place of the core: the window calls of the layout profiles, the title bar,
// the main screen in each state, the settings drawer and the update gate.
// Screenshots of the main states go to build/page-artefacts/.
//
// Run after `npm run build` and `npm run build:harness`: `npm run test:page`.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  PRE_AUTH,
  calls,
  closeChecked,
  mainButton,
  openPage,
  presenceCalls,
  setFlow,
  settle,
  shot,
  startBrowser,
  statusLine,
  stopBrowser,
  windowSetCalls,
} from './browser.mjs';

const RELEASE = { rid: 11, currentVersion: '1.2.0', version: '1.3.0', date: '2025-06-01', body: 'Correctifs du lancement.' };

before(startBrowser);
after(stopBrowser);

const SKIN = (() => {
  // An original 64 × 64 skin: a face with eyes and a hat band, drawn in the page.
  return () => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 64;
    const g = canvas.getContext('2d');
    g.fillStyle = '#c68b59';
    g.fillRect(8, 8, 8, 8);
    g.fillStyle = '#3b2414';
    g.fillRect(8, 8, 8, 2);
    g.fillStyle = '#ffffff';
    g.fillRect(9, 12, 2, 1);
    g.fillRect(13, 12, 2, 1);
    g.fillStyle = '#2b4c9b';
    g.fillRect(10, 12, 1, 1);
    g.fillRect(14, 12, 1, 1);
    g.fillStyle = '#7a4a2a';
    g.fillRect(11, 14, 2, 1);
    g.fillStyle = '#f4b976';
    g.fillRect(40, 8, 8, 1);
    return canvas.toDataURL('image/png');
  };
})();

async function signIn(page, { modpack = 'ready', isActive = true } = {}) {
  await page.evaluate(
    ([skinSource, pack, active]) => {
      const skinUrl = new Function(`return (${skinSource})()`)();
      const app = window.__launcher;
      app.setAccount({ username: 'Alexandrine', uuid: 'u-1', skinUrl, isActive: active });
      const state = {
        status: pack,
        packName: 'Quorvane',
        packVersion: '2.4.0',
        missingFiles: pack === 'missing' ? ['a.jar', 'b.jar'] : [],
        outdatedFiles: [],
        extraFiles: [],
        totalFiles: 120,
      };
      app.setModpackState(state);
      app.settleLauncherFlow(true, state, null, false);
    },
    [SKIN.toString(), modpack, isActive],
  );
}

// Share of light pixels (as a player sees them: the label's letters) in the
// part of the main button's label right of the staged fill's edge.
async function brightShareBeyondFill(page) {
  const { clip } = await page.evaluate(() => {
    const fill = document.querySelector('.main-play-btn__progress-fill').getBoundingClientRect();
    const label = document.querySelector('.main-play-btn__label').getBoundingClientRect();
    const left = Math.ceil(Math.max(fill.right, label.left) + 2);
    return { clip: { x: left, y: Math.ceil(label.top), width: Math.floor(label.right - left), height: Math.floor(label.height) } };
  });
  const picture = await page.screenshot({ clip, animations: 'disabled' });
  return page.evaluate(async (source) => {
    const image = new Image();
    image.src = source;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const { data } = g.getImageData(0, 0, image.width, image.height);
    let bright = 0;
    for (let i = 0; i < data.length; i += 4) if (0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2] > 160) bright += 1;
    return bright / (data.length / 4);
  }, `data:image/png;base64,${picture.toString('base64')}`);
}

describe('window frame', () => {
  for (const [height, profile, size] of [
    [1080, 'layout-1080', { width: 1240, height: 820 }],
    [1081, 'layout-1440', { width: 1400, height: 950 }],
  ]) {
    it(`an available height of ${height} fixes the window to ${profile}`, async () => {
      const opened = await openPage({ site: 'https://page.test', availHeight: height });
      const { page } = opened;
      await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd.includes('set_')).length >= 6);
      assert.deepEqual(await windowSetCalls(page), [
        ['set_min_size', null],
        ['set_max_size', null],
        ['set_resizable', false],
        ['set_size', size],
        ['set_min_size', size],
        ['set_max_size', size],
      ]);
      const rootElement = page.locator('.app');
      // The mock bridge's window draws without compositing.
      assert.equal(await rootElement.getAttribute('class'), `app ${profile} app--without-compositing`);
      assert.equal(await rootElement.getAttribute('data-layout-profile'), profile);
      // The start-up has found nobody signed in.
      await page.waitForSelector('.app[data-launcher-state="unauthenticated"]');
      assert.equal(await rootElement.getAttribute('data-runtime-installed'), 'false');

      // A resize that keeps the profile calls nothing; one that changes it
      // resizes at once and switches the stylesheet variables.
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
      await settle(page);
      assert.equal((await windowSetCalls(page)).length, 6);
      const other = height === 1080 ? 1440 : 900;
      await page.evaluate((h) => {
        window.__availHeight = h;
        window.dispatchEvent(new Event('resize'));
      }, other);
      await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd.includes('set_')).length >= 12);
      const otherProfile = height === 1080 ? 'layout-1440' : 'layout-1080';
      assert.equal(await rootElement.getAttribute('data-layout-profile'), otherProfile);
      const logoSize = await page.locator('.launcher__logo').evaluate((img) => getComputedStyle(img).width);
      assert.equal(logoSize, otherProfile === 'layout-1080' ? '250px' : '324px');
      await closeChecked(opened, [/Failed to check/]);
    });
  }

  it('clamps the height on a screen shorter than the profile', async () => {
    const opened = await openPage({ site: 'https://page.test', availHeight: 700 });
    await opened.page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd.includes('set_')).length >= 6);
    const sizes = (await windowSetCalls(opened.page)).filter(([op]) => op === 'set_size');
    assert.deepEqual(sizes, [['set_size', { width: 1240, height: 700 }]]);
    await closeChecked(opened);
  });

  it('drags on the primary button only and toggles maximise on a double click', async () => {
    const opened = await openPage({ site: 'https://page.test' });
    const { page } = opened;
    const region = page.locator('.window-titlebar__drag-region');
    assert.equal(await region.getAttribute('data-drag-region'), 'true');
    assert.equal(await page.locator('.window-titlebar__label').textContent(), 'Launcher Quorvane');
    const drags = () => calls(page, (c) => c.cmd === 'plugin:window|start_dragging').then((l) => l.length);

    await region.click({ button: 'right' });
    await region.click({ button: 'middle' });
    await settle(page);
    assert.equal(await drags(), 0);
    await region.click({ button: 'left' });
    await settle(page);
    assert.equal(await drags(), 1);

    const middle = page.locator('.window-titlebar__button').nth(1);
    assert.equal(await middle.getAttribute('aria-label'), 'Maximiser');
    await region.dblclick();
    await page.waitForSelector('.app.app--maximized');
    assert.equal(await middle.getAttribute('aria-label'), 'Restaurer');
    await middle.click();
    await page.waitForSelector('.app:not(.app--maximized)');
    assert.equal(await middle.getAttribute('aria-label'), 'Maximiser');

    await page.getByRole('button', { name: 'Minimiser' }).click();
    await page.getByRole('button', { name: 'Fermer', exact: true }).click();
    await settle(page);
    const ops = (await calls(page, (c) => /minimize|close|toggle_maximize/.test(c.cmd))).map((c) => c.cmd);
    assert.deepEqual(ops, [
      'plugin:window|toggle_maximize',
      'plugin:window|toggle_maximize',
      'plugin:window|minimize',
      'plugin:window|close',
    ]);
    await closeChecked(opened);
  });
});

describe('main screen', () => {
  it('boots with a busy button and asks for the opening presence', async () => {
    const opened = await openPage();
    const { page } = opened;
    assert.equal(await mainButton(page).textContent(), 'Vérification...');
    assert.equal(await mainButton(page).isDisabled(), true);
    assert.match(await mainButton(page).getAttribute('class'), /main-play-btn--busy/);
    assert.equal(await statusLine(page).textContent(), '');
    assert.equal(await page.locator('.launcher__preauth-note').textContent(), PRE_AUTH);
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'set_discord_activity'));
    assert.deepEqual(await presenceCalls(page), ['openingLauncher']);
    await shot(page, 'booting');
    await closeChecked(opened);
  });

  it('shows the signed-out screen with the note and completes the presence preparation', async () => {
    const opened = await openPage();
    const { page } = opened;
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null, isRunning: false });
    await page.waitForSelector('.app[data-launcher-state="unauthenticated"]');
    assert.equal(await mainButton(page).textContent(), 'Connexion à Microsoft');
    assert.equal(await mainButton(page).isDisabled(), false);
    assert.equal(await page.locator('.main-play-btn .main-play-btn__icon rect').count(), 4);
    assert.equal(await page.locator('.launcher__play-area--preauth .launcher__preauth-note').textContent(), PRE_AUTH);
    assert.equal(await statusLine(page).textContent(), '', 'the note replaces the message');
    assert.equal(await page.locator('.compact-account').count(), 0);
    assert.equal(await page.locator('.launcher__top-right > *').count(), 1, 'only the settings button');
    assert.deepEqual(await presenceCalls(page), ['openingLauncher', 'complete']);
    // A message change within the status sends nothing more; an error shows.
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null, error: 'Connexion Microsoft annulée.' });
    await page.waitForSelector('.launcher__status .status-error');
    assert.equal(await statusLine(page).textContent(), 'Connexion Microsoft annulée.');
    assert.deepEqual(await presenceCalls(page), ['openingLauncher', 'complete']);
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null });
    await mainButton(page).click();
    assert.deepEqual(await page.evaluate(() => window.__flowRuns), [['primaryAction', 'unauthenticated']]);
    await shot(page, 'signed-out');
    await closeChecked(opened);
  });

  it('fills the main button through the staged statuses', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { modpack: 'missing' });
    await page.waitForSelector('.app[data-launcher-state="modpack_missing"]');
    const fill = async () => {
      const button = mainButton(page);
      const classes = (await button.getAttribute('class')).split(' ');
      const track = await page.locator('.main-play-btn__progress-track').count();
      const style = (await button.getAttribute('style')) ?? '';
      return [classes.filter((c) => c !== 'main-play-btn').join(' '), track, style];
    };
    const seen = [];
    for (const [status, message] of [
      ['checking_java', 'Vérification de Java...'],
      ['installing_java', 'Installation de Java...'],
      ['checking_minecraft', 'Vérification de Minecraft...'],
      ['installing_minecraft', 'Préparation de Minecraft 1.20.1...'],
      ['checking_minecraft', 'Dernière vérification avant le lancement...'],
      ['checking_modpack', 'Vérification du modpack...'],
    ]) {
      await setFlow(page, status, { message });
      await page.waitForSelector(`.app[data-launcher-state="${status}"]`);
      await settle(page);
      seen.push([status, ...(await fill())]);
      if (status === 'installing_java') await shot(page, 'preparing');
    }
    const staged = 'main-play-btn--progress main-play-btn--staged';
    assert.deepEqual(seen, [
      ['checking_java', staged, 1, '--button-progress: 18%;'],
      ['installing_java', staged, 1, '--button-progress: 36%;'],
      ['checking_minecraft', staged, 1, '--button-progress: 58%;'],
      ['installing_minecraft', staged, 1, '--button-progress: 78%;'],
      ['checking_minecraft', staged, 1, '--button-progress: 78%;'],
      ['checking_modpack', 'main-play-btn--busy', 0, ''],
    ]);
    assert.equal(await mainButton(page).textContent(), 'Vérification du modpack...');
    const fillWidth = await page.evaluate(() => {
      const app = window.__launcher;
      app.setLauncherFlow('checking_java', { message: 'x' });
      return new Promise((resolve) =>
        setTimeout(() => {
          const button = document.querySelector('.main-play-btn').getBoundingClientRect().width;
          const bar = document.querySelector('.main-play-btn__progress-fill').getBoundingClientRect().width;
          resolve(Math.round((bar / button) * 100));
        }, 800),
      );
    });
    assert.equal(fillWidth, 18);
    assert.deepEqual(await presenceCalls(page), [
      'openingLauncher',
      'complete',
      ...Array(6).fill('preparingLauncher'),
      'preparingLauncher',
    ]);
    await closeChecked(opened);
  });

  it('shows the ready screen with the account capsule, avatar and ready actions', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page);
    await page.waitForSelector('.app[data-launcher-state="ready"]');
    assert.equal(await mainButton(page).textContent(), 'Jouer');
    assert.equal(await statusLine(page).locator('.status-success').textContent(), 'Tout est prêt, bon jeu !');
    assert.equal(await page.locator('.launcher__preauth-note').count(), 0);
    assert.equal(await page.locator('.main-play-btn__icon').count(), 0);
    await page.waitForSelector('img.minecraft-avatar');
    const avatar = page.locator('img.minecraft-avatar');
    assert.equal(await avatar.getAttribute('alt'), 'Avatar de Alexandrine');
    assert.match(await avatar.getAttribute('src'), /^data:image\/png;base64,/);
    // The face pixel under the hat band is the band's colour; an eye is white.
    const pixels = await avatar.evaluate(async (img) => {
      const canvas = document.createElement('canvas');
      canvas.width = 8;
      canvas.height = 8;
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0, 8, 8);
      const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      return [at(0, 0), at(1, 4), at(4, 7)];
    });
    assert.deepEqual(pixels, [
      [0xf4, 0xb9, 0x76],
      [0xff, 0xff, 0xff],
      [0xc6, 0x8b, 0x59],
    ]);
    assert.equal(await page.locator('.account-status-dot').getAttribute('title'), 'Connecté aux services Microsoft');
    assert.equal(await page.locator('.compact-account__logout').isDisabled(), false);
    assert.equal(await page.locator('.launcher-secondary-btn').count(), 2);

    // The content menu toggles; it survives the ready actions going away.
    const toggle = page.getByRole('button', { name: 'Ajouter du contenu' });
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    assert.equal(await page.locator('.launcher-content-menu__item').count(), 3);
    await shot(page, 'ready');
    await setFlow(page, 'checking_java', { message: 'Vérification de Java...' });
    await page.waitForSelector('.launcher__secondary-actions', { state: 'detached' });
    await page.evaluate(() => window.__launcher.settleLauncherFlow(true, window.__launcher.latest().modpackState, null, false));
    await page.waitForSelector('.launcher-content-menu__panel');
    await toggle.click();

    // Logout asks first; Escape and Annuler close, Se déconnecter runs the logout.
    await page.locator('.compact-account__logout').click();
    await page.waitForSelector('.confirm-modal[aria-labelledby="logout-confirm-title"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.confirm-modal-layer', { state: 'detached' });
    await page.locator('.compact-account__logout').click();
    await page.getByRole('button', { name: 'Se déconnecter' }).click();
    await page.waitForSelector('.confirm-modal-layer', { state: 'detached' });
    assert.deepEqual(await page.evaluate(() => window.__flowRuns), [['performLogout']]);
    await closeChecked(opened);
  });

  it('turns the main button into the stop button while the game runs', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { isActive: false });
    await page.waitForSelector('.app[data-launcher-state="ready"]');
    const before = (await presenceCalls(page)).length;
    await setFlow(page, 'launching', { message: 'Lancement de Minecraft...' });
    await page.waitForSelector('.app[data-launcher-state="launching"]');
    await setFlow(page, 'ready', { message: 'Minecraft est lancé', tone: 'success', isRunning: true });
    await page.waitForSelector('.main-play-btn.btn-stop');
    assert.equal(await mainButton(page).textContent(), 'Arrêter le jeu');
    assert.equal(await page.locator('.compact-account__logout').isDisabled(), true);
    assert.equal(await page.locator('.launcher__secondary-actions').count(), 0);
    assert.match(await page.locator('.account-status-dot').getAttribute('class'), /disconnected/);
    assert.equal(await statusLine(page).textContent(), 'Minecraft est lancé');
    await settle(page);
    assert.deepEqual((await presenceCalls(page)).slice(before), ['launchingGame'], 'nothing is asked while the game runs');
    await shot(page, 'running');
    await closeChecked(opened);
  });

  for (const availHeight of [1080, 1440]) {
    it(`keeps the avatar inside the account capsule, face or letter (${availHeight})`, async () => {
      const opened = await openPage({ availHeight });
      const { page } = opened;
      for (const picture of [true, false]) {
        if (picture) await signIn(page);
        else await page.evaluate(() => window.__launcher.setAccount({ username: 'Alexandrine', uuid: 'u-1', isActive: true }));
        await page.waitForSelector(picture ? 'img.minecraft-avatar' : '.minecraft-avatar--fallback');
        const [capsule, avatar, button] = await Promise.all(
          ['.compact-account', '.minecraft-avatar', '.compact-account__avatar-button'].map((s) => page.locator(s).boundingBox()),
        );
        const within = (inner, outer) =>
          inner.y >= outer.y && inner.y + inner.height <= outer.y + outer.height && inner.x >= outer.x && inner.x + inner.width <= outer.x + outer.width;
        const boxes = JSON.stringify({ capsule, avatar, button });
        assert.ok(within(avatar, capsule), `the ${picture ? 'face' : 'letter'} lies inside the capsule: ${boxes}`);
        assert.ok(within(avatar, button), `the ${picture ? 'face' : 'letter'} lies inside its button: ${boxes}`);
      }
      await shot(page, `account-capsule-${availHeight}`);
      await closeChecked(opened);
    });

    it(`hides the header under the drawer's title area (${availHeight})`, async () => {
      const opened = await openPage({ availHeight });
      const { page } = opened;
      await signIn(page);
      await page.locator('.settings-icon-btn').click();
      await page.waitForSelector('.settings-panel-backdrop--open');
      await page.waitForFunction(() =>
        ['.settings-panel-backdrop', '.settings-panel'].every((s) => document.querySelector(s).getAnimations().length === 0),
      );
      // The drawer's head, where the account capsule and the settings button lie under it.
      const clip = await page.evaluate(() => {
        const panel = document.querySelector('.settings-panel').getBoundingClientRect();
        const header = document.querySelector('.settings-panel__header').getBoundingClientRect();
        const icons = document.querySelector('.launcher__top-right').getBoundingClientRect();
        const top = Math.ceil(Math.max(panel.top, Math.min(header.top, icons.top)) + 2);
        return { x: Math.ceil(panel.left + 2), y: top, width: Math.floor(panel.width - 4), height: Math.floor(Math.max(header.bottom, icons.bottom) - top) };
      });
      const withIcons = await page.screenshot({ clip, animations: 'disabled' });
      await page.locator('.launcher__top-right').evaluate((icons) => {
        icons.style.visibility = 'hidden';
      });
      const withoutIcons = await page.screenshot({ clip, animations: 'disabled' });
      assert.ok(withIcons.equals(withoutIcons), 'nothing of the header shows through the drawer');
      await closeChecked(opened);
    });
  }
});

describe('endless animations', () => {
  // The computed play state of the floating brand and of the progress glow.
  const playStates = (page) =>
    page.evaluate(() =>
      ['.launcher__brand', '.main-play-btn__progress-glow'].map((selector) => {
        const style = getComputedStyle(document.querySelector(selector));
        return `${style.animationName} ${style.animationPlayState}`;
      }),
    );
  const running = ['launcherLogoFloat running', 'buttonProgressGlow running'];
  const paused = ['launcherLogoFloat paused', 'buttonProgressGlow paused'];
  // The player is at the window: the quiet time starts again.
  let touches = 0;
  const touch = (page) => page.mouse.move(600 + (touches++ % 2) * 20, 400);
  // Touched first unless `untouched`, so that a pause seen comes from the
  // cause under test and not from a test that took its time.
  const expectStates = async (page, states, why, { untouched = false } = {}) => {
    if (!untouched) await touch(page);
    await settle(page);
    assert.deepEqual(await playStates(page), states, why);
  };

  // The page's window hidden or shown, as WebKit tells it.
  const setVisibility = (page, state) =>
    page.evaluate((visibility) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);

  const brandHeldGlowMoving = ['launcherLogoFloat paused', 'buttonProgressGlow running'];

  it('hold still while the game runs, the window is hidden, and under reduced motion; the brand also in the background', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { modpack: 'missing' });
    await page.waitForSelector('.app[data-launcher-state="modpack_missing"]');
    await setFlow(page, 'installing_java', { message: 'Installation de Java...' });
    await page.waitForSelector('.main-play-btn--staged .main-play-btn__progress-glow');
    await expectStates(page, running, 'a focused, visible window');

    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await expectStates(page, brandHeldGlowMoving, 'the window lost the focus');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expectStates(page, running, 'the window has the focus again');

    await setVisibility(page, 'hidden');
    await expectStates(page, paused, 'the window is hidden');
    await setVisibility(page, 'visible');
    await expectStates(page, running, 'the window is shown again');

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await expectStates(page, paused, 'reduced motion');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await expectStates(page, running, 'motion allowed again');

    // The game runs: the stop button keeps its own colour; the brand holds still.
    await setFlow(page, 'ready', { message: 'Minecraft est lancé', tone: 'success', isRunning: true });
    await page.waitForSelector('.main-play-btn.btn-stop');
    await setFlow(page, 'installing_java', { message: 'Installation de Java...', isRunning: true });
    await page.waitForSelector('.main-play-btn--staged.btn-stop');
    await expectStates(page, paused, 'the game runs');
    await setFlow(page, 'installing_java', { message: 'Installation de Java...', isRunning: false });
    await expectStates(page, running, 'the game has ended');
  });

  it('after 8 s without input the brand holds still and the glow goes on, in the background too, until the window is hidden', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { modpack: 'missing' });
    await setFlow(page, 'installing_java', { message: 'Installation de Java...' });
    await page.waitForSelector('.main-play-btn--staged .main-play-btn__progress-glow');
    // Where the floating brand is in its cycle, in ms.
    const brandTime = () =>
      page.evaluate(() => document.querySelector('.launcher__brand').getAnimations()[0].currentTime);
    // The glow as drawn at a few moments 250 ms apart: its cycle mirrors
    // itself, so two reads alone may meet on the same look.
    const glowTransforms = async () => {
      const seen = [];
      for (let i = 0; i < 3; i += 1) {
        if (i > 0) await page.waitForTimeout(250);
        seen.push(await page.evaluate(() => getComputedStyle(document.querySelector('.main-play-btn__progress-glow')).transform));
      }
      return seen;
    };

    await expectStates(page, running, 'just touched');
    await page.waitForTimeout(8500);
    await expectStates(page, brandHeldGlowMoving, '8 s without input', { untouched: true });
    const held = await brandTime();
    const transforms = await glowTransforms();
    assert.ok(new Set(transforms).size > 1, `the glow holds still: ${transforms.join(', ')}`);
    assert.equal(await brandTime(), held, 'the brand holds still');

    // The player works in a window beside the launcher: the glow goes on.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await expectStates(page, brandHeldGlowMoving, 'left alone and then unfocused', { untouched: true });
    const unfocusedGlow = await glowTransforms();
    assert.ok(new Set(unfocusedGlow).size > 1, `the glow holds still in a window without the focus: ${unfocusedGlow.join(', ')}`);
    // Hidden: both hold still; shown again, the glow goes on alone.
    await setVisibility(page, 'hidden');
    await expectStates(page, paused, 'unfocused and then hidden', { untouched: true });
    // The pause reaches the drawn style at the next frame.
    await page.waitForTimeout(250);
    const stillGlow = await glowTransforms();
    assert.equal(new Set(stillGlow).size, 1, `the glow moves in a hidden window: ${stillGlow.join(', ')}`);
    await setVisibility(page, 'visible');
    await expectStates(page, brandHeldGlowMoving, 'shown again without input', { untouched: true });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expectStates(page, brandHeldGlowMoving, 'focused again without input', { untouched: true });

    await expectStates(page, running, 'one pointer move');
    const resumed = await brandTime();
    assert.ok(resumed >= held && resumed - held < 1000, `the brand goes on from ${held} ms, not from ${resumed} ms`);
    await closeChecked(opened);
  });
});

describe('the glow where the window draws without compositing', () => {
  // The glow's timing as drawn, in a window that composites and in one that does not.
  for (const [without, timing, why] of [
    [true, 'steps(1)', 'ten pictures a second, each held until the next'],
    [false, 'linear', "drawn smoothly at the display's rate"],
  ]) {
    it(`is ${why} when the core says the window draws ${without ? 'without' : 'with'} compositing`, async () => {
      const opened = await openPage({ config: { nativeSettings: { drawsWithoutCompositing: without } } });
      const { page } = opened;
      await signIn(page, { modpack: 'missing' });
      await setFlow(page, 'installing_java', { message: 'Installation de Java...' });
      const glow = page.locator('.main-play-btn--staged .main-play-btn__progress-glow');
      await glow.waitFor();
      assert.deepEqual(
        await glow.evaluate((element) => {
          const style = getComputedStyle(element);
          return [style.animationName, style.animationTimingFunction];
        }),
        ['buttonProgressGlow', timing],
      );
      await closeChecked(opened);
    });
  }
});

describe('layout under messages', () => {
  const TRANSFER_REPORT =
    "Impossible de telecharger un fichier du modpack depuis 'https://contenu.quorvane.invalid/mods/jei-15.2.0.jar'. " +
    'Le serveur a répondu 503 Service Unavailable. URL: https://contenu.quorvane.invalid/mods/jei-15.2.0.jar. ' +
    "Destination: '/home/joueur/.local/share/Launcher Quorvane/instances/main/mods/jei-15.2.0.jar'. " +
    "Fichier temporaire: '/home/joueur/.local/share/Launcher Quorvane/instances/main/mods/.jei-15.2.0.jar.part'. " +
    'Statut HTTP: 503 Service Unavailable. Content-Type: text/html. Content-Length: 162 octets. ' +
    'Taille attendue: 1048576 octets. SHA-256 attendu: ' + '0f1e2d3c4b5a6978'.repeat(4) + '.';
  const boxes = (page) =>
    page.evaluate(() =>
      ['.main-play-btn', '.launcher-content-menu > .launcher-secondary-btn', '.launcher-secondary-btn--danger', '.launcher__title'].map(
        (selector) => {
          const box = document.querySelector(selector)?.getBoundingClientRect();
          return box ? [selector, Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height)] : [selector, null];
        },
      ),
    );

  for (const availHeight of [1080, 1440]) {
    it(`keeps the title and every button in place while lines come and go (${availHeight})`, async () => {
      const opened = await openPage({ availHeight });
      const { page } = opened;
      await signIn(page);
      await page.waitForSelector('.app[data-launcher-state="ready"] .launcher-content-menu');
      const still = await boxes(page);
      assert.ok(still.every(([, x]) => x !== null), JSON.stringify(still));
      const header = await page.locator('.launcher__header').boundingBox();
      const viewport = page.viewportSize();
      const steps = [
        ['feedback', () => page.evaluate(() => window.__launcher.setUserModsFeedback({ tone: 'success', message: '1 mod importé' }))],
        [
          'long feedback',
          () =>
            page.evaluate(() =>
              window.__launcher.setUserModsFeedback({
                tone: 'error',
                message: "Le resource pack doit etre un fichier .zip. Le fichier choisi n'a pas pu etre lu : il est peut-etre ouvert par un autre programme ou deja supprime. (invalidResourcePack)",
              }),
            ),
        ],
        ['no feedback', () => page.evaluate(() => window.__launcher.setUserModsFeedback(null))],
        [
          'an error with its headline',
          () =>
            setFlow(page, 'error', {
              message: 'Une erreur est survenue pendant le lancement',
              error: TRANSFER_REPORT,
              isRunning: false,
            }),
        ],
        ['its details shown', () => page.locator('.launcher__status-toggle').click()],
        ['feedback over the error', () => page.evaluate(() => window.__launcher.setUserModsFeedback({ tone: 'success', message: '2 mods importés' }))],
        ['back to rest', () => page.evaluate(() => window.__launcher.settleLauncherFlow(true, window.__launcher.latest().modpackState, null, false))],
      ];
      for (const [name, step] of steps) {
        await step();
        await settle(page);
        assert.deepEqual(await boxes(page), still, `after ${name}`);
        const area = await page.locator('.launcher__status-area').boundingBox();
        assert.ok(area.y + area.height <= viewport.height + 0.5, `${name}: the status area stays inside the window`);
        const title = await page.locator('.launcher__title').boundingBox();
        assert.ok(title.y >= header.y + header.height - 0.5, `${name}: the title stays under the header`);
      }
      await closeChecked(opened);
    });
  }

  // What a player sees of the error area: whether its box shows its whole
  // border inside the window, whether the toggle can be seen and clicked where
  // it is (nothing lies over its centre), and every line of text the area
  // shows cut by an edge (the area's, or the edge of the box the text
  // scrolls in).
  const errorAreaView = (page) =>
    page.evaluate(() => {
      const inside = (inner, outer) =>
        inner.top >= outer.top - 0.5 &&
        inner.bottom <= outer.bottom + 0.5 &&
        inner.left >= outer.left - 0.5 &&
        inner.right <= outer.right + 0.5;
      const area = document.querySelector('.launcher__status-area');
      const areaBox = area.getBoundingClientRect();
      const windowBox = { top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth };
      const scroller = area.querySelector('.status-error__text');
      const view = scroller?.getBoundingClientRect();
      const cut = [];
      const walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim() || !node.parentElement.checkVisibility()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const line of range.getClientRects()) {
          const clip = scroller?.contains(node) ? view : areaBox;
          const shown = line.bottom > clip.top + 0.5 && line.top < clip.bottom - 0.5;
          if (shown && !inside(line, clip)) cut.push(`${node.textContent.slice(0, 30)}… at ${Math.round(line.top)}`);
        }
      }
      const toggle = document.querySelector('.launcher__status-toggle');
      const toggleBox = toggle?.getBoundingClientRect();
      const atCentre = toggle && document.elementFromPoint(toggleBox.x + toggleBox.width / 2, toggleBox.y + toggleBox.height / 2);
      const box = area.querySelector('.status-error').getBoundingClientRect();
      return {
        boxInArea: inside(box, areaBox),
        areaInWindow: inside(areaBox, windowBox),
        toggleInWindow: toggle ? inside(toggleBox, windowBox) : null,
        toggleOnTop: toggle ? toggle === atCentre || toggle.contains(atCentre) : null,
        cut,
        detailsScroll: scroller ? scroller.scrollHeight > scroller.clientHeight + 0.5 : false,
      };
    });

  // Both profiles and the maximised window (the page then fills a 1920 × 1080
  // screen), with and without the ready actions above the area.
  for (const [availHeight, maximised] of [
    [1080, false],
    [1440, false],
    [1080, true],
  ]) {
    for (const readyActions of [true, false]) {
      const shape = `${availHeight}${maximised ? ' maximised' : ''}, ${readyActions ? 'with' : 'without'} the ready actions`;
      it(`shows the error's box whole and its toggle in view, folded and unfolded (${shape})`, async () => {
        const opened = await openPage({ availHeight });
        const { page } = opened;
        await signIn(page, { modpack: readyActions ? 'ready' : 'missing' });
        if (maximised) {
          await page.locator('.window-titlebar__button[aria-label="Maximiser"]').click();
          await page.waitForSelector('.app--maximized');
          await page.setViewportSize({ width: 1920, height: 1080 });
        }
        await setFlow(page, 'error', {
          message: 'Une erreur est survenue pendant le lancement',
          error: TRANSFER_REPORT,
          isRunning: false,
        });
        await page.waitForSelector('.launcher__status-toggle');
        assert.equal(await page.locator('.launcher__secondary-actions').count(), readyActions ? 1 : 0);
        const name = `error-area-${availHeight}${maximised ? '-maximised' : ''}-${readyActions ? 'ready' : 'plain'}`;
        for (const unfolded of [false, true]) {
          if (unfolded) await page.locator('.launcher__status-toggle').click();
          await settle(page);
          const view = await errorAreaView(page);
          const state = `${shape}, ${unfolded ? 'unfolded' : 'folded'}: ${JSON.stringify(view)}`;
          assert.ok(view.boxInArea && view.areaInWindow, `the box shows its whole border (${state})`);
          assert.ok(view.toggleInWindow && view.toggleOnTop, `the toggle can be seen and clicked (${state})`);
          assert.deepEqual(view.cut, [], `no line is cut (${state})`);
          if (!unfolded) assert.equal(view.detailsScroll, false, `the folded error shows whole (${state})`);
          await shot(page, `${name}-${unfolded ? 'unfolded' : 'folded'}`);
        }
        // The details scroll inside their box; the toggle folds them again.
        await page.locator('.status-error__text').evaluate((text) => text.scrollTo(0, text.scrollHeight));
        await settle(page);
        assert.deepEqual((await errorAreaView(page)).cut, []);
        assert.equal(await page.locator('.launcher__status-toggle').textContent(), 'Masquer les détails');
        await page.locator('.launcher__status-toggle').click();
        assert.equal(await page.locator('.status-error__details').isVisible(), false);
        await closeChecked(opened);
      });
    }
  }

  it('folds a long error under the headline of its step and shows it in full on demand', async () => {
    const opened = await openPage();
    const { page } = opened;
    const warnings = [];
    page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
    await setFlow(page, 'error', {
      message: 'Une erreur est survenue pendant la mise à jour du modpack',
      error: TRANSFER_REPORT,
      isRunning: false,
    });
    await page.waitForSelector('.launcher__status-headline');
    assert.equal(await page.locator('.launcher__status-headline').textContent(), 'Une erreur est survenue pendant la mise à jour du modpack');
    const summary = page.locator('.status-error__summary');
    const details = page.locator('.status-error__details');
    assert.equal(await summary.textContent(), "Impossible de telecharger un fichier du modpack depuis 'https://contenu.quorvane.invalid/mods/jei-15.2.0.jar'.");
    assert.equal(await page.locator('.launcher__status .status-error').textContent(), TRANSFER_REPORT, 'nothing of the text is lost');
    assert.equal(await details.isVisible(), false);
    const toggle = page.locator('.launcher__status-toggle');
    assert.equal(await toggle.textContent(), 'Afficher les détails');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    assert.ok(warnings.some((line) => line.includes('SHA-256 attendu')), 'the whole text is in the log');
    await toggle.click();
    assert.equal(await details.isVisible(), true);
    assert.equal(await toggle.textContent(), 'Masquer les détails');
    await toggle.click();
    assert.equal(await details.isVisible(), false);
    // A short error is shown whole, without a toggle.
    await setFlow(page, 'error', { message: 'Une erreur est survenue pendant le lancement', error: 'Le runtime Java du launcher est introuvable. (javaRuntimeMissing)' });
    await page.waitForSelector('.launcher__status-toggle', { state: 'detached' });
    assert.equal(await statusLine(page).textContent(), 'Le runtime Java du launcher est introuvable. (javaRuntimeMissing)');
    await closeChecked(opened);
  });

  it('shows the feedback of the content menu beside the open menu', async () => {
    const opened = await openPage({ config: { openPathError: "Aucune application n'est installée pour ouvrir le dossier '/home/joueur/.local/share/Launcher Quorvane/instances/main'." } });
    const { page } = opened;
    await signIn(page);
    await page.getByRole('button', { name: 'Ajouter du contenu' }).click();
    await page.evaluate(() =>
      window.__launcher.setUserModsFeedback({
        tone: 'error',
        message: "Aucune application n'est installée pour ouvrir le dossier '/home/joueur/.local/share/Launcher Quorvane/instances/main'.",
      }),
    );
    await page.waitForSelector('.launcher__action-feedback');
    const panel = await page.locator('.launcher-content-menu__panel').boundingBox();
    const line = await page.locator('.launcher__action-feedback').boundingBox();
    const apart =
      line.x >= panel.x + panel.width || line.x + line.width <= panel.x || line.y >= panel.y + panel.height || line.y + line.height <= panel.y;
    assert.ok(apart, `the line ${JSON.stringify(line)} lies outside the menu ${JSON.stringify(panel)}`);
    await shot(page, 'content-menu-feedback');
    await closeChecked(opened);
  });

  it('draws accented capitals whole in the staged button', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { modpack: 'missing' });
    await setFlow(page, 'installing_minecraft', { message: 'Préparation de Minecraft 1.20.1...' });
    await page.waitForSelector('.main-play-btn--staged');
    // The label's layer reaches above the top of its capitals' accents.
    const room = await page.evaluate(() => {
      const label = document.querySelector('.main-play-btn__label');
      const layer = document.querySelector('.main-play-btn__content').getBoundingClientRect();
      const style = getComputedStyle(label);
      const g = document.createElement('canvas').getContext('2d');
      g.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const accent = g.measureText('É').actualBoundingBoxAscent;
      const normal = g.measureText('E').actualBoundingBoxAscent;
      const box = label.getBoundingClientRect();
      const halfLeading = (box.height - (g.measureText('É').fontBoundingBoxAscent + g.measureText('É').fontBoundingBoxDescent)) / 2;
      const baseline = box.y + halfLeading + g.measureText('É').fontBoundingBoxAscent;
      return { accentTop: baseline - accent, layerTop: layer.y, taller: accent > normal };
    });
    assert.ok(room.taller);
    assert.ok(room.layerTop <= room.accentTop, JSON.stringify(room));
    assert.equal(await mainButton(page).textContent(), 'Préparation de Minecraft...');
    await shot(page, 'staged-accents');
    await closeChecked(opened);
  });

  // The staged label over the part of the track the fill has not reached: the
  // first frame of a stage, and a stage whose fill has settled.
  it('draws the staged label where the fill has not reached yet', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page, { modpack: 'missing' });
    for (const [status, message] of [
      ['checking_java', 'Vérification de Java...'],
      ['installing_java', 'Installation de Java...'],
    ]) {
      await setFlow(page, status, { message });
      await page.waitForSelector(`.app[data-launcher-state="${status}"] .main-play-btn--staged`);
      for (const moment of ['as the stage starts', 'once the fill has settled']) {
        if (moment !== 'as the stage starts') await page.waitForTimeout(700);
        const bright = await brightShareBeyondFill(page);
        assert.ok(bright > 0.04, `${status}, ${moment}: ${(bright * 100).toFixed(1)} % of the unfilled label is drawn light`);
      }
    }
    await shot(page, 'staged-java');
    await closeChecked(opened);
  });
});

describe('softened surfaces', () => {
  // A web view drawn without compositing (a machine without a graphics
  // processor) draws no backdrop-filter: a surface that softens what lies
  // behind it must look so without one, in every view that can be open.
  it('asks for no backdrop blur, on the main screen and under every panel', async () => {
    const opened = await openPage();
    const { page } = opened;
    await signIn(page);
    await page.waitForSelector('.launcher__secondary-actions');
    const backdropFilters = () =>
      page.evaluate(() => {
        const found = [];
        for (const element of document.querySelectorAll('*')) {
          for (const pseudo of [null, '::before', '::after']) {
            const value = getComputedStyle(element, pseudo).backdropFilter;
            if (value && value !== 'none') found.push(`${element.className}${pseudo ?? ''}: ${value}`);
          }
        }
        return found;
      });
    assert.deepEqual(await backdropFilters(), [], 'main screen');
    await page.getByRole('button', { name: 'Ajouter du contenu' }).click();
    await page.waitForSelector('.launcher-content-menu__panel');
    assert.deepEqual(await backdropFilters(), [], 'content menu');
    await page.getByRole('button', { name: 'Ajouter du contenu' }).click();
    await page.locator('.settings-icon-btn').click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    assert.deepEqual(await backdropFilters(), [], 'settings drawer');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-panel-backdrop'));
    await page.locator('.compact-account__avatar-button').click();
    await page.waitForSelector('.appearance-panel');
    assert.deepEqual(await backdropFilters(), [], 'appearance panel');
    await closeChecked(opened, [/list_minecraft_skins/]);
  });
});

describe('settings drawer', () => {
  it('opens, closes on Escape and unmounts 260 ms later, and keeps it when reopened', async () => {
    const opened = await openPage({ site: 'https://page.test' });
    const { page } = opened;
    const gear = page.locator('.settings-icon-btn');
    await gear.click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    assert.equal(await gear.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.locator('.settings-panel').getAttribute('aria-labelledby'), 'launcher-settings-title');
    await page.waitForSelector('.settings-about__text p:first-child:text("Quorvane Launcher v1.2.0")');
    assert.equal(await page.locator('.settings-about__text p').nth(2).textContent(), 'Modpack : non installé');
    await shot(page, 'drawer');

    // Escape closes it at once and it leaves the page 260 ms later.
    const timing = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const start = performance.now();
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
          const poll = () => {
            if (!document.querySelector('.settings-panel-backdrop')) resolve(performance.now() - start);
            else setTimeout(poll, 5);
          };
          poll();
        }),
    );
    assert.ok(timing >= 255 && timing < 2000, `unmounted after ${timing} ms`);

    // Reopening during the closing (from the keyboard: the closing backdrop
    // absorbs clicks) keeps the same drawer mounted.
    await gear.click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(100);
    await page.mouse.click(600, 400);
    assert.equal(await page.locator('.settings-panel-backdrop--closing').count(), 1);
    await gear.focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('.settings-panel-backdrop--open');
    await page.waitForTimeout(400);
    assert.equal(await page.locator('.settings-panel-backdrop').count(), 1);
    // A click on the backdrop (here over the title bar) closes it.
    await page.mouse.click(60, 30);
    await page.waitForSelector('.settings-panel-backdrop', { state: 'detached' });
    assert.equal(await calls(page, (c) => c.cmd === 'plugin:window|start_dragging').then((l) => l.length), 0);
    await closeChecked(opened);
  });

  it('names the installed modpack and the newer one only as available', async () => {
    const opened = await openPage();
    const { page } = opened;
    const about = page.locator('.settings-about__text p').nth(2);
    await signIn(page);
    await page.locator('.settings-icon-btn').click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    assert.equal(await about.textContent(), 'Modpack : 2.4.0');
    await page.evaluate(() => {
      const app = window.__launcher;
      const state = { ...app.latest().modpackState, status: 'outdated', packVersion: '2.5.0', outdatedFiles: ['mods/jei.jar'] };
      app.setModpackState(state);
      app.settleLauncherFlow(true, state, null, false);
    });
    await page.waitForSelector('.settings-about__text p:text("Modpack : 2.4.0 (2.5.0 disponible)")');
    await closeChecked(opened);
  });

  it('sanitises the stored settings and stores every change at once', async () => {
    const opened = await openPage({
      site: 'https://page.test',
      storage: {
        quorvane_launcher_settings: JSON.stringify(
          { maxMemoryMb: 4352, showLaunchConsole: 'oui', launcherWindowBehavior: 'MINIMIZE' },
          null,
          2,
        ),
      },
      config: { presenceSettingError: 'refusé par le cœur' },
    });
    const { page } = opened;
    const stored = () => page.evaluate(() => localStorage.getItem('quorvane_launcher_settings'));
    assert.equal(
      await stored(),
      '{"maxMemoryMb":4608,"showLaunchConsole":false,"discordRichPresenceEnabled":true,"launcherWindowBehavior":"stay_visible"}',
    );
    await page.locator('.settings-icon-btn').click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    assert.equal(await page.locator('.settings-card__value').textContent(), '4,5 Go');
    const slider = page.locator('#launcher-memory');
    assert.deepEqual(
      await slider.evaluate((input) => [input.min, input.max, input.step, input.value]),
      ['4096', '8192', '512', '4608'],
    );
    assert.equal(
      await page.locator('.settings-slider').getAttribute('style'),
      '--memory-slider-progress: 12.5%;',
    );
    assert.deepEqual(await page.locator('.settings-card__footer span').allTextContents(), ['Minimum 4 Go', 'Maximum 8 Go']);
    assert.deepEqual(await page.locator('.settings-card__hint-list p').allTextContents(), [
      'RAM détectée : non disponible',
      "RAM disponible pour Minecraft : jusqu'à 8 Go",
      'RAM recommandée : 4-6 Go',
      'Trop de RAM peut réduire les performances',
    ]);

    await slider.focus();
    await page.keyboard.press('ArrowRight');
    // The page's own focus look, not the browser's ring around the input.
    assert.equal(await slider.evaluate((input) => input.matches(':focus-visible') && getComputedStyle(input).outlineStyle), 'none');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('.settings-card__value:text("5,5 Go")');
    assert.match(await stored(), /^\{"maxMemoryMb":5632,/);

    const [debugSwitch, presenceSwitch] = await page.locator('.settings-switch').all();
    await debugSwitch.click();
    assert.equal(await debugSwitch.getAttribute('aria-pressed'), 'true');
    assert.equal(
      await page.locator('.settings-card').nth(1).locator('.settings-card__hint').textContent(),
      "Mode debug activé : la console peut s'ouvrir au lancement",
    );
    assert.match(await stored(), /"showLaunchConsole":true/);

    // The core refuses the presence setting: the switch goes back.
    await presenceSwitch.click();
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'set_discord_presence_enabled'));
    await settle(page);
    assert.equal(await presenceSwitch.getAttribute('aria-pressed'), 'true');
    assert.match(await stored(), /"discordRichPresenceEnabled":true/);
    assert.deepEqual(
      (await calls(page, (c) => c.cmd === 'set_discord_presence_enabled')).map((c) => c.args),
      [{ enabled: false }],
    );
    await closeChecked(opened, [/Failed to persist Discord Rich Presence setting/]);
  });
});

describe('update gate', () => {
  it('gates the signed-out screen, installs from the main button with progress, and reports a bad signature', async () => {
    const opened = await openPage({ config: { update: RELEASE } });
    const { page } = opened;
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null });
    await page.waitForSelector('.main-play-btn__label:text("Mettre à jour le launcher")');
    assert.equal(await page.locator('.main-play-btn__icon').count(), 0);
    assert.equal(await page.locator('.launcher__preauth-note').count(), 0);
    assert.equal(
      await statusLine(page).locator('.status-error').textContent(),
      'Une mise à jour du launcher est nécessaire avant de jouer',
    );
    assert.deepEqual(
      (await calls(page, (c) => c.cmd === 'plugin:updater|check')).map((c) => c.args),
      [{ timeout: 5000 }],
    );
    assert.equal(await mainButton(page).isDisabled(), false);
    await shot(page, 'update-required');

    await mainButton(page).click();
    await page.waitForFunction(() => Boolean(window.__pending.install));
    assert.deepEqual(await page.evaluate(() => window.__flowRuns), [], 'the update comes before any sign-in');
    const install = await page.evaluate(() => window.__pending.install.args);
    assert.equal(install.rid, 11);
    assert.equal(install.timeout, 120000);
    assert.equal(await mainButton(page).textContent(), 'Installation...');
    assert.equal(await mainButton(page).isDisabled(), true);
    assert.equal(await statusLine(page).locator('.status-loading').textContent(), 'Une mise à jour du launcher est nécessaire avant de jouer');

    await page.locator('.settings-icon-btn').click();
    await page.waitForSelector('.settings-panel-backdrop--open');
    const feedback = page.locator('.settings-update-feedback');
    assert.equal(await page.locator('.settings-update-details span').textContent(), 'Version disponible : 1.3.0');
    assert.equal(await page.locator('.settings-update-details p').textContent(), 'Correctifs du lancement.');
    const send = (event) => page.evaluate(([e]) => window.__mock.callback(window.__pending.install.args.onEvent, e), [event]);
    await send({ event: 'Started', data: { contentLength: 1000 } });
    await page.waitForSelector('.settings-update-feedback:text("Téléchargement de la mise à jour... 0%")');
    await send({ event: 'Progress', data: { chunkLength: 600 } });
    await page.waitForSelector('.settings-update-feedback:text("Téléchargement de la mise à jour... 60%")');
    await send({ event: 'Progress', data: { chunkLength: 400 } });
    await page.waitForSelector('.settings-update-feedback:text("Téléchargement de la mise à jour... 100%")');
    assert.equal(await page.locator('.settings-action-btn--primary').textContent(), 'Installation...');
    await page.evaluate(() => window.__pending.install.reject('the signature of the update could not be verified'));
    await page.waitForSelector('.settings-update-feedback.status-error');
    assert.equal(await feedback.textContent(), 'Signature de mise à jour invalide. Installation bloquée.');
    assert.equal(await page.locator('.settings-action-btn--primary').textContent(), 'Télécharger et installer');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-panel-backdrop', { state: 'detached' });
    assert.equal(await mainButton(page).textContent(), 'Mettre à jour le launcher');
    assert.equal(await mainButton(page).isDisabled(), false);
    await closeChecked(opened);
  });

  it("shows a failed installation's text under the main button until the next press", async () => {
    const opened = await openPage({ config: { update: RELEASE } });
    const { page } = opened;
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null });
    await page.waitForSelector('.main-play-btn__label:text("Mettre à jour le launcher")');
    const pressAndFail = async (failure) => {
      await mainButton(page).click();
      await page.waitForFunction(() => Boolean(window.__pending.install));
      assert.equal(
        await statusLine(page).locator('.status-loading').textContent(),
        'Une mise à jour du launcher est nécessaire avant de jouer',
        'a press takes the last failure away',
      );
      await page.evaluate((text) => {
        window.__pending.install.reject(text);
        window.__pending.install = undefined;
      }, failure);
      await page.waitForSelector('.main-play-btn__label:text("Mettre à jour le launcher")');
    };
    const shownFailure = statusLine(page).locator('.status-error');

    await pressAndFail('the signature of the update could not be verified');
    assert.equal(await shownFailure.textContent(), 'Signature de mise à jour invalide. Installation bloquée.');
    const [button, failure] = await Promise.all([mainButton(page).boundingBox(), shownFailure.boundingBox()]);
    assert.ok(failure.y >= button.y + button.height, 'the text is under the button');
    assert.equal(await mainButton(page).isDisabled(), false);
    await shot(page, 'update-failure');

    await pressAndFail('error sending request: connection refused');
    assert.equal(
      await shownFailure.textContent(),
      'Impossible de contacter le serveur de mise à jour. Vérifie ta connexion.',
    );
    await closeChecked(opened);
  });

  it('draws the update offer in the accent of an action, not as a failure', async () => {
    const opened = await openPage({ config: { update: RELEASE } });
    const { page } = opened;
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null });
    const offer = statusLine(page).locator('.status-offer');
    await offer.waitFor();
    assert.equal(await offer.textContent(), 'Une mise à jour du launcher est nécessaire avant de jouer');
    const colours = await offer.evaluate((span) => [getComputedStyle(span).color, getComputedStyle(span).backgroundColor]);
    assert.deepEqual(colours, ['rgb(255, 215, 166)', 'rgba(244, 185, 118, 0.1)']);
    await shot(page, 'update-offer');
    await closeChecked(opened);
  });

  it('shows the warning after a failed check and clears it after a check that finds nothing', async () => {
    const opened = await openPage({ config: { updateCheckError: 'network unreachable' } });
    const { page } = opened;
    await setFlow(page, 'unauthenticated', { message: PRE_AUTH, tone: null });
    await page.waitForSelector('.launcher__status .status-loading');
    assert.equal(await statusLine(page).textContent(), 'Impossible de vérifier les mises à jour. Tu peux continuer');
    assert.equal(await page.locator('.launcher__preauth-note').count(), 0);
    assert.equal(await page.locator('.main-play-btn__icon').count(), 1);
    await page.evaluate(() => {
      window.__mockConfig.updateCheckError = undefined;
    });
    await page.locator('.settings-icon-btn').click();
    await page.getByRole('button', { name: 'Vérifier les mises à jour' }).click();
    await page.waitForSelector('.settings-update-feedback:text("Le launcher est déjà à jour")');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.launcher__preauth-note');
    assert.equal(await statusLine(page).textContent(), '');
    await closeChecked(opened, [/Launcher update check failed/]);
  });
});
