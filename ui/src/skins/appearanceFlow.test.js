import { describe, expect, it, vi } from 'vitest';
import {
  accountAfterUpload,
  createAppearanceActions,
  deleteConfirmation,
  newestSkin,
  pickSkinSelection,
} from './appearanceFlow.js';

const skin = (id, addedAt, extra = {}) => ({
  id,
  name: `Skin ${id}`,
  filePath: `/skins/${id}.png`,
  variant: 'classic',
  addedAt,
  ...extra,
});
const library = (skins, activeSkinId = null) => ({ skinsDir: '/skins', activeSkinId, skins });

// The panel's state as a plain object, with the setters writing into it.
function harness({ state = {}, invoke = async () => library([]), dialog = async () => null, confirm = async () => 'Supprimer' } = {}) {
  const s = {
    account: { username: 'Alex', uuid: 'u-1', skinUrl: 'https://t/old', isActive: true },
    skinLibrary: null,
    selectedSkinId: null,
    renameValue: '',
    newSkinVariant: 'classic',
    appearanceFeedback: null,
    isAppearanceOpen: false,
    discreteAccountFeedback: null,
    avatarRefreshKey: 0,
    ...state,
  };
  const set = new Proxy(
    {},
    {
      get: (_, key) => (value) => {
        s[key] = typeof value === 'function' ? value(s[key]) : value;
      },
    },
  );
  const snapshots = {
    clearSkinSnapshotCache: vi.fn(),
    forgetSkinSnapshots: vi.fn(),
    resetSkinSnapshotRenderer: vi.fn(),
  };
  const calls = [];
  const app = {
    invoke: vi.fn((cmd, args) => {
      calls.push([cmd, args]);
      return invoke(cmd, args, s);
    }),
    openFileDialog: vi.fn(dialog),
    messageDialog: vi.fn(confirm),
    latest: () => s,
    set,
    snapshots,
  };
  return { s, app, calls, snapshots, actions: createAppearanceActions(app) };
}

describe('selection rules', () => {
  const lib = library([skin('a', 3), skin('b', 9), skin('c', 9)], 'a');
  it.each([
    ['the preferred entry', lib, 'c', 'c'],
    ['else the active one', lib, 'gone', 'a'],
    ['else the first', library(lib.skins, 'gone'), null, 'a'],
    ['else the first when nothing is active', library([skin('x', 1), skin('y', 2)]), undefined, 'x'],
    ['else none', library([]), 'a', null],
    ['none without a library', null, 'a', null],
  ])('%s', (_, given, preferred, expected) => {
    expect(pickSkinSelection(given, preferred)?.id ?? null).toBe(expected);
  });

  it('takes the newest entry, the first of equals', () => {
    expect(newestSkin(lib).id).toBe('b');
    expect(newestSkin(library([]))).toBeNull();
  });
});

describe('opening and closing', () => {
  it('refuses to open for nobody and keeps the previous selection when it still exists', async () => {
    const nobody = harness({ state: { account: null } });
    await nobody.actions.openAppearancePanel();
    expect(nobody.s.discreteAccountFeedback).toEqual({ tone: 'error', message: "Connecte-toi pour changer l'apparence" });
    expect(nobody.s.isAppearanceOpen).toBe(false);
    expect(nobody.calls).toEqual([]);

    const reply = library([skin('a', 1), skin('b', 2)], 'a');
    const { s, actions } = harness({
      state: { selectedSkinId: 'b', appearanceFeedback: { tone: 'success', message: 'old' } },
      invoke: async () => reply,
    });
    await actions.openAppearancePanel();
    expect(s.isAppearanceOpen).toBe(true);
    expect(s.appearanceFeedback).toBeNull();
    expect(s.selectedSkinId).toBe('b');
    expect(s.renameValue).toBe('Skin b');
    expect(s.isLoadingSkins).toBe(false);
  });

  it('shows a failed listing and refuses to close while an operation runs', async () => {
    let finish;
    const { s, actions, snapshots } = harness({
      invoke: () =>
        new Promise((_, reject) => {
          finish = () => reject('Impossible de creer la bibliotheque locale de skins: refusé');
        }),
    });
    const opening = actions.openAppearancePanel();
    expect(s.isLoadingSkins).toBe(true);
    actions.closeAppearancePanel();
    expect(s.isAppearanceOpen).toBe(true);
    finish();
    await opening;
    expect(s.appearanceFeedback).toEqual({ tone: 'error', message: 'Impossible de creer la bibliotheque locale de skins: refusé' });
    actions.closeAppearancePanel();
    expect(s.isAppearanceOpen).toBe(false);
    expect(snapshots.resetSkinSnapshotRenderer).toHaveBeenCalledTimes(1);
  });
});

