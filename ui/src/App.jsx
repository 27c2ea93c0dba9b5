import { useEffect, useState } from 'react';
import { getCurrentWindow, getVersion } from './bridge/index.js';

// The launcher's window frame: the page draws its own title bar, since the
// window has no system decorations.
export default function App() {
  const [version, setVersion] = useState(null);

  useEffect(() => {
    let active = true;
    getVersion()
      .then((value) => active && setVersion(value))
      .catch((error) => console.error('Failed to read app version', error));
    return () => {
      active = false;
    };
  }, []);

  const appWindow = getCurrentWindow();
  const report = (what) => (error) => console.error(what, error);

  return (
    <div className="app">
      <div className="window-titlebar">
        <div
          className="window-titlebar__drag-region"
          onMouseDown={(event) => {
            if (event.button === 0) appWindow.startDragging().catch(report('Failed to start window dragging'));
          }}
        >
          <span className="window-titlebar__label">Launcher Quorvane</span>
        </div>
        <div className="window-titlebar__controls">
          <button
            type="button"
            className="window-titlebar__button"
            aria-label="Minimiser"
            onClick={() => appWindow.minimize().catch(report('Failed to minimize window'))}
          >
            <svg viewBox="0 0 16 16" aria-hidden="true">
              <path d="M3 8h10" />
            </svg>
          </button>
          <button
            type="button"
            className="window-titlebar__button window-titlebar__button--close"
            aria-label="Fermer"
            onClick={() => appWindow.close().catch(report('Failed to close window'))}
          >
            <svg viewBox="0 0 16 16" aria-hidden="true">
              <path d="M4 4l8 8M12 4l-8 8" />
            </svg>
          </button>
        </div>
      </div>
      <main className="app__content">
        <p className="app__version" data-testid="app-version">
          {version ? `Quorvane Launcher v${version}` : 'Quorvane Launcher'}
        </p>
      </main>
    </div>
  );
}
