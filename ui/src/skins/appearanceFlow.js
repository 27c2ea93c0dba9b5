// What the appearance panel does: which commands it sends in which order,
// which skin it selects after each, and the feedback it shows. Plain
// functions over the panel's state (`app`), so they run without React:
//   app.latest()   the current account, library, selection, rename field,
//                  model for the next import and busy flags
//   app.set.*      the state setters; app.invoke, app.openFileDialog,
//                  app.messageDialog; app.snapshots the snapshot renderer.
import { describeError } from '../state/errors.js';

export const BUSY_FLAGS = ['isLoadingSkins', 'isImportingSkin', 'isApplyingSkin', 'isDeletingSkin', 'isRenamingSkin'];

export const SKIN_FILE_FILTER = Object.freeze({ name: 'Skin Minecraft', extensions: ['png'] });

const success = (message) => ({ tone: 'success', message });
const failure = (error, fallback) => ({ tone: 'error', message: describeError(error, fallback) });

export function findSkin(library, id) {
  if (!library || id == null) return null;
  return library.skins.find((skin) => skin.id === id) ?? null;
}

// The preferred entry, else the active one, else the first, else none.
export function pickSkinSelection(library, preferredId) {
  if (!library) return null;
  return findSkin(library, preferredId) ?? findSkin(library, library.activeSkinId) ?? library.skins[0] ?? null;
}

// The greatest `addedAt`; the first of equals in the library's order.
export function newestSkin(library) {
  let newest = null;
  for (const skin of library?.skins ?? []) if (!newest || skin.addedAt > newest.addedAt) newest = skin;
  return newest;
}

export function isAppearanceBusy(state) {
  return BUSY_FLAGS.some((flag) => Boolean(state[flag]));
}

// The session after an upload: the profile's names and textures (absent when
// the profile has none), still active; everything else kept.
export function accountAfterUpload(account, profile) {
  const next = { ...account, username: profile.name, uuid: profile.id, isActive: true };
  for (const key of ['skinUrl', 'capeUrl']) {
    if (profile[key] == null) delete next[key];
    else next[key] = profile[key];
  }
  return next;
}

export function deleteConfirmation(name) {
  return `Supprimer "${name}" de ta bibliothèque ?`;
}

