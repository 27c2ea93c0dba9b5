import { describe, expect, it } from 'vitest';
import {
  addResourcePack,
  addUserMods,
  confirmMainInstanceReset,
  defaultResetOptions,
  openGameFolder,
  openResetConfirm,
} from './instance.js';
import { createFakeApp } from './testing/fakeApp.js';

const SESSION = { username: 'Alexandrine', uuid: 'u-1', isActive: true };
const READY = { account: SESSION, canShowReadyActions: true, environmentReady: true, modpackState: { status: 'ready' } };
const PRESENCE = new Set(['set_discord_activity', 'complete_discord_preparation']);
const sent = (fake) => fake.commandsSent().filter((cmd) => !PRESENCE.has(cmd));

describe('reset', () => {
  it('opens with every option ticked, and only when the ready actions show', () => {
    const fake = createFakeApp({ core: {}, state: { ...READY, resetOptions: { ...defaultResetOptions, keepWorlds: false } } });
    openResetConfirm(fake.app);
    expect(fake.state.isResetConfirmOpen).toBe(true);
    expect(fake.state.resetOptions).toEqual(defaultResetOptions);

    const hidden = createFakeApp({ core: {}, state: { ...READY, canShowReadyActions: false } });
    openResetConfirm(hidden.app);
    expect(hidden.state.isResetConfirmOpen).toBe(false);
  });

  it('sends the six choices and settles ready from the report, asking nothing more', async () => {
    const options = { ...defaultResetOptions, keepWorlds: false, keepScreenshots: false };
    const fake = createFakeApp({ core: { modpack: 'missing' }, state: { ...READY, resetOptions: options, isResetConfirmOpen: true } });
    await confirmMainInstanceReset(fake.app);
    expect(fake.calls).toEqual([{ cmd: 'reset_main_instance', args: { options } }]);
    expect(Object.keys(fake.calls[0].args.options)).toEqual(Object.keys(defaultResetOptions));
    expect(fake.state.isResetConfirmOpen).toBe(false);
    expect(fake.flows.map((f) => [f.status, f.message])).toEqual([
      ['resetting_instance', "Réinitialisation de l'instance..."],
      ['ready', 'Tout est prêt, bon jeu !'],
    ]);
    expect(fake.state.environmentReady).toBe(true);
    expect(fake.state.modpackState.status).toBe('ready');
  });

  it('a failed reset shows its text and keeps the held state', async () => {
    const fake = createFakeApp({
      core: { failures: { reset_main_instance: { code: 'resetRefusedLink', message: 'Lien refuse dans le dossier du jeu.' } } },
      state: { ...READY, isResetConfirmOpen: true },
    });
    await confirmMainInstanceReset(fake.app);
    expect(fake.state.launcherFlow).toEqual({
      status: 'error',
      message: 'Une erreur est survenue pendant la réinitialisation',
      tone: 'error',
      error: 'Lien refuse dans le dossier du jeu. (resetRefusedLink)',
      isRunning: false,
    });
    expect(fake.state.modpackState).toEqual({ status: 'ready' });
  });

  it('does nothing once the ready actions are gone; the dialog stays', async () => {
    const fake = createFakeApp({ core: {}, state: { ...READY, canShowReadyActions: false, isResetConfirmOpen: true } });
    await confirmMainInstanceReset(fake.app);
    expect(fake.calls).toEqual([]);
    expect(fake.state.isResetConfirmOpen).toBe(true);
  });
});

