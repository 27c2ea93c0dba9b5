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
  const toggleDiscordPresence = () => {
    const previous = settingsNow.current;
    const next = updateSettings({ ...previous, discordRichPresenceEnabled: !previous.discordRichPresenceEnabled });
    invoke('set_discord_presence_enabled', { enabled: next.discordRichPresenceEnabled }).catch((error) => {
      console.error('Failed to persist Discord Rich Presence setting', error);
      updateSettings(previous);
    });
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
