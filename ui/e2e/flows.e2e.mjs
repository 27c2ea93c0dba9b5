// The real page flows in Debian's chromium against the scripted core: the
// start-up with its session cases, the Microsoft sign-in, a fresh machine
// taken to the game press by press, the failures of each step, the update
// gate while signed in, the reset dialog and the content imports.
//
// Run after `npm run build`: `npm run test:page`.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import {
  PRE_AUTH,
  calls,
  closeChecked,
  mainButton,
  openPage,
  settle,
  shot,
  startBrowser,
  statusLine,
  stopBrowser,
} from './browser.mjs';

before(startBrowser);
after(stopBrowser);

const SITE = 'https://page.test';
const STORED = { username: 'Alexandrine', uuid: '7d3f2a1c9b8e4f60a5d2c3b4e5f60718', isActive: true };
const INSTALLED = { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true };
const REFUSED = 'Le jeton Microsoft a été refusé. [{"error":"invalid_grant","error_description":"Le jeton Microsoft a été refusé.","status":400}]';
const NETWORK = 'Échec réseau pendant le rafraîchissement Microsoft: Could not resolve host: login.live.com';
const LEGACY = { username: 'Alexandrine', uuid: STORED.uuid, minecraftAccessToken: 'ey.mc', refreshToken: 'M.R3_BAY' };
const STATUSES = new Set([
  'booting', 'unauthenticated', 'authenticating', 'authenticated', 'checking_java', 'installing_java',
  'checking_minecraft', 'installing_minecraft', 'checking_modpack', 'syncing_modpack', 'modpack_missing',
  'modpack_outdated', 'resetting_instance', 'launching', 'ready', 'error',
]);
const NOT_CORE = (cmd) =>
  cmd.startsWith('plugin:') || cmd === 'set_discord_activity' || cmd === 'complete_discord_preparation';

const open = (options) => openPage({ site: SITE, ...options });
const coreCommands = (page) => calls(page, (c) => !NOT_CORE(c.cmd)).then((list) => list.map((c) => c.cmd));
const coreCalls = (page, cmd) => calls(page, (c) => c.cmd === cmd);
const resting = (page, status) => page.waitForSelector(`.app[data-launcher-state="${status}"]`);
const label = (page) => mainButton(page).locator('.main-play-btn__label').textContent();
const core = (page) => page.evaluate(() => window.__core);
// The status events of the flow log since `from`: "status message".
const statusTrail = (flowLog, from = 0) => flowLog.slice(from).filter((line) => STATUSES.has(line.split(' ')[0]));
// The running poll asks whether the game runs at any time while someone is
// signed in: that query is left out on both sides (the flow tests check where
// the evaluation sends it); everything else is exactly `expected`.
async function assertCommands(page, expected, from = 0) {
  const polled = (cmd) => cmd !== 'is_main_instance_running';
  const sent = (await coreCommands(page)).slice(from).filter(polled);
  assert.deepEqual(sent, expected.filter(polled));
}

// Records every (status, progress fill, label) the page shows. The fill
// follows its status one render later: per status and label the last fill
// shown is kept.
async function watchButton(page) {
  await page.evaluate(() => {
    window.__shown = [];
    const record = () => {
      const app = document.querySelector('.app');
      const button = document.querySelector('.main-play-btn');
      if (!app || !button) return;
      const entry = [app.dataset.launcherState, button.style.getPropertyValue('--button-progress'), button.textContent];
      const last = window.__shown.at(-1);
      if (last && last[0] === entry[0] && last[2] === entry[2]) window.__shown[window.__shown.length - 1] = entry;
      else window.__shown.push(entry);
    };
    new MutationObserver(record).observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    record();
  });
}
const shown = (page) => page.evaluate(() => window.__shown.splice(0));

