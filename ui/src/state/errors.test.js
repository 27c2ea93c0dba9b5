import { describe, expect, it } from 'vitest';
import { createLauncherCommands } from '../operations/commands.js';
import { describeError, joinErrorFields, plainErrorText } from './errors.js';

describe('describeError', () => {
  it.each([
    ['a text as it is', 'Connexion Microsoft annulée.', 'Connexion Microsoft annulée.'],
    ['an exception by its message', new Error('boom'), 'boom'],
    ['message and details', { code: 'c', message: 'Téléchargement impossible.', details: 'HTTP 503' }, 'Téléchargement impossible. HTTP 503'],
    ['message and code', { code: 'javaRuntimeMissing', message: 'Java manque.' }, 'Java manque. (javaRuntimeMissing)'],
    ['message alone', { message: 'Seul.' }, 'Seul.'],
    ['details and code without message', { code: 'c', details: 'Détail.' }, 'Détail.'],
    ['a code alone', { code: 'networkError' }, 'Erreur WebKitGTK: networkError'],
    ['fields that are not texts count as absent', { message: 42, code: null, details: {} }, 'repli'],
    ['an empty object', {}, 'repli'],
    ['a number', 7, 'repli'],
    ['nothing', undefined, 'repli'],
  ])('%s', (_, error, expected) => {
    expect(describeError(error, 'repli')).toBe(expected);
  });
});

describe('plainErrorText and joinErrorFields', () => {
  it('never shows an error object through plainErrorText', () => {
    const storage = { code: 'appDataMissing', message: 'APPDATA introuvable', path: '/x' };
    expect(plainErrorText(storage, 'fixe')).toBe('fixe');
    expect(plainErrorText('texte', 'fixe')).toBe('texte');
    expect(plainErrorText(new Error('e'), 'fixe')).toBe('e');
  });

  it('joins the non-empty text fields in the order message, details, code', () => {
    expect(joinErrorFields({ code: 'C', details: 'D', message: 'M' })).toBe('M D C');
    expect(joinErrorFields({ message: '', code: 'C', details: 3 })).toBe('C');
    expect(joinErrorFields(null)).toBe('');
    expect(joinErrorFields('t')).toBe('t');
  });
});

describe('command wrappers', () => {
  it('fail with the helper text of each command and pass the arguments', async () => {
    const sent = [];
    const invoke = (cmd, args) => {
      sent.push([cmd, args]);
      if (cmd === 'import_main_instance_user_mods') return Promise.resolve({ importedCount: 2 });
      const storage = cmd === 'initialize_launcher_storage' || cmd === 'get_main_instance_config';
      return Promise.reject(
        storage ? { code: 'x', message: 'brut' } : cmd === 'ensure_main_instance' ? 'texte du cœur' : { code: 'modpackUnavailable' },
      );
    };
    const commands = createLauncherCommands(invoke);
    const failure = (promise) => promise.then(() => null, (error) => [error instanceof Error, error.message]);
    expect(await failure(commands.loadLauncherStorage())).toEqual([
      true,
      "Impossible d'initialiser le stockage local du launcher.",
    ]);
    expect(await failure(commands.ensureMainInstance())).toEqual([true, 'texte du cœur']);
    expect(await failure(commands.loadMainInstanceConfig())).toEqual([
      true,
      "Impossible de lire la configuration de l'instance principale.",
    ]);
    expect(await failure(commands.loadModpackState())).toEqual([true, 'Erreur WebKitGTK: modpackUnavailable']);
    expect(await commands.importUserMods(['/a.jar'])).toEqual({ importedCount: 2 });
    expect(await failure(commands.importResourcePack('/p.zip'))).toEqual([true, 'Erreur WebKitGTK: modpackUnavailable']);
    expect(sent.slice(-2)).toEqual([
      ['import_main_instance_user_mods', { sourcePaths: ['/a.jar'] }],
      ['add_custom_resource_pack', { sourcePath: '/p.zip' }],
    ]);
  });
});
