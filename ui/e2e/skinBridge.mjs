// The skin side of the scripted bridge: a skin library kept in the page that
// answers the five skin commands and the file and message dialogs, and file
// addresses that point at the test's loopback file server instead of the
// asset protocol. Any command can be held (window.__skins.hold[cmd] = true)
// until the test lets it answer (window.__skins.release(cmd)), or refused
// with a text (window.__skins.refuse[cmd] = text).

import { mockBridgeScript } from './mockBridge.mjs';

// The folder the page believes holds the skins.
export const SKINS_DIR = '/home/joueur/.local/share/Launcher Quorvane/skins';

// Runs in the page, after the scripted bridge is installed.
function installSkinLibrary({ fileOrigin, skinsDir, skins, activeSkinId, profile }) {
  const state = { skinsDir, activeSkinId, skins, clock: 1_700_000_000_000 };
  const copy = () => JSON.parse(JSON.stringify({ skinsDir: state.skinsDir, activeSkinId: state.activeSkinId, skins: state.skins }));
  const gone = 'Ce skin n\'existe plus dans la bibliotheque locale.';
  const find = (id) => {
    const skin = state.skins.find((s) => s.id === id);
    if (!skin) throw gone;
    return skin;
  };
  const handlers = {
    list_minecraft_skins: () => copy(),
    import_minecraft_skin_to_library: ({ payload }) => {
      const file = payload.skinPath.split('/').pop();
      state.clock += 1000;
      const id = `skin-${state.clock}-1-0`;
      state.skins.unshift({
        id,
        name: file.replace(/\.[^.]*$/, ''),
        filePath: `${state.skinsDir}/${file}`,
        variant: payload.variant,
        addedAt: state.clock,
      });
      return copy();
    },
    rename_minecraft_skin: ({ payload }) => {
      find(payload.skinId).name = payload.name;
      return copy();
    },
    delete_minecraft_skin: ({ payload }) => {
      find(payload.skinId);
      state.skins = state.skins.filter((s) => s.id !== payload.skinId);
      if (state.activeSkinId === payload.skinId) state.activeSkinId = null;
      return copy();
    },
    apply_saved_minecraft_skin: ({ payload }) => {
      const skin = find(payload.skinId);
      state.activeSkinId = skin.id;
      return { profile: { ...profile, skinUrl: `${fileOrigin}/file/${encodeURIComponent(skin.filePath)}` }, library: copy() };
    },
    'plugin:dialog|open': () => window.__skins.nextFile ?? null,
    'plugin:dialog|message': () => window.__skins.answer ?? 'Supprimer',
  };

  const held = {};
  window.__skins = {
    state,
    hold: {},
    refuse: {},
    // Lets the held calls answer; the next calls answer at once.
    release(cmd) {
      delete window.__skins.hold[cmd];
      const waiting = held[cmd] ?? [];
      delete held[cmd];
      for (const resume of waiting) resume();
      return waiting.length;
    },
    heldCount: (cmd) => (held[cmd] ?? []).length,
  };

  const answer = (cmd, args) => {
    if (window.__skins.refuse[cmd] !== undefined) throw window.__skins.refuse[cmd];
    return handlers[cmd](args);
  };
  const base = window.__QUORVANE__;
  window.__QUORVANE__ = Object.freeze({
    ...base,
    invoke(cmd, args = {}) {
      if (!handlers[cmd]) return base.invoke(cmd, args);
      const sent = JSON.parse(JSON.stringify(args ?? {}));
      window.__mock.calls.push({ cmd, args: sent });
      if (!window.__skins.hold[cmd]) {
        try {
          return Promise.resolve(answer(cmd, sent));
        } catch (error) {
          return Promise.reject(error);
        }
      }
      return new Promise((resolve, reject) => {
        (held[cmd] ??= []).push(() => {
          try {
            resolve(answer(cmd, sent));
          } catch (error) {
            reject(error);
          }
        });
      });
    },
    convertFileSrc: (path) => `${fileOrigin}/file/${encodeURIComponent(path)}`,
  });
}

export function skinBridgeScript({ config = {}, ...library }) {
  return `${mockBridgeScript(config)}\n(${installSkinLibrary.toString()})(${JSON.stringify(library)});`;
}
