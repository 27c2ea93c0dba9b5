// The settings drawer and the stored settings it edits: the drawer's entry and
// exit, the memory slider and the two switches, and the launcher's version.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getVersion } from '../bridge/index.js';
import { useEscapeToClose } from '../components/useEscapeToClose.js';
import { clampMemoryMb, computeMemoryBounds, loadLauncherSettings, saveLauncherSettings } from './launcherSettings.js';

const SETTINGS_UNMOUNT_DELAY_MS = 260;

export function useSettingsDrawer({ invoke }) {
  const [settings, setSettings] = useState(() => loadLauncherSettings());
  // The settings as last saved, for flows and handlers that run before the
  // next render.
  const settingsNow = useRef(settings);
  const [isOpen, setIsOpen] = useState(false);
  const [isMounted, setIsMounted] = useState(false);
  const [isClosing, setIsClosing] = useState(false);
  const [appVersion, setAppVersion] = useState(null);
  const mountedNow = useRef(false);
  mountedNow.current = isMounted;
  const pendingOpen = useRef(null);

  const updateSettings = useCallback((record) => {
    const saved = saveLauncherSettings(record);
    settingsNow.current = saved;
    setSettings(saved);
    return saved;
  }, []);

  useEffect(() => {
    let active = true;
    getVersion()
      .then((version) => active && setAppVersion(version))
      .catch((error) => console.error('Failed to read app version', error));
    return () => {
      active = false;
    };
  }, []);

  // Mounted in its closed look first, opened on the next frame so that the
  // entry transition runs.
  const open = () => {
    setIsMounted(true);
    setIsClosing(false);
    cancelAnimationFrame(pendingOpen.current);
    pendingOpen.current = requestAnimationFrame(() => setIsOpen(true));
  };
  const close = useCallback(() => {
    cancelAnimationFrame(pendingOpen.current);
    setIsOpen(false);
    if (mountedNow.current) setIsClosing(true);
  }, []);

  // The drawer leaves 260 ms after it closes, once its exit transition has run;
  // a drawer just mounted and waiting for its first frame is not closing.
  useEffect(() => {
    if (!isClosing) return undefined;
    const timer = setTimeout(() => {
      setIsClosing(false);
      setIsMounted(false);
    }, SETTINGS_UNMOUNT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isClosing]);

  useEscapeToClose(isOpen, close);

  const memoryBounds = computeMemoryBounds();
  const changeMemory = (event) => {
    updateSettings({
      ...settingsNow.current,
      maxMemoryMb: clampMemoryMb(Number(event.target.value), memoryBounds.maxMb),
    });
  };
  const toggleLaunchConsole = () => {
    const current = settingsNow.current;
    updateSettings({ ...current, showLaunchConsole: !current.showLaunchConsole });
  };
  // The core answers a presence change only after the configuration files'
  // wait, one change after the other, so the player may toggle again or move
  // the slider meanwhile. A refusal puts back the core's value (the one the
  // switch showed while nothing was on its way, or the last one the core
  // confirmed) and nothing else; so does the last answer, so that the switch
  // never shows what the core does not hold once every change has answered.
  const presence = useRef({ pending: 0, confirmed: null });
  const showConfirmedPresence = () => {
    const current = settingsNow.current;
    if (current.discordRichPresenceEnabled === presence.current.confirmed) return;
    updateSettings({ ...current, discordRichPresenceEnabled: presence.current.confirmed });
  };
  const toggleDiscordPresence = () => {
    const current = settingsNow.current;
    const enabled = !current.discordRichPresenceEnabled;
    const sent = presence.current;
    if (sent.pending === 0) sent.confirmed = current.discordRichPresenceEnabled;
    sent.pending += 1;
    updateSettings({ ...current, discordRichPresenceEnabled: enabled });
    invoke('set_discord_presence_enabled', { enabled }).then(
      () => {
        sent.pending -= 1;
        sent.confirmed = enabled;
        if (sent.pending === 0) showConfirmedPresence();
      },
      (error) => {
        sent.pending -= 1;
        console.error('Failed to persist Discord Rich Presence setting', error);
        showConfirmedPresence();
      },
    );
  };
  const sliderProgress =
    ((settings.maxMemoryMb - memoryBounds.minMb) / Math.max(memoryBounds.maxMb - memoryBounds.minMb, 1)) * 100;

  return {
    settings,
    settingsNow: () => settingsNow.current,
    updateSettings,
    isOpen,
    isMounted,
    toggle: isOpen ? close : open,
    panelProps: {
      appVersionLabel: appVersion ? `Quorvane Launcher v${appVersion}` : 'Quorvane Launcher',
      isOpen,
      memoryBounds,
      settings,
      sliderStyle: { '--memory-slider-progress': `${sliderProgress}%` },
      onClose: close,
      onMemoryChange: changeMemory,
      onToggleDiscordPresence: toggleDiscordPresence,
      onToggleLaunchConsole: toggleLaunchConsole,
    },
  };
}