describe('start-up', () => {
  // [case, core, local storage, commands after ensure_main_instance, status, status line, label]
  const table = [
    ['no session', {}, {}, ['get_auth_session'], 'unauthenticated', '', 'Connexion à Microsoft'],
    [
      'a valid session',
      { session: STORED, ...INSTALLED, modpack: 'ready' },
      {},
      [
        'get_auth_session',
        'refresh_auth_session',
        'get_launcher_java_runtime_state',
        'get_main_instance_config',
        'is_main_instance_running',
        'validate_main_instance_launch_readiness',
        'check_main_instance_modpack_state',
      ],
      'ready',
      'Tout est prêt, bon jeu !',
      'Jouer',
    ],
    [
      'a refresh refused by Microsoft',
      { session: STORED, failures: { refresh_auth_session: REFUSED } },
      { quorvane_account: JSON.stringify(LEGACY) },
      ['get_auth_session', 'refresh_auth_session', 'clear_auth_session'],
      'unauthenticated',
      '',
      'Connexion à Microsoft',
    ],
    [
      'a refresh failing on the network',
      { session: STORED, failures: { refresh_auth_session: NETWORK } },
      { quorvane_account: JSON.stringify(LEGACY) },
      ['get_auth_session', 'refresh_auth_session'],
      'error',
      `Impossible de joindre les services Microsoft : ${NETWORK}`,
      'Réessayer',
    ],
    [
      'an older account record',
      { importedSession: STORED, runtimeInstalled: true, modpack: 'missing' },
      { quorvane_account: JSON.stringify(LEGACY) },
      [
        'get_auth_session',
        'import_legacy_auth_session',
        'get_launcher_java_runtime_state',
        'get_main_instance_config',
        'is_main_instance_running',
        'validate_main_instance_launch_readiness',
        'check_main_instance_modpack_state',
      ],
      'authenticated',
      "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack",
      'Préparer le launcher',
    ],
  ];

  for (const [name, coreConfig, storage, commands, status, line, buttonLabel] of table) {
    it(name, async () => {
      const opened = await open({ config: { core: coreConfig }, storage });
      const { page, flowLog } = opened;
      await resting(page, status);
      await assertCommands(page, ['initialize_launcher_storage', 'ensure_main_instance', ...commands]);
      assert.equal(await statusLine(page).textContent(), line);
      assert.equal(await label(page), buttonLabel);
      assert.equal(statusTrail(flowLog)[0], 'booting Préparation du launcher...');
      const left = await page.evaluate(() => localStorage.getItem('quorvane_account'));
      const session = (await core(page)).session;
      if (name === 'a refresh refused by Microsoft') {
        assert.equal(left, null, 'the record goes with the refused session');
        assert.equal(session, null);
      }
      if (name === 'a refresh failing on the network') {
        // Still signed in with the stored session, shown as not connected;
        // nothing stored was cleared.
        assert.equal(await page.locator('.compact-account').count(), 1);
        assert.match(await page.locator('.account-status-dot').getAttribute('class'), /disconnected/);
        assert.deepEqual(session, STORED);
        assert.equal(left, JSON.stringify(LEGACY));
        assert.ok(flowLog.includes(`error La session Microsoft n'a pas pu être renouvelée`));
        await shot(page, 'start-renewal-network-failure');
      }
      if (name === 'an older account record') {
        assert.equal(left, null);
        assert.deepEqual((await coreCalls(page, 'import_legacy_auth_session'))[0].args, { payload: LEGACY });
      }
      await closeChecked(opened);
    });
  }

  it('offline on an installed machine: the button retries the start-up, which goes on once the services answer', async () => {
    const opened = await open({
      config: { core: { session: STORED, ...INSTALLED, modpack: 'ready', failures: { refresh_auth_session: NETWORK } } },
    });
    const { page, flowLog } = opened;
    await resting(page, 'error');
    assert.equal(await label(page), 'Réessayer');
    assert.equal(await statusLine(page).textContent(), `Impossible de joindre les services Microsoft : ${NETWORK}`);
    await shot(page, 'offline-start');

    // Still offline: the renewal again and nothing else; no preparation runs.
    let mark = (await coreCommands(page)).length;
    await mainButton(page).click();
    await page.waitForFunction((count) => window.__mock.calls.filter((c) => c.cmd === 'refresh_auth_session').length === count, 2);
    await resting(page, 'error');
    await settle(page);
    await assertCommands(page, ['get_auth_session', 'refresh_auth_session'], mark);
    assert.equal(await label(page), 'Réessayer');

    // The services answer: the renewal, then the evaluation, as after a normal start.
    await page.evaluate(() => {
      delete window.__core.failures.refresh_auth_session;
    });
    mark = (await coreCommands(page)).length;
    const logMark = flowLog.length;
    await mainButton(page).click();
    await resting(page, 'ready');
    await assertCommands(page, [
      'get_auth_session',
      'refresh_auth_session',
      'get_launcher_java_runtime_state',
      'get_main_instance_config',
      'is_main_instance_running',
      'validate_main_instance_launch_readiness',
      'check_main_instance_modpack_state',
    ], mark);
    assert.equal(statusTrail(flowLog, logMark)[0], 'booting Préparation du launcher...');
    assert.equal(await statusLine(page).textContent(), 'Tout est prêt, bon jeu !');
    assert.equal(await label(page), 'Jouer');
    assert.equal(await page.locator('.account-status-dot').getAttribute('class'), 'account-status-dot');
    await shot(page, 'offline-start-services-back');
    await closeChecked(opened);
  });

  it('a storage failure stops the start-up with its headline', async () => {
    const opened = await open({
      config: { core: { failures: { initialize_launcher_storage: { code: 'appDataMissing', message: 'APPDATA introuvable' } } } },
    });
    const { page, flowLog } = opened;
    await resting(page, 'error');
    await settle(page);
    assert.deepEqual(await coreCommands(page), ['initialize_launcher_storage']);
    assert.equal(await statusLine(page).locator('.status-error').textContent(), "Impossible d'initialiser le stockage local du launcher.");
    assert.equal(statusTrail(flowLog).at(-1), "error Le launcher n'a pas pu démarrer correctement");
    assert.equal(await mainButton(page).isDisabled(), false);
    await closeChecked(opened);
  });

  it("takes the core's presence flag into the stored settings", async () => {
    const opened = await open({
      config: { core: { discordRichPresenceEnabled: false } },
      storage: { quorvane_launcher_settings: '{"discordRichPresenceEnabled":true}' },
    });
    await resting(opened.page, 'unauthenticated');
    const stored = JSON.parse(await opened.page.evaluate(() => localStorage.getItem('quorvane_launcher_settings')));
    assert.equal(stored.discordRichPresenceEnabled, false);
    await closeChecked(opened);
  });
});