describe('import', () => {
  it('sends the chosen file with the model and selects the newest entry', async () => {
    const reply = library([skin('old', 5), skin('new', 8, { variant: 'slim' })], 'old');
    const { s, actions, calls, app } = harness({
      state: { newSkinVariant: 'slim', skinLibrary: library([skin('old', 5)], 'old'), selectedSkinId: 'old' },
      dialog: async () => '/home/alex/skin.png',
      invoke: async () => reply,
    });
    await actions.importSkin();
    expect(app.openFileDialog).toHaveBeenCalledWith({ multiple: false, filters: [{ name: 'Skin Minecraft', extensions: ['png'] }] });
    expect(calls).toEqual([
      ['import_minecraft_skin_to_library', { payload: { skinPath: '/home/alex/skin.png', name: null, variant: 'slim' } }],
    ]);
    expect(s.selectedSkinId).toBe('new');
    expect(s.appearanceFeedback).toEqual({ tone: 'success', message: 'Skin ajouté à la bibliothèque' });
    expect(s.isImportingSkin).toBe(false);
  });

  it.each([
    ['a cancelled dialog', async () => null],
    ['several paths', async () => ['/a.png', '/b.png']],
  ])('does nothing after %s', async (_, dialog) => {
    const { s, calls, actions } = harness({ dialog });
    await actions.importSkin();
    expect(calls).toEqual([]);
    expect(s.appearanceFeedback).toBeNull();
  });

  it('shows the core text, or the fallback for a dialog failure, and keeps the library', async () => {
    const before = library([skin('a', 1)]);
    const refused = harness({
      state: { skinLibrary: before, selectedSkinId: 'a', renameValue: 'Skin a' },
      dialog: async () => '/x.png',
      invoke: async () => {
        throw 'Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.';
      },
    });
    await refused.actions.importSkin();
    expect(refused.s.appearanceFeedback).toEqual({
      tone: 'error',
      message: 'Le skin doit etre un PNG Minecraft Java valide en 64x64 ou 64x32.',
    });
    expect(refused.s.skinLibrary).toBe(before);
    expect(refused.s.selectedSkinId).toBe('a');

    const broken = harness({
      dialog: async () => {
        throw {};
      },
    });
    await broken.actions.importSkin();
    expect(broken.s.appearanceFeedback).toEqual({ tone: 'error', message: 'Impossible de sélectionner le fichier PNG' });
  });
});

describe('rename', () => {
  const lib = library([skin('a', 1)]);
  it.each([
    ['blanks', '   ', { tone: 'error', message: 'Le nom du skin ne peut pas être vide' }, 0],
    ['the same name once trimmed', '  Skin a ', null, 0],
  ])('answers %s without a command', async (_, value, feedback, count) => {
    const { s, calls, actions } = harness({ state: { skinLibrary: lib, selectedSkinId: 'a', renameValue: value } });
    await actions.renameSelectedSkin();
    expect(calls.length).toBe(count);
    expect(s.appearanceFeedback).toEqual(feedback);
  });

  it('sends the trimmed name and drops the skin snapshots', async () => {
    const renamed = library([skin('a', 1, { name: 'Zèbre' })]);
    const { s, calls, actions, snapshots } = harness({
      state: { skinLibrary: lib, selectedSkinId: 'a', renameValue: ' Zèbre ' },
      invoke: async () => renamed,
    });
    await actions.renameSelectedSkin();
    expect(calls).toEqual([['rename_minecraft_skin', { payload: { skinId: 'a', name: 'Zèbre' } }]]);
    expect(snapshots.forgetSkinSnapshots).toHaveBeenCalledWith('a');
    expect(s.renameValue).toBe('Zèbre');
    expect(s.appearanceFeedback).toEqual({ tone: 'success', message: 'Skin renommé' });
  });
});

