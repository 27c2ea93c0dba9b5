import { describe, expect, it } from 'vitest';
import {
  buildLaunchPreparationRequest,
  evaluateLauncherState,
  prepareLaunchEnvironment,
  requireForgeVersion,
} from './evaluation.js';
import { createFakeApp } from './testing/fakeApp.js';

const SESSION = { username: 'Alexandrine', uuid: '7d3f2a1c', isActive: true };
const SETTINGS = { maxMemoryMb: 6144, showLaunchConsole: true, discordRichPresenceEnabled: true, launcherWindowBehavior: 'minimize' };

const trace = (fake) => fake.flows.map((f) => [f.status, f.message]);

describe('buildLaunchPreparationRequest', () => {
  it('has exactly the fourteen keys in order, and never an access token', () => {
    const request = buildLaunchPreparationRequest({ ...SESSION, accessToken: 'secret' }, SETTINGS);
    expect(JSON.stringify(request)).toBe(
      '{"authPlayerName":"Alexandrine","authUuid":"7d3f2a1c","userType":"msa","clientId":"launcher","xuid":"",' +
        '"launcherName":"Quorvane","launcherVersion":"1.0.0","userProperties":"{}","resolutionWidth":854,' +
        '"resolutionHeight":480,"maxMemoryMb":6144,"showLaunchConsole":true,"features":{},"extraPlaceholders":{}}',
    );
  });
});

describe('requireForgeVersion', () => {
  it.each([
    [{ forgeVersion: ' 47.4.0 ' }, '47.4.0'],
    [{ forgeVersion: '   ' }, null],
    [{ forgeVersion: null }, null],
    [{}, null],
  ])('%j → %s', (config, expected) => {
    if (expected) expect(requireForgeVersion(config)).toBe(expected);
    else {
      expect(() => requireForgeVersion(config)).toThrow(
        "La configuration de l'instance principale ne contient pas de version Forge exploitable.",
      );
    }
  });
});

describe('evaluateLauncherState', () => {
  it('without a runtime skips the readiness check but still checks the modpack', async () => {
    const fake = createFakeApp({ core: { modpack: 'missing' } });
    await evaluateLauncherState(fake.app, SESSION, SETTINGS);
    expect(fake.statuses()).toEqual(['checking_java', 'checking_modpack', 'authenticated']);
    expect(fake.commandsSent()).not.toContain('validate_main_instance_launch_readiness');
    expect(fake.state.launcherFlow.message).toBe(
      "Connexion réussie ! Java, Minecraft et Forge seront préparés avant d'installer le modpack",
    );
    expect(fake.state.javaRuntimeState.installed).toBe(false);
    expect(fake.state.mainInstanceConfig.id).toBe('main');
  });

  it('with everything installed settles on the modpack status, the running answer carried along', async () => {
    const fake = createFakeApp({
      core: { runtimeInstalled: true, vanillaInstalled: true, forgeInstalled: true, modpack: 'outdated', running: true },
    });
    await evaluateLauncherState(fake.app, SESSION, SETTINGS);
    expect(trace(fake)).toEqual([
      ['checking_java', 'Vérification de Java...'],
      ['checking_minecraft', 'Vérification de Minecraft et Forge...'],
      ['checking_modpack', 'Vérification du modpack...'],
      ['modpack_outdated', 'Le modpack Quorvane 2.4.0 doit être mis à jour (1 mod à retélécharger, 2 mods à retirer)'],
    ]);
    expect(fake.state.launcherFlow.isRunning).toBe(true);
    expect(fake.state.environmentReady).toBe(true);
    const validation = fake.calls.find((c) => c.cmd === 'validate_main_instance_launch_readiness');
    expect(validation.args).toEqual({ request: buildLaunchPreparationRequest(SESSION, SETTINGS) });
  });

  it('a refused readiness check only means not ready', async () => {
    const fake = createFakeApp({ core: { runtimeInstalled: true, modpack: 'ready' } });
    await evaluateLauncherState(fake.app, SESSION, SETTINGS);
    expect(fake.state.launcherFlow.status).toBe('authenticated');
    expect(fake.state.environmentReady).toBe(false);
    expect(fake.state.launcherFlow.error).toBeNull();
  });

  it('a failed running query counts as not running; a failed modpack check settles with its text', async () => {
    const fake = createFakeApp({
      core: {
        runtimeInstalled: true,
        vanillaInstalled: true,
        forgeInstalled: true,
        failures: {
          is_main_instance_running: { code: 'storageError', message: 'verrou' },
          check_main_instance_modpack_state: { code: 'modpackManifestUnavailable', message: 'Manifest indisponible.', details: 'HTTP 503' },
        },
      },
    });
    await evaluateLauncherState(fake.app, SESSION, SETTINGS);
    expect(fake.state.launcherFlow).toMatchObject({
      status: 'error',
      message: "Impossible de vérifier le modpack pour l'instant",
      error: 'Manifest indisponible. HTTP 503',
      isRunning: false,
    });
    expect(fake.state.modpackState).toBeNull();
    expect(fake.state.modpackError).toBe('Manifest indisponible. HTTP 503');
  });

  it('fails without settling when the configuration cannot be read', async () => {
    const fake = createFakeApp({
      core: { failures: { get_main_instance_config: { code: 'fileReadFailed', message: 'Lecture impossible' } } },
    });
    await expect(evaluateLauncherState(fake.app, SESSION, SETTINGS)).rejects.toThrow(
      "Impossible de lire la configuration de l'instance principale.",
    );
    expect(fake.statuses()).toEqual(['checking_java']);
  });
});

