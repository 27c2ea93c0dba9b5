// The window around the page: the layout profile and the window size it
// fixes, the maximised state, and the title bar's buttons.
import { useCallback, useEffect, useRef, useState } from 'react';
import { detectLayoutProfile, fixWindowSize, windowSizeForProfile } from './layout.js';

export function useWindowFrame(appWindow) {
  const [layoutProfile, setLayoutProfile] = useState(() => detectLayoutProfile());
  const lastAppliedProfile = useRef(null);
  const [isWindowMaximized, setIsWindowMaximized] = useState(false);
  const unmounted = useRef(false);
  useEffect(() => {
    unmounted.current = false;
    return () => {
      unmounted.current = true;
    };
  }, []);

  useEffect(() => {
    let active = true;
    const applyLayoutProfile = async () => {
      const profile = detectLayoutProfile();
      if (profile === lastAppliedProfile.current) return;
      lastAppliedProfile.current = profile;
      setLayoutProfile(profile);
      try {
        await fixWindowSize(appWindow, windowSizeForProfile(profile));
        if (!active) return;
        const maximized = await appWindow.isMaximized();
        if (active) setIsWindowMaximized(maximized);
      } catch (error) {
        console.error('Failed to apply launcher layout profile', error);
      }
    };
    applyLayoutProfile();
    window.addEventListener('resize', applyLayoutProfile);
    return () => {
      active = false;
      window.removeEventListener('resize', applyLayoutProfile);
    };
  }, [appWindow]);

  const minimizeWindow = useCallback(
    () => appWindow.minimize().catch((error) => console.error('Failed to minimize window', error)),
    [appWindow],
  );
  const startWindowDrag = (event) => {
    if (event.button !== 0) return;
    appWindow.startDragging().catch((error) => console.error('Failed to start window dragging', error));
  };
  const toggleMaximizeWindow = async () => {
    try {
      await appWindow.toggleMaximize();
      const maximized = await appWindow.isMaximized();
      if (!unmounted.current) setIsWindowMaximized(maximized);
    } catch (error) {
      console.error('Failed to toggle maximize window', error);
    }
  };
  const closeWindow = () => appWindow.close().catch((error) => console.error('Failed to close window', error));

  return {
    appWindow,
    layoutProfile,
    isWindowMaximized,
    setIsWindowMaximized,
    minimizeWindow,
    startWindowDrag,
    toggleMaximizeWindow,
    closeWindow,
  };
}

// Follows the maximised state as the window is resized. Its own hook so that
// LauncherApp starts it after the version read and the update check: the
// start-up's first requests leave in that order.
export function useMaximizedTracking({ appWindow, setIsWindowMaximized }) {
  useEffect(() => {
    let active = true;
    let unlisten = null;
    const readMaximized = () =>
      appWindow
        .isMaximized()
        .then((maximized) => active && setIsWindowMaximized(maximized))
        .catch((error) => console.error('Failed to read window maximized state', error));
    (async () => {
      try {
        const maximized = await appWindow.isMaximized();
        if (active) setIsWindowMaximized(maximized);
        const stop = await appWindow.onResized(readMaximized);
        if (active) unlisten = stop;
        else stop().catch(() => {});
      } catch (error) {
        console.error('Failed to initialize custom window chrome', error);
      }
    })();
    return () => {
      active = false;
      if (unlisten) unlisten().catch(() => {});
    };
  }, [appWindow, setIsWindowMaximized]);
}