export function createAppearanceActions(app) {
  // Set at once, before the flags reach a render, so that a second click in
  // the same frame cannot start a second operation.
  let running = 0;
  const busy = () => running > 0 || isAppearanceBusy(app.latest());

  async function withFlag(flag, work) {
    running += 1;
    app.set[flag](true);
    try {
      return await work();
    } finally {
      running -= 1;
      app.set[flag](false);
    }
  }

  function selectSkin(skin) {
    app.set.selectedSkinId(skin ? skin.id : null);
    app.set.renameValue(skin ? skin.name : '');
  }

  function selectedSkin() {
    const { skinLibrary, selectedSkinId } = app.latest();
    return findSkin(skinLibrary, selectedSkinId);
  }

  function loadSkinLibrary(preferredId) {
    return withFlag('isLoadingSkins', async () => {
      try {
        const library = await app.invoke('list_minecraft_skins');
        app.set.skinLibrary(library);
        selectSkin(pickSkinSelection(library, preferredId));
        return library;
      } catch (error) {
        app.set.appearanceFeedback(failure(error, 'Impossible de charger tes skins'));
        return null;
      }
    });
  }

  function openAppearancePanel() {
    if (!app.latest().account) {
      app.set.discreteAccountFeedback({ tone: 'error', message: "Connecte-toi pour changer l'apparence" });
      return Promise.resolve(null);
    }
    app.set.discreteAccountFeedback(null);
    app.set.appearanceFeedback(null);
    app.set.isAppearanceOpen(true);
    return loadSkinLibrary(app.latest().selectedSkinId);
  }

  function closeAppearancePanel() {
    if (busy()) return;
    app.set.isAppearanceOpen(false);
    app.snapshots.resetSkinSnapshotRenderer();
  }

  async function importSkin() {
    if (busy()) return;
    let path;
    try {
      const answer = await app.openFileDialog({ multiple: false, filters: [SKIN_FILE_FILTER] });
      path = Array.isArray(answer) ? (answer.length === 1 ? answer[0] : null) : answer;
    } catch (error) {
      app.set.appearanceFeedback(failure(error, 'Impossible de sélectionner le fichier PNG'));
      return;
    }
    if (typeof path !== 'string' || path === '' || busy()) return;
    await withFlag('isImportingSkin', async () => {
      app.set.appearanceFeedback(null);
      try {
        const library = await app.invoke('import_minecraft_skin_to_library', {
          payload: { skinPath: path, name: null, variant: app.latest().newSkinVariant },
        });
        app.set.skinLibrary(library);
        selectSkin(newestSkin(library));
        app.set.appearanceFeedback(success('Skin ajouté à la bibliothèque'));
      } catch (error) {
        app.set.appearanceFeedback(failure(error, 'Impossible de sélectionner le fichier PNG'));
      }
    });
  }

  async function renameSelectedSkin() {
    const skin = selectedSkin();
    if (!skin || busy()) return;
    const name = app.latest().renameValue.trim();
    if (name === '') {
      app.set.appearanceFeedback({ tone: 'error', message: 'Le nom du skin ne peut pas être vide' });
      return;
    }
    if (name === skin.name) return;
    await withFlag('isRenamingSkin', async () => {
      app.set.appearanceFeedback(null);
      try {
        const library = await app.invoke('rename_minecraft_skin', { payload: { skinId: skin.id, name } });
        app.snapshots.forgetSkinSnapshots(skin.id);
        app.set.skinLibrary(library);
        selectSkin(findSkin(library, skin.id));
        app.set.appearanceFeedback(success('Skin renommé'));
      } catch (error) {
        app.set.appearanceFeedback(failure(error, 'Impossible de renommer le skin sélectionné'));
      }
    });
  }

  async function deleteSelectedSkin() {
    const skin = selectedSkin();
    if (!skin || busy()) return;
    const { id, name } = skin;
    let answer;
    try {
      answer = await app.messageDialog(deleteConfirmation(name), {
        title: 'Supprimer le skin',
        kind: 'warning',
        okLabel: 'Supprimer',
        cancelLabel: 'Annuler',
      });
    } catch {
      return;
    }
    if (answer !== 'Supprimer' || busy()) return;
    await withFlag('isDeletingSkin', async () => {
      app.set.appearanceFeedback(null);
      try {
        const library = await app.invoke('delete_minecraft_skin', { payload: { skinId: id } });
        app.snapshots.forgetSkinSnapshots(id);
        app.set.skinLibrary(library);
        selectSkin(pickSkinSelection(library, null));
        app.set.appearanceFeedback(success('Skin supprimé de la bibliothèque'));
      } catch (error) {
        app.set.appearanceFeedback(failure(error, 'Impossible de supprimer le skin sélectionné'));
      }
    });
  }

  async function applySelectedSkin() {
    if (busy()) return;
    if (!app.latest().account) {
      app.set.appearanceFeedback({ tone: 'error', message: 'Connecte-toi pour changer de skin' });
      return;
    }
    const skin = selectedSkin();
    if (!skin) {
      app.set.appearanceFeedback({ tone: 'error', message: "Sélectionne un fichier PNG avant d'appliquer le skin" });
      return;
    }
    const { id } = skin;
    await withFlag('isApplyingSkin', async () => {
      app.set.appearanceFeedback(null);
      try {
        const result = await app.invoke('apply_saved_minecraft_skin', { payload: { skinId: id } });
        app.set.account((current) => (current ? accountAfterUpload(current, result.profile) : current));
        app.snapshots.clearSkinSnapshotCache();
        app.set.skinLibrary(result.library);
        selectSkin(findSkin(result.library, id));
        app.set.avatarRefreshKey((key) => key + 1);
        app.set.appearanceFeedback(success('Skin appliqué'));
      } catch (error) {
        app.set.appearanceFeedback(failure(error, "Impossible d'appliquer le skin Minecraft"));
      }
    });
  }

  // At logout: the panel closes and forgets the library, the selection, its
  // feedback and every snapshot; the model for the next import stays.
  function forgetAppearance() {
    app.set.isAppearanceOpen(false);
    app.set.skinLibrary(null);
    app.set.selectedSkinId(null);
    app.set.appearanceFeedback(null);
    app.snapshots.resetSkinSnapshotRenderer();
  }

  return {
    selectSkin,
    loadSkinLibrary,
    openAppearancePanel,
    closeAppearancePanel,
    importSkin,
    renameSelectedSkin,
    deleteSelectedSkin,
    applySelectedSkin,
    forgetAppearance,
  };
}