describe('imports', () => {
  it.each([
    ['one mod', addUserMods, '/home/joueur/sodium.jar', { tone: 'success', message: '1 mod importé' }],
    ['a list of two mods', addUserMods, ['/a.jar', '/b.jar'], { tone: 'success', message: '2 mods importés' }],
    ['a resource pack', addResourcePack, '/home/joueur/faithful.zip', { tone: 'success', message: '1 resource pack importé' }],
  ])('%s', async (_, action, answer, feedback) => {
    const fake = createFakeApp({ core: {}, state: { ...READY, isContentMenuOpen: true }, dialog: answer });
    await action(fake.app);
    expect(fake.state.userModsFeedback).toEqual(feedback);
    expect(fake.state.isContentMenuOpen).toBe(false);
    expect(fake.flows).toEqual([]);
  });

  it('sends the dialog options and the chosen paths', async () => {
    const mods = createFakeApp({ core: {}, state: READY, dialog: '/home/joueur/sodium.jar' });
    await addUserMods(mods.app);
    expect(mods.calls).toEqual([
      { cmd: 'openFileDialog', args: { multiple: false, filters: [{ name: 'Mods Minecraft', extensions: ['jar'] }] } },
      { cmd: 'import_main_instance_user_mods', args: { sourcePaths: ['/home/joueur/sodium.jar'] } },
    ]);
    const pack = createFakeApp({ core: {}, state: READY, dialog: '/p.zip' });
    await addResourcePack(pack.app);
    expect(pack.calls).toEqual([
      { cmd: 'openFileDialog', args: { multiple: false, filters: [{ name: 'Resource packs Minecraft', extensions: ['zip'] }] } },
      { cmd: 'add_custom_resource_pack', args: { sourcePath: '/p.zip' } },
    ]);
  });

  it.each([
    [addUserMods, null],
    [addUserMods, []],
    [addResourcePack, null],
    [addResourcePack, ['/a.zip']],
  ])('a cancelled or unusable answer sends nothing and says nothing', async (action, answer) => {
    const fake = createFakeApp({ core: {}, state: { ...READY, isContentMenuOpen: true }, dialog: answer });
    await action(fake.app);
    expect(sent(fake)).toEqual(['openFileDialog']);
    expect(fake.state.userModsFeedback).toBeNull();
    expect(fake.state.isContentMenuOpen).toBe(false);
  });

  it.each([
    [addUserMods, { import_main_instance_user_mods: { code: 'invalidUserMod', message: 'Seuls les fichiers .jar sont acceptes.' } }, undefined, 'Seuls les fichiers .jar sont acceptes. (invalidUserMod)'],
    [addUserMods, { import_main_instance_user_mods: 7 }, undefined, "Impossible d'importer les mods sélectionnés."],
    [addUserMods, {}, 'dialog refused', 'dialog refused'],
    [addUserMods, {}, new Error('x'), 'x'],
    [addResourcePack, { add_custom_resource_pack: null }, undefined, "Impossible d'importer le resource pack sélectionné."],
  ])('a failure shows as an error feedback', async (action, failures, dialogFailure, message) => {
    const fake = createFakeApp({ core: { failures }, state: READY, dialog: '/x.jar', dialogError: dialogFailure });
    await action(fake.app);
    expect(fake.state.userModsFeedback).toEqual({ tone: 'error', message });
  });

  it('does nothing while the ready actions are hidden', async () => {
    const fake = createFakeApp({ core: {}, state: { ...READY, canShowReadyActions: false, isContentMenuOpen: true }, dialog: '/x.jar' });
    await addUserMods(fake.app);
    await addResourcePack(fake.app);
    expect(fake.calls).toEqual([]);
    expect(fake.state.isContentMenuOpen).toBe(true);
  });
});

describe('openGameFolder', () => {
  it('opens the game folder the storage names, then closes the menu', async () => {
    const fake = createFakeApp({ core: {}, state: { ...READY, isContentMenuOpen: true } });
    fake.app.openPath = async (path) => fake.calls.push({ cmd: 'openPath', args: path });
    await openGameFolder(fake.app);
    expect(fake.calls.map((c) => c.cmd)).toEqual(['initialize_launcher_storage', 'openPath']);
    expect(fake.calls[1].args).toBe(fake.core.gamePath);
    expect(fake.state.isContentMenuOpen).toBe(false);
    expect(fake.state.mainInstanceConfig.gamePath).toBe(fake.core.gamePath);
  });

  it.each([
    [{ initialize_launcher_storage: { code: 'appDataMissing', message: 'APPDATA introuvable' } }, null, "Impossible d'initialiser le stockage local du launcher."],
    [{}, 'Command plugin:opener|open_path not allowed by ACL', 'Command plugin:opener|open_path not allowed by ACL'],
    [{}, {}, "Impossible d'ouvrir le dossier du jeu"],
  ])('a failure keeps the menu open and says why', async (failures, openerFailure, message) => {
    const fake = createFakeApp({ core: { failures }, state: { ...READY, isContentMenuOpen: true } });
    fake.app.openPath = async () => {
      if (openerFailure !== null) throw openerFailure;
    };
    await openGameFolder(fake.app);
    expect(fake.state.userModsFeedback).toEqual({ tone: 'error', message });
    expect(fake.state.isContentMenuOpen).toBe(true);
  });
});