describe('prepareLaunchEnvironment', () => {
  it('on a fresh machine installs Java, Minecraft and Forge in order and checks again', async () => {
    const fake = createFakeApp({ core: { forgeVersion: ' 47.4.0 ' } });
    await prepareLaunchEnvironment(fake.app, SESSION, SETTINGS);
    expect(trace(fake)).toEqual([
      ['checking_java', 'Vérification de Java...'],
      ['installing_java', 'Installation de Java...'],
      ['checking_minecraft', 'Vérification de Minecraft...'],
      ['installing_minecraft', 'Préparation de Minecraft 1.20.1...'],
      ['installing_minecraft', 'Installation de Forge 47.4.0...'],
      ['checking_minecraft', 'Dernière vérification avant le lancement...'],
    ]);
    expect(fake.commandsSent()).toEqual([
      'get_launcher_java_runtime_state',
      'install_launcher_java_runtime',
      'get_launcher_java_runtime_state',
      'validate_main_instance_launch_readiness',
      'get_main_instance_config',
      'install_main_instance_vanilla_dependencies',
      'install_main_instance_forge',
      'get_main_instance_config',
      'validate_main_instance_launch_readiness',
    ]);
    expect(fake.calls.find((c) => c.cmd === 'install_main_instance_forge').args).toEqual({ forgeVersion: '47.4.0' });
    expect(fake.state.environmentReady).toBe(true);
    expect(fake.state.mainInstanceConfig.forgeInstallation.versionId).toBe('1.20.1-forge-47.4.0');
  });

  it('stops after Java when the readiness check then passes', async () => {
    const fake = createFakeApp({ core: { vanillaInstalled: true, forgeInstalled: true } });
    await prepareLaunchEnvironment(fake.app, SESSION, SETTINGS);
    expect(fake.statuses()).toEqual(['checking_java', 'installing_java', 'checking_minecraft']);
    expect(fake.state.environmentReady).toBe(true);
  });

  it('fails with the state details when Java is still unusable after its install', async () => {
    const fake = createFakeApp({ core: {} });
    fake.app.invoke = ((invoke) => (cmd, args) =>
      cmd === 'install_launcher_java_runtime' ? Promise.resolve({}) : invoke(cmd, args))(fake.app.invoke);
    await expect(prepareLaunchEnvironment(fake.app, SESSION, SETTINGS)).rejects.toThrow('Aucun runtime Java local valide.');
  });

  it('refuses a blank Forge version before installing anything of Minecraft', async () => {
    const fake = createFakeApp({ core: { runtimeInstalled: true, forgeVersion: '  ' } });
    await expect(prepareLaunchEnvironment(fake.app, SESSION, SETTINGS)).rejects.toThrow(
      "La configuration de l'instance principale ne contient pas de version Forge exploitable.",
    );
    expect(fake.commandsSent()).not.toContain('install_main_instance_vanilla_dependencies');
  });

  it('stops at the first failing command with its error value', async () => {
    const error = { code: 'downloadFailed', message: 'Telechargement impossible.', details: 'HTTP 502' };
    const fake = createFakeApp({ core: { runtimeInstalled: true, failures: { install_main_instance_vanilla_dependencies: error } } });
    await expect(prepareLaunchEnvironment(fake.app, SESSION, SETTINGS)).rejects.toBe(error);
    expect(fake.commandsSent()).not.toContain('install_main_instance_forge');
    expect(fake.state.environmentReady).toBe(false);
  });

  it('says what still stops the launch at the last check', async () => {
    const fake = createFakeApp({ core: { runtimeInstalled: true } });
    // Forge "installs" but the instance still lacks it afterwards.
    fake.app.invoke = ((invoke) => (cmd, args) =>
      cmd === 'install_main_instance_forge' ? Promise.resolve({}) : invoke(cmd, args))(fake.app.invoke);
    await expect(prepareLaunchEnvironment(fake.app, SESSION, SETTINGS)).rejects.toThrow(
      "La préparation du launcher n'est pas complète. Forge n'est pas installe pour l'instance principale. (forgeNotInstalled)",
    );
    expect(fake.state.environmentReady).toBe(false);
  });
});