describe('sign-in', () => {
  it('opens the login window on the authorize URL and exchanges the code with the same verifier', async () => {
    const origin = 'http://127.0.0.1:47411';
    const clientId = '3f6a2c1e-8d4b-4b7a-9c2e-5a1d7e9f0b42';
    const opened = await open({
      config: {
        core: { hold: ['start_microsoft_oauth'], runtimeInstalled: true, modpack: 'missing' },
        nativeSettings: { microsoftClientId: clientId, microsoftLoginOrigin: origin },
      },
      storage: { quorvane_account: '{not json' },
    });
    const { page } = opened;
    await resting(page, 'unauthenticated');
    await mainButton(page).click();
    await page.waitForFunction(() => Boolean(window.__core.pending.start_microsoft_oauth));
    assert.equal(await label(page), 'Connexion...');
    assert.equal(await mainButton(page).isDisabled(), true);

    const { authUrl } = (await core(page)).pending.start_microsoft_oauth.args;
    const url = new URL(authUrl);
    assert.equal(`${url.origin}${url.pathname}`, `${origin}/oauth20_authorize.srf`);
    assert.deepEqual(
      [...url.searchParams.keys()],
      ['client_id', 'response_type', 'redirect_uri', 'response_mode', 'scope', 'prompt', 'code_challenge', 'code_challenge_method'],
    );
    assert.match(authUrl, /&redirect_uri=https%3A%2F%2Flogin\.live\.com%2Foauth20_desktop\.srf&/);
    assert.match(authUrl, /&scope=XboxLive\.signin\+offline_access&/);
    const verifier = await page.evaluate(() => sessionStorage.getItem('microsoft_oauth_code_verifier'));
    assert.match(verifier, /^[A-Za-z0-9\-._~]{64}$/);
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    assert.equal(challenge.length, 43);
    assert.deepEqual(Object.fromEntries(url.searchParams), {
      client_id: clientId,
      response_type: 'code',
      redirect_uri: 'https://login.live.com/oauth20_desktop.srf',
      response_mode: 'query',
      scope: 'XboxLive.signin offline_access',
      prompt: 'select_account',
      code_challenge: challenge,
      code_challenge_method: 'S256',
    });
    await shot(page, 'signing-in');

    await page.evaluate(() => window.__core.pending.start_microsoft_oauth.answer());
    await resting(page, 'authenticated');
    const [exchange] = await coreCalls(page, 'complete_auth_login');
    assert.deepEqual(exchange.args, {
      payload: {
        clientId,
        code: 'M.C507_BAY.2.U.7f1c2d3e-test-code',
        redirectUri: 'https://login.live.com/oauth20_desktop.srf',
        codeVerifier: verifier,
        scope: 'XboxLive.signin offline_access',
      },
    });
    assert.deepEqual(
      await page.evaluate(() => [sessionStorage.getItem('microsoft_oauth_code_verifier'), localStorage.getItem('quorvane_account')]),
      [null, null],
    );
    assert.equal(await page.locator('.compact-account').count(), 1);
    await closeChecked(opened);
  });

  it('a closed login window leaves the player signed out with the core text', async () => {
    const opened = await open({ config: { core: { failures: { start_microsoft_oauth: 'Connexion Microsoft annulée.' } } } });
    const { page } = opened;
    await resting(page, 'unauthenticated');
    await mainButton(page).click();
    await page.waitForSelector('.launcher__status .status-error');
    assert.equal(await statusLine(page).textContent(), 'Connexion Microsoft annulée.');
    assert.equal(await page.locator('.launcher__preauth-note').textContent(), PRE_AUTH);
    assert.equal(await label(page), 'Connexion à Microsoft');
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'clear_auth_session'));
    const verifier = await page.evaluate(() => sessionStorage.getItem('microsoft_oauth_code_verifier'));
    assert.equal(verifier.length, 64, 'the verifier stays until the next attempt');
    assert.deepEqual(await coreCommands(page), [
      'initialize_launcher_storage', 'ensure_main_instance', 'get_auth_session', 'start_microsoft_oauth', 'clear_auth_session',
    ]);
    await shot(page, 'sign-in-cancelled');
    await closeChecked(opened);
  });
});

