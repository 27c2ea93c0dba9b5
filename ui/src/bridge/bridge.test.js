import { afterEach, describe, expect, it, vi } from 'vitest';
import { installMockBridge } from './mock.js';
import {
  convertFileSrc,
  drawsWithoutCompositing,
  getCurrentWindow,
  getNativeSettings,
  getVersion,
  invoke,
  messageDialog,
  openFileDialog,
  openPath,
  updater,
} from './index.js';

let mock;
afterEach(() => mock?.uninstall());

describe('invoke', () => {
  it('resolves with the raw value and rejects with the raw error value', async () => {
    const storageError = { code: 'appDataMissing', message: 'APPDATA introuvable' };
    mock = installMockBridge({
      get_main_instance_config: () => ({ id: 'main' }),
      initialize_launcher_storage: () => {
        throw storageError;
      },
    });
    await expect(invoke('get_main_instance_config')).resolves.toEqual({ id: 'main' });
    await expect(invoke('initialize_launcher_storage')).rejects.toBe(storageError);
    await expect(invoke('no_such_command')).rejects.toBe('command no_such_command not found');
    expect(mock.calls.map((c) => c.cmd)).toEqual([
      'get_main_instance_config',
      'initialize_launcher_storage',
      'no_such_command',
    ]);
  });

  it('rejects with a text when the page runs outside the launcher', async () => {
    await expect(invoke('get_auth_session')).rejects.toMatch(/Bridge unavailable/);
  });
});

describe('framework operations', () => {
  it('sends the window operations with the window label and value', async () => {
    mock = installMockBridge(
      Object.fromEntries(
        [
          'set_min_size',
          'set_max_size',
          'set_resizable',
          'set_size',
          'minimize',
          'toggle_maximize',
          'close',
          'start_dragging',
        ].map((op) => [`plugin:window|${op}`, () => null]),
      ),
    );
    const win = getCurrentWindow();
    await win.setMinSize(null);
    await win.setResizable(false);
    await win.setSize({ width: 1240, height: 820 });
    await win.minimize();
    expect(mock.calls).toEqual([
      { cmd: 'plugin:window|set_min_size', args: { label: 'main', value: null } },
      { cmd: 'plugin:window|set_resizable', args: { label: 'main', value: false } },
      { cmd: 'plugin:window|set_size', args: { label: 'main', value: { width: 1240, height: 820 } } },
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
    ]);
  });

  it('delivers resized events until the subscription ends', async () => {
    mock = installMockBridge();
    const seen = vi.fn();
    const unlisten = await getCurrentWindow().onResized(seen);
    mock.emit('window-resized', { width: 1400, height: 950 });
    expect(seen).toHaveBeenCalledWith({ width: 1400, height: 950 });
    await unlisten();
    mock.emit('window-resized', { width: 1240, height: 820 });
    expect(seen).toHaveBeenCalledTimes(1);
    expect(mock.listenerCount()).toBe(0);
  });

  it('shapes the dialog, opener and version requests', async () => {
    mock = installMockBridge({
      'plugin:dialog|open': () => '/home/joueur/mod.jar',
      'plugin:dialog|message': () => 'Supprimer',
      'plugin:opener|open_path': () => null,
      'plugin:app|version': () => '1.2.0',
    });
    const filters = [{ name: 'Mods Minecraft', extensions: ['jar'] }];
    await expect(openFileDialog({ multiple: false, filters })).resolves.toBe('/home/joueur/mod.jar');
    await expect(
      messageDialog('Supprimer "Alex" de ta bibliothèque ?', {
        title: 'Supprimer le skin',
        kind: 'warning',
        okLabel: 'Supprimer',
        cancelLabel: 'Annuler',
      }),
    ).resolves.toBe('Supprimer');
    await openPath('/data/Launcher Quorvane/instances/main/game');
    await expect(getVersion()).resolves.toBe('1.2.0');
    expect(mock.calls.map((c) => c.args)).toEqual([
      { options: { multiple: false, filters } },
      {
        message: 'Supprimer "Alex" de ta bibliothèque ?',
        title: 'Supprimer le skin',
        kind: 'warning',
        buttons: { ok: 'Supprimer', cancel: 'Annuler' },
      },
      { path: '/data/Launcher Quorvane/instances/main/game' },
      {},
    ]);
  });
});

describe('updater', () => {
  it('checks with the time-out and relays the download events to the page until the answer', async () => {
    const release = { rid: 3, currentVersion: '1.2.0', version: '1.3.0', date: null, body: '' };
    mock = installMockBridge({
      'plugin:updater|check': () => release,
      'plugin:updater|download_and_install': ({ onEvent }, core) => {
        core.callback(onEvent, { event: 'Started', data: { contentLength: 10 } });
        core.callback(onEvent, { event: 'Progress', data: { chunkLength: 10 } });
        return null;
      },
    });
    await expect(updater.check({ timeout: 5000 })).resolves.toEqual(release);
    const events = [];
    await updater.downloadAndInstall(release, (event) => events.push(event.event), { timeout: 120000 });
    expect(events).toEqual(['Started', 'Progress']);
    expect(mock.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:updater|check', { timeout: 5000 }],
      ['plugin:updater|download_and_install', { onEvent: 1, rid: 3, timeout: 120000 }],
    ]);
    mock.callback(1, { event: 'Progress', data: { chunkLength: 1 } });
    expect(events).toHaveLength(2);
  });
});

describe('getNativeSettings', () => {
  it('reads the settings the bridge hands over, and none outside the launcher', () => {
    expect(getNativeSettings()).toBeNull();
    mock = installMockBridge({}, { settings: { microsoftClientId: 'id', microsoftLoginOrigin: 'http://127.0.0.1:9' } });
    expect(getNativeSettings()).toEqual({ microsoftClientId: 'id', microsoftLoginOrigin: 'http://127.0.0.1:9' });
    expect(Object.isFrozen(getNativeSettings())).toBe(true);
  });

  it('says the window draws without compositing only when the core says so', () => {
    expect(drawsWithoutCompositing()).toBe(false);
    for (const [value, without] of [[true, true], [false, false], ['true', false], [undefined, false]]) {
      mock?.uninstall();
      mock = installMockBridge({}, { settings: { drawsWithoutCompositing: value } });
      expect(drawsWithoutCompositing()).toBe(without);
    }
  });
});

describe('convertFileSrc', () => {
  it('encodes the whole path after the asset origin', () => {
    expect(convertFileSrc('/home/joueur/Launcher Quorvane/skins/a b.png')).toBe(
      'asset://localhost/%2Fhome%2Fjoueur%2FLauncher%20Quorvane%2Fskins%2Fa%20b.png',
    );
  });
});