describe('delete', () => {
  const lib = library([skin('a', 1), skin('b', 2), skin('c', 3)], 'b');
  it('asks first and does nothing unless confirmed', async () => {
    const { calls, actions, app } = harness({ state: { skinLibrary: lib, selectedSkinId: 'c' }, confirm: async () => 'Annuler' });
    await actions.deleteSelectedSkin();
    expect(app.messageDialog).toHaveBeenCalledWith('Supprimer "Skin c" de ta bibliothèque ?', {
      title: 'Supprimer le skin',
      kind: 'warning',
      okLabel: 'Supprimer',
      cancelLabel: 'Annuler',
    });
    expect(calls).toEqual([]);
    expect(deleteConfirmation('x')).toBe('Supprimer "x" de ta bibliothèque ?');
  });

  it.each([
    ['the active skin', library([skin('a', 1), skin('b', 2)], 'b'), 'b'],
    ['else the first', library([skin('a', 1), skin('b', 2)]), 'a'],
    ['else nothing', library([]), null],
  ])('selects %s afterwards', async (_, reply, expected) => {
    const { s, calls, actions, snapshots } = harness({
      state: { skinLibrary: lib, selectedSkinId: 'c', renameValue: 'Skin c' },
      invoke: async () => reply,
    });
    await actions.deleteSelectedSkin();
    expect(calls).toEqual([['delete_minecraft_skin', { payload: { skinId: 'c' } }]]);
    expect(snapshots.forgetSkinSnapshots).toHaveBeenCalledWith('c');
    expect(s.selectedSkinId).toBe(expected);
    expect(s.renameValue).toBe(expected ? `Skin ${expected}` : '');
    expect(s.appearanceFeedback).toEqual({ tone: 'success', message: 'Skin supprimé de la bibliothèque' });
  });

  it('does nothing when the dialog itself fails', async () => {
    const { s, calls, actions } = harness({
      state: { skinLibrary: lib, selectedSkinId: 'c' },
      confirm: async () => {
        throw 'no dialog';
      },
    });
    await actions.deleteSelectedSkin();
    expect(calls).toEqual([]);
    expect(s.appearanceFeedback).toBeNull();
  });
});

describe('apply', () => {
  const lib = library([skin('a', 1), skin('b', 2)]);
  it.each([
    ['nobody signed in', { account: null, skinLibrary: lib, selectedSkinId: 'a' }, 'Connecte-toi pour changer de skin'],
    ['nothing selected', { skinLibrary: lib }, "Sélectionne un fichier PNG avant d'appliquer le skin"],
  ])('refuses with %s', async (_, state, message) => {
    const { s, calls, actions } = harness({ state });
    await actions.applySelectedSkin();
    expect(calls).toEqual([]);
    expect(s.appearanceFeedback).toEqual({ tone: 'error', message });
  });

  it('updates the account, the library and the avatar after an upload', async () => {
    const after = library([skin('a', 1), skin('b', 2)], 'a');
    const { s, calls, actions, snapshots } = harness({
      state: { skinLibrary: lib, selectedSkinId: 'a', account: { username: 'Old', uuid: 'u', skinUrl: 'x', capeUrl: 'y', expiresAt: 5, isActive: false } },
      invoke: async () => ({ profile: { id: 'p-1', name: 'Alex', skinUrl: 'https://t/new', capeUrl: null }, library: after }),
    });
    await actions.applySelectedSkin();
    expect(calls).toEqual([['apply_saved_minecraft_skin', { payload: { skinId: 'a' } }]]);
    expect(s.account).toEqual({ username: 'Alex', uuid: 'p-1', skinUrl: 'https://t/new', expiresAt: 5, isActive: true });
    expect(snapshots.clearSkinSnapshotCache).toHaveBeenCalled();
    expect(s.skinLibrary).toBe(after);
    expect(s.avatarRefreshKey).toBe(1);
    expect(s.appearanceFeedback).toEqual({ tone: 'success', message: 'Skin appliqué' });
  });

  it('leaves the session, the avatar and the library unchanged after a refusal', async () => {
    const account = { username: 'Old', uuid: 'u', isActive: true };
    const { s, actions } = harness({
      state: { skinLibrary: lib, selectedSkinId: 'a', account },
      invoke: async () => {
        throw 'Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez. [{"error":"x","status":401}]';
      },
    });
    await actions.applySelectedSkin();
    expect(s.account).toBe(account);
    expect(s.skinLibrary).toBe(lib);
    expect(s.avatarRefreshKey).toBe(0);
    expect(s.appearanceFeedback.message).toMatch(/^Le token Minecraft est invalide/);
    expect(s.isApplyingSkin).toBe(false);
  });

  it('keeps everything but the profile fields of the session', () => {
    expect(accountAfterUpload({ username: 'a', uuid: 'b', expiresAt: 1, isActive: false }, { id: 'i', name: 'n', skinUrl: 's' })).toEqual({
      username: 'n',
      uuid: 'i',
      skinUrl: 's',
      expiresAt: 1,
      isActive: true,
    });
  });
});

it('forgets the library, the selection, the feedback and the snapshots at logout, not the model', () => {
  const { s, actions, snapshots } = harness({
    state: { isAppearanceOpen: true, skinLibrary: library([]), selectedSkinId: 'a', newSkinVariant: 'slim', appearanceFeedback: {} },
  });
  actions.forgetAppearance();
  expect([s.isAppearanceOpen, s.skinLibrary, s.selectedSkinId, s.appearanceFeedback, s.newSkinVariant]).toEqual([
    false,
    null,
    null,
    null,
    'slim',
  ]);
  expect(snapshots.resetSkinSnapshotRenderer).toHaveBeenCalled();
});