describe('play', () => {
  it('takes a fresh machine from sign-in to the game, one step per press', async () => {
    const opened = await open({ config: { core: { delayMs: 120 } } });
    const { page, flowLog } = opened;
    await resting(page, 'unauthenticated');
    await watchButton(page);

    // Sign-in, then the evaluation: nothing is installed yet.
    await mainButton(page).click();
    await resting(page, 'authenticated');
    assert.equal(await label(page), 'Préparer le launcher');
    assert.equal(
      await statusLine(page).textContent(),
      "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack",
    );
    await shown(page);
    let mark = (await coreCommands(page)).length;
    let logMark = flowLog.length;

    // Press 1: the preparation, its statuses and the staged fill.
    await mainButton(page).click();
    await resting(page, 'modpack_missing');
    assert.deepEqual(statusTrail(flowLog, logMark), [
      'checking_java Vérification de Java...',
      'installing_java Installation de Java...',
      'checking_minecraft Vérification de Minecraft...',
      'installing_minecraft Préparation de Minecraft 1.20.1...',
      'installing_minecraft Installation de Forge 47.4.0...',
      'checking_minecraft Dernière vérification avant le lancement...',
      'checking_java Vérification de Java...',
      'checking_minecraft Vérification de Minecraft et Forge...',
      'checking_modpack Vérification du modpack...',
      'modpack_missing Le modpack Quorvane 2.4.0 doit être installé (2/3 fichiers manquants)',
    ]);
    assert.deepEqual(await shown(page), [
      ['checking_java', '18%', 'Vérification de Java...'],
      ['installing_java', '36%', 'Installation de Java...'],
      ['checking_minecraft', '58%', 'Vérification de Minecraft...'],
      ['installing_minecraft', '78%', 'Préparation de Minecraft...'],
      ['checking_minecraft', '78%', 'Vérification de Minecraft...'],
      ['checking_java', '78%', 'Vérification de Java...'],
      ['checking_minecraft', '78%', 'Vérification de Minecraft...'],
      ['checking_modpack', '', 'Vérification du modpack...'],
      ['modpack_missing', '', 'Installer le modpack'],
    ]);
    await assertCommands(page, [
      'get_auth_session',
      'refresh_auth_session',
      'get_launcher_java_runtime_state',
      'install_launcher_java_runtime',
      'get_launcher_java_runtime_state',
      'validate_main_instance_launch_readiness',
      'get_main_instance_config',
      'install_main_instance_vanilla_dependencies',
      'install_main_instance_forge',
      'get_main_instance_config',
      'validate_main_instance_launch_readiness',
      'get_launcher_java_runtime_state',
      'get_main_instance_config',
      'is_main_instance_running',
      'validate_main_instance_launch_readiness',
      'check_main_instance_modpack_state',
    ], mark);
    assert.deepEqual((await coreCalls(page, 'install_main_instance_forge'))[0].args, { forgeVersion: '47.4.0' });
    assert.equal(await statusLine(page).textContent(), 'Le modpack Quorvane 2.4.0 doit être installé (2/3 fichiers manquants)');
    await shot(page, 'modpack-missing');

    // Press 2: the modpack, and nothing more.
    mark = (await coreCommands(page)).length;
    logMark = flowLog.length;
    await mainButton(page).click();
    await resting(page, 'ready');
    assert.deepEqual(statusTrail(flowLog, logMark), [
      'syncing_modpack Installation du modpack Quorvane 2.4.0...',
      'ready Tout est prêt, bon jeu !',
    ]);
    await assertCommands(page, ['get_auth_session', 'refresh_auth_session', 'sync_main_instance_modpack'], mark);
    assert.equal(await label(page), 'Jouer');
    assert.equal(await page.locator('.launcher__secondary-actions').count(), 1);

    // Press 3: the pack read again, then the launch with its request.
    mark = (await coreCommands(page)).length;
    await mainButton(page).click();
    await page.waitForSelector('.main-play-btn.btn-stop');
    assert.equal(await label(page), 'Arrêter le jeu');
    assert.equal(await statusLine(page).textContent(), 'Minecraft est lancé');
    await assertCommands(
      page,
      ['get_auth_session', 'refresh_auth_session', 'check_main_instance_modpack_state', 'launch_main_instance'],
      mark,
    );
    const [launch] = await coreCalls(page, 'launch_main_instance');
    assert.deepEqual(Object.keys(launch.args.request), [
      'authPlayerName', 'authUuid', 'userType', 'clientId', 'xuid', 'launcherName', 'launcherVersion', 'userProperties',
      'resolutionWidth', 'resolutionHeight', 'maxMemoryMb', 'showLaunchConsole', 'features', 'extraPlaceholders',
    ]);
    assert.deepEqual(launch.args.request, {
      authPlayerName: 'Alexandrine',
      authUuid: STORED.uuid,
      userType: 'msa',
      clientId: 'launcher',
      xuid: '',
      launcherName: 'Quorvane',
      launcherVersion: '1.0.0',
      userProperties: '{}',
      resolutionWidth: 854,
      resolutionHeight: 480,
      maxMemoryMb: 4096,
      showLaunchConsole: false,
      features: {},
      extraPlaceholders: {},
    });
    assert.equal(await page.locator('.compact-account__logout').isDisabled(), true);
    await shot(page, 'game-running');

    // "Arrêter le jeu" stops it; played again, the game then ends by itself
    // and the poll brings the launcher back to rest. With the pointer still
    // on the button, "Jouer" shows in the hovered amber from its first frame:
    // nothing eases from the stop look's red under the new label.
    mark = (await coreCommands(page)).length;
    await page.evaluate(() => {
      window.__stopFrames = [];
      const record = () => {
        const button = document.querySelector('.main-play-btn');
        const label = button.querySelector('.main-play-btn__label').textContent;
        window.__stopFrames.push([label, getComputedStyle(button).backgroundColor]);
        if (window.__stopFrames.filter(([shown]) => shown === 'Jouer').length < 3) requestAnimationFrame(record);
      };
      requestAnimationFrame(record);
    });
    await mainButton(page).click();
    await page.waitForSelector('.main-play-btn:not(.btn-stop)');
    await page.waitForFunction(() => window.__stopFrames.filter(([shown]) => shown === 'Jouer').length >= 3);
    const stopFrames = await page.evaluate(() => window.__stopFrames);
    const hoveredRed = 'rgb(230, 57, 57)';
    const hoveredAmber = 'rgb(227, 162, 91)';
    assert.deepEqual(
      [...new Set(stopFrames.map(([shown, background]) => `${shown} ${background}`))],
      [`Arrêter le jeu ${hoveredRed}`, `Jouer ${hoveredAmber}`],
    );
    await assertCommands(page, ['stop_main_instance'], mark);
    assert.equal(await statusLine(page).textContent(), 'Tout est prêt, bon jeu !');
    await mainButton(page).click();
    await page.waitForSelector('.main-play-btn.btn-stop');
    await page.evaluate(() => {
      window.__core.running = false;
    });
    await page.waitForSelector('.main-play-btn:not(.btn-stop)', { timeout: 10000 });
    assert.equal(await statusLine(page).textContent(), 'Tout est prêt, bon jeu !');
    assert.equal(await label(page), 'Jouer');
    await closeChecked(opened);
  });

  it('follows a game the core reports running, and minimises the window after a launch when asked', async () => {
    const opened = await open({
      config: { core: { session: STORED, ...INSTALLED, modpack: 'ready' } },
      storage: { quorvane_launcher_settings: '{"launcherWindowBehavior":"minimize"}' },
    });
    const { page } = opened;
    await resting(page, 'ready');
    await mainButton(page).click();
    await page.waitForSelector('.main-play-btn.btn-stop');
    await page.waitForFunction(() => window.__mock.calls.some((c) => c.cmd === 'plugin:window|minimize'));
    // The game ends; while the launcher rests, a game started elsewhere shows as running.
    await page.evaluate(() => {
      window.__core.running = false;
    });
    await page.waitForSelector('.main-play-btn:not(.btn-stop)', { timeout: 10000 });
    await page.evaluate(() => {
      window.__core.running = true;
    });
    await page.waitForSelector('.main-play-btn.btn-stop', { timeout: 10000 });
    assert.equal(await statusLine(page).textContent(), 'Minecraft est lancé');
    assert.equal((await coreCalls(page, 'plugin:window|minimize')).length, 1);
    await closeChecked(opened);
  });

  it('sends only the updater operation when an update is required while signed in', async () => {
    const release = { rid: 4, currentVersion: '1.2.0', version: '1.3.0', date: null, body: '' };
    const opened = await open({ config: { update: release, core: { session: STORED, ...INSTALLED, modpack: 'ready' } } });
    const { page } = opened;
    await resting(page, 'ready');
    await page.waitForSelector('.main-play-btn__label:text("Mettre à jour le launcher")');
    const before = (await calls(page)).length;
    await mainButton(page).click();
    await page.waitForFunction(() => Boolean(window.__pending.install));
    await settle(page);
    const after = (await calls(page)).slice(before).map((c) => c.cmd).filter((cmd) => cmd !== 'is_main_instance_running');
    assert.deepEqual(after, ['plugin:updater|download_and_install']);
    await closeChecked(opened);
  });

  it('a press shows its busy status and look in the next frame, however soon its work ends', async () => {
    const opened = await open({ config: { core: { session: STORED } } });
    const { page } = opened;
    await resting(page, 'authenticated');
    // What the frame after each click paints: its animation callbacks run
    // right before it is drawn.
    await page.evaluate(() => {
      window.__nextFrames = [];
      document.addEventListener(
        'click',
        () =>
          requestAnimationFrame(() => {
            const button = document.querySelector('.main-play-btn');
            const style = getComputedStyle(button);
            const status = document.querySelector('.launcher__status').getBoundingClientRect();
            window.__nextFrames.push({
              status: document.querySelector('.app').dataset.launcherState,
              label: button.querySelector('.main-play-btn__label').textContent,
              disabled: button.disabled,
              background: style.backgroundColor,
              transform: style.transform,
              // The shadow's geometry without its colour.
              shadowReach: style.boxShadow.replace(/rgba?\([^)]*\)/, '').trim(),
              clear: button.getBoundingClientRect().bottom <= status.top,
            });
          }),
        { capture: true },
      );
    });
    const nextFrame = async () => {
      await page.waitForFunction(() => window.__nextFrames.length > 0);
      return (await page.evaluate(() => window.__nextFrames.splice(0)))[0];
    };

    // The button's painted reach never changes with its look: the shadow of
    // the resting button's is kept, transparent while it is disabled.
    const reach = '0px 12px 30px 0px';

    // "Préparer le launcher" while the session renewal waits: the staged look
    // is already the one it keeps, nothing eases from the pressed button's
    // hover.
    await page.evaluate(() => window.__core.hold.push('refresh_auth_session'));
    await mainButton(page).click();
    const preparing = await nextFrame();
    await page.waitForTimeout(400);
    const staged = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.main-play-btn'));
      return { background: style.backgroundColor, transform: style.transform };
    });
    assert.deepEqual(preparing, {
      status: 'checking_java',
      label: 'Vérification de Java...',
      disabled: true,
      ...staged,
      shadowReach: reach,
      clear: true,
    });
    assert.equal(staged.transform, 'none');
    await page.evaluate(() => {
      window.__core.hold.length = 0;
      window.__core.pending.refresh_auth_session.answer();
    });
    await resting(page, 'modpack_missing');

    // "Installer le modpack" with every answer at once: the busy look still
    // comes first.
    await mainButton(page).click();
    assert.deepEqual(await nextFrame(), {
      status: 'syncing_modpack',
      label: 'Synchronisation du modpack...',
      disabled: true,
      background: 'rgba(244, 185, 118, 0.32)',
      transform: 'none',
      shadowReach: reach,
      clear: true,
    });
    await resting(page, 'ready');
    await closeChecked(opened);
  });

  // [case, core, a press does, headline, detail]
  const failures = [
    [
      'the preparation',
      { session: STORED, failures: { install_launcher_java_runtime: { code: 'javaDownloadFailed', message: 'Telechargement de Java impossible.', details: 'HTTP 502 sur api.adoptium.net' } } },
      'Une erreur est survenue pendant la préparation',
      'Telechargement de Java impossible. HTTP 502 sur api.adoptium.net',
      'Préparer le launcher',
    ],
    [
      'the last readiness check',
      { session: STORED, runtimeInstalled: true, vanillaInstalled: true, forgeInstallLeavesNothing: true },
      'Une erreur est survenue pendant la préparation',
      "La préparation du launcher n'est pas complète. Forge n'est pas installe pour l'instance principale. (forgeNotInstalled)",
      'Préparer le launcher',
    ],
    [
      'the check again',
      { session: STORED, ...INSTALLED, failures: { check_main_instance_modpack_state: { code: 'modpackManifestUnavailable', message: 'Manifest du modpack indisponible.' } } },
      "Impossible de vérifier à nouveau l'état du launcher",
      "Impossible de lire la configuration de l'instance principale.",
      'Réessayer',
    ],
    [
      'the modpack synchronisation',
      { session: STORED, ...INSTALLED, modpack: 'outdated', failures: { sync_main_instance_modpack: { code: 'modpackDownloadFailed', message: 'Telechargement du mod impossible.', details: 'mods/jei-15.2.0.jar: HTTP 404' } } },
      'Une erreur est survenue pendant la mise à jour du modpack',
      'Telechargement du mod impossible. mods/jei-15.2.0.jar: HTTP 404',
      'Mettre à jour',
    ],
    [
      'the launch',
      { session: STORED, ...INSTALLED, modpack: 'ready', failures: { launch_main_instance: { code: 'javaRuntimeMissing', message: 'Le runtime Java du launcher est introuvable.' } } },
      'Une erreur est survenue pendant le lancement',
      'Le runtime Java du launcher est introuvable. (javaRuntimeMissing)',
      'Jouer',
    ],
  ];

  for (const [name, coreConfig, headline, detail, labelAfter] of failures) {
    it(`a failure of ${name} shows its headline and detail`, async () => {
      const opened = await open({ config: { core: coreConfig } });
      const { page, flowLog } = opened;
      await page.waitForFunction(() => {
        const state = document.querySelector('.app').dataset.launcherState;
        return !['booting', 'checking_java', 'checking_minecraft', 'checking_modpack'].includes(state);
      });
      if (name === 'the check again') {
        await resting(page, 'error');
        await page.evaluate(() => {
          window.__core.failures = { get_main_instance_config: { code: 'fileReadFailed', message: 'Lecture impossible' } };
        });
      }
      const logMark = flowLog.length;
      await mainButton(page).click();
      await page.waitForFunction(
        (text) => document.querySelector('.launcher__status .status-error')?.textContent === text,
        detail,
      );
      await resting(page, 'error');
      assert.equal(statusTrail(flowLog, logMark).at(-1), `error ${headline}`);
      assert.equal(await label(page), labelAfter);
      assert.equal(await mainButton(page).isDisabled(), false);
      if (name === 'the launch') await shot(page, 'launch-failed');
      await closeChecked(opened);
    });
  }

  it('a modpack file answering 503 shows the headline, the message and its report folded, under the header', async () => {
    const url = 'https://contenu.quorvane.invalid/modpack/mods/jei-15.2.0.jar';
    const mods = '/home/joueur/.local/share/Launcher Quorvane/instances/main/mods';
    const failure = {
      code: 'modpackFileDownloadFailed',
      message: `Impossible de telecharger un fichier du modpack depuis '${url}'.`,
      details: [
        'Le serveur a répondu avec une erreur HTTP.',
        `URL: ${url}.`,
        `Destination: '${mods}/jei-15.2.0.jar'.`,
        `Fichier temporaire: '${mods}/.jei-15.2.0.jar.3f9a.part'.`,
        'Statut HTTP: 503 Service Unavailable.',
        'Content-Type: text/html; charset=utf-8.',
        'Content-Length: 162 octets.',
        'Taille attendue: 1048576 octets.',
        `SHA-256 attendu: ${'9c1e'.repeat(16)}.`,
      ].join(' '),
    };
    const opened = await open({ config: { core: { session: STORED, ...INSTALLED, modpack: 'outdated', failures: { sync_main_instance_modpack: failure } } } });
    const { page } = opened;
    await resting(page, 'modpack_outdated');
    await mainButton(page).click();
    await resting(page, 'error');
    await page.waitForSelector('.launcher__status-headline');
    assert.equal(await page.locator('.launcher__status-headline').textContent(), 'Une erreur est survenue pendant la mise à jour du modpack');
    assert.equal(await page.locator('.status-error__summary').textContent(), failure.message);
    assert.equal(await page.locator('.status-error__details').isVisible(), false);
    assert.equal(await page.locator('.launcher__status .status-error').textContent(), `${failure.message} ${failure.details}`);
    const header = await page.locator('.launcher__header').boundingBox();
    const title = await page.locator('.launcher__title').boundingBox();
    const area = await page.locator('.launcher__status-area').boundingBox();
    const { height } = page.viewportSize();
    assert.ok(title.y >= header.y + header.height, 'the title stays under the logo');
    assert.ok(area.y + area.height <= height, 'the status area stays inside the window');
    await shot(page, 'modpack-503');
    await page.locator('.launcher__status-toggle').click();
    assert.equal(await page.locator('.status-error__details').isVisible(), true);
    const opened503 = await page.locator('.launcher__status-area').boundingBox();
    assert.ok(opened503.y + opened503.height <= height, 'the details scroll inside the area');
    assert.deepEqual(await page.locator('.launcher__title').boundingBox(), title);
    await shot(page, 'modpack-503-details');
    await closeChecked(opened);
  });

  it('a failed stop keeps the stop button, and the poll settles once the game is gone', async () => {
    const opened = await open({ config: { core: { session: STORED, ...INSTALLED, modpack: 'ready' } } });
    const { page, flowLog } = opened;
    await resting(page, 'ready');
    await mainButton(page).click();
    await page.waitForSelector('.main-play-btn.btn-stop');
    await page.evaluate(() => {
      window.__core.failures = { stop_main_instance: { code: 'storageError', message: 'Verrou du processus inutilisable.' } };
    });
    await mainButton(page).click();
    await page.waitForSelector('.launcher__status .status-error');
    assert.equal(await statusLine(page).textContent(), 'Verrou du processus inutilisable. (storageError)');
    assert.equal(flowLog.at(-1), "error Impossible d'arrêter Minecraft proprement");
    assert.equal(await label(page), 'Arrêter le jeu');
    await page.evaluate(() => {
      window.__core.running = false;
    });
    await page.waitForSelector('.app[data-launcher-state="ready"] .main-play-btn:not(.btn-stop)', { timeout: 10000 });
    assert.equal(await statusLine(page).textContent(), 'Tout est prêt, bon jeu !');
    await closeChecked(opened);
  });
});

describe('logout', () => {
  it('forgets the session, shows the signed-out screen and stops the poll', async () => {
    const opened = await open({
      config: { core: { session: STORED, ...INSTALLED, modpack: 'ready' } },
      storage: { quorvane_account: JSON.stringify(LEGACY) },
    });
    const { page } = opened;
    await resting(page, 'ready');
    await page.waitForFunction(() => window.__mock.calls.filter((c) => c.cmd === 'is_main_instance_running').length >= 2);
    await page.locator('.compact-account__logout').click();
    await page.getByRole('button', { name: 'Se déconnecter' }).click();
    await resting(page, 'unauthenticated');
    await page.waitForFunction(() => window.__core.session === null);
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvane_account')), null);
    assert.equal(await page.locator('.compact-account').count(), 0);
    assert.equal(await label(page), 'Connexion à Microsoft');
    const polls = (await coreCalls(page, 'is_main_instance_running')).length;
    await page.waitForTimeout(3200);
    assert.equal((await coreCalls(page, 'is_main_instance_running')).length, polls);
    await closeChecked(opened);
  });

  it('keeps the player signed in when another launcher holds the session file, and signs out on the next press', async () => {
    const busy = 'Un autre launcher utilise le fichier de session Microsoft, qui est resté tel quel. Réessayez dans un instant.';
    const opened = await open({
      config: { core: { session: STORED, ...INSTALLED, modpack: 'ready', failures: { clear_auth_session: busy } } },
    });
    const { page } = opened;
    await resting(page, 'ready');
    const logout = async () => {
      await page.locator('.compact-account__logout').click();
      await page.getByRole('button', { name: 'Se déconnecter' }).click();
    };
    await logout();
    await page.waitForFunction((text) => document.querySelector('.launcher__status')?.textContent === text, busy);
    assert.equal(await page.locator('.app').getAttribute('data-launcher-state'), 'ready');
    assert.equal(await label(page), 'Jouer');
    assert.equal(await page.locator('.compact-account__logout').isEnabled(), true);
    assert.deepEqual(await core(page).then((c) => c.session), STORED);

    await page.evaluate(() => {
      delete window.__core.failures.clear_auth_session;
    });
    await logout();
    await resting(page, 'unauthenticated');
    await page.waitForFunction(() => window.__core.session === null);
    assert.equal(await page.locator('.compact-account').count(), 0);
    await closeChecked(opened);
  });
});

describe('instance menu', () => {
  const ready = { core: { session: STORED, ...INSTALLED, modpack: 'ready' } };

  it('the reset dialog closes on Escape and on its backdrop, starts ticked each time, and resets', async () => {
    const opened = await open({ config: ready });
    const { page, flowLog } = opened;
    await resting(page, 'ready');
    const resetButton = page.getByRole('button', { name: 'Réinitialiser les fichiers' });
    const boxes = page.locator('.reset-option input[type="checkbox"]');
    const ticks = () => boxes.evaluateAll((inputs) => inputs.map((input) => input.checked));

    await resetButton.click();
    const dialog = page.locator('.confirm-modal.confirm-modal--reset');
    assert.equal(await dialog.getAttribute('role'), 'dialog');
    assert.equal(await dialog.getAttribute('aria-modal'), 'true');
    assert.equal(await dialog.getAttribute('aria-labelledby'), 'reset-confirm-title');
    assert.equal(await page.locator('#reset-confirm-title').textContent(), "Réinitialiser l'instance ?");
    assert.deepEqual(await page.locator('.reset-option').allTextContents(), [
      'Garder mes paramètres Minecraft',
      'Garder mes mondes',
      'Garder mes resource packs',
      'Garder mes shader packs',
      'Garder mes mods ajoutés à la main',
      "Garder mes captures d'écran",
    ]);
    assert.equal(await page.locator('.reset-option__box[aria-hidden="true"]').count(), 6);
    assert.deepEqual(await ticks(), [true, true, true, true, true, true]);
    await page.locator('.reset-option').nth(1).click();
    assert.deepEqual(await ticks(), [true, false, true, true, true, true]);
    await shot(page, 'reset-dialog');

    await page.keyboard.press('Escape');
    await page.waitForSelector('.confirm-modal-layer', { state: 'detached' });
    await resetButton.click();
    assert.deepEqual(await ticks(), [true, true, true, true, true, true], 'earlier choices are not remembered');
    // A click inside the dialog keeps it; one on the layer around it closes it.
    await page.locator('.reset-options__hint').click();
    assert.equal(await dialog.count(), 1);
    await page.mouse.click(20, 400);
    await page.waitForSelector('.confirm-modal-layer', { state: 'detached' });
    assert.deepEqual(await coreCalls(page, 'reset_main_instance'), []);

    await resetButton.click();
    await page.locator('.reset-option').nth(1).click();
    await page.locator('.reset-option').nth(5).click();
    const logMark = flowLog.length;
    await page.getByRole('button', { name: 'Réinitialiser', exact: true }).click();
    await page.waitForSelector('.confirm-modal-layer', { state: 'detached' });
    await resting(page, 'ready');
    assert.deepEqual((await coreCalls(page, 'reset_main_instance')).map((c) => c.args), [
      {
        options: {
          keepMinecraftSettings: true,
          keepWorlds: false,
          keepResourcePacks: true,
          keepShaderPacks: true,
          keepUserMods: true,
          keepScreenshots: false,
        },
      },
    ]);
    assert.deepEqual(statusTrail(flowLog, logMark), [
      "resetting_instance Réinitialisation de l'instance...",
      'ready Tout est prêt, bon jeu !',
    ]);
    assert.equal(await statusLine(page).textContent(), 'Tout est prêt, bon jeu !');
    await closeChecked(opened);
  });

  it('imports mods and resource packs through the file dialog', async () => {
    const opened = await open({
      config: {
        ...ready,
        dialogAnswers: [
          null,
          '/home/joueur/Téléchargements/sodium-0.5.8.jar',
          '/home/joueur/Téléchargements/pack.zip',
          '/home/joueur/Téléchargements/faithful-32x.zip',
        ],
      },
    });
    const { page } = opened;
    await resting(page, 'ready');
    const menu = page.getByRole('button', { name: 'Ajouter du contenu' });
    const feedback = page.locator('.launcher__action-feedback');

    // Cancelled: nothing sent, nothing said, the menu closed.
    await menu.click();
    await page.getByRole('button', { name: 'Ajouter un mod' }).click();
    await page.waitForSelector('.launcher-content-menu__panel', { state: 'detached' });
    await settle(page);
    assert.deepEqual(
      (await calls(page, (c) => c.cmd.startsWith('plugin:dialog'))).map((c) => c.args),
      [{ options: { multiple: false, filters: [{ name: 'Mods Minecraft', extensions: ['jar'] }] } }],
    );
    assert.deepEqual(await coreCalls(page, 'import_main_instance_user_mods'), []);
    assert.equal(await feedback.count(), 0);

    await menu.click();
    await page.getByRole('button', { name: 'Ajouter un mod' }).click();
    await page.waitForSelector('.launcher__action-feedback.status-success');
    assert.equal(await feedback.textContent(), '1 mod importé');
    assert.deepEqual((await coreCalls(page, 'import_main_instance_user_mods'))[0].args, {
      sourcePaths: ['/home/joueur/Téléchargements/sodium-0.5.8.jar'],
    });
    await shot(page, 'mod-imported');

    // A refused pack, then an accepted one: each message its own line.
    await page.evaluate(() => {
      window.__core.failures = { add_custom_resource_pack: { code: 'invalidResourcePack', message: 'Le resource pack doit etre un fichier .zip.' } };
    });
    await menu.click();
    await page.getByRole('button', { name: 'Ajouter un resource pack' }).click();
    await page.waitForSelector('.launcher__action-feedback.status-error');
    assert.equal(await feedback.textContent(), 'Le resource pack doit etre un fichier .zip. (invalidResourcePack)');
    await page.evaluate(() => {
      window.__core.failures = {};
    });
    await menu.click();
    await page.getByRole('button', { name: 'Ajouter un resource pack' }).click();
    await page.waitForSelector('.launcher__action-feedback.status-success');
    assert.equal(await feedback.textContent(), '1 resource pack importé');
    assert.equal(
      (await calls(page, (c) => c.cmd === 'plugin:dialog|open')).at(-1).args.options.filters[0].name,
      'Resource packs Minecraft',
    );
    // The line goes by itself after its time.
    await page.waitForSelector('.launcher__action-feedback', { state: 'detached', timeout: 10000 });
    await closeChecked(opened);
  });

  it('opens the game folder, and says so when it cannot', async () => {
    const opened = await open({ config: { ...ready, openPathError: 'Command plugin:opener|open_path not allowed by ACL' } });
    const { page } = opened;
    await resting(page, 'ready');
    const menu = page.getByRole('button', { name: 'Ajouter du contenu' });
    await menu.click();
    await page.getByRole('button', { name: 'Ouvrir le dossier du jeu' }).click();
    await page.waitForSelector('.launcher__action-feedback.status-error');
    assert.equal(await page.locator('.launcher__action-feedback').textContent(), 'Command plugin:opener|open_path not allowed by ACL');
    assert.equal(await page.locator('.launcher-content-menu__panel').count(), 1, 'the menu stays open');
    await page.evaluate(() => {
      window.__mockConfig.openPathError = undefined;
    });
    await page.getByRole('button', { name: 'Ouvrir le dossier du jeu' }).click();
    await page.waitForSelector('.launcher-content-menu__panel', { state: 'detached' });
    const opens = await coreCalls(page, 'plugin:opener|open_path');
    assert.deepEqual(opens.at(-1).args, { path: (await core(page)).gamePath });
    await closeChecked(opened);
  });
});
