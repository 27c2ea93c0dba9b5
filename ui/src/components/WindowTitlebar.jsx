import { CloseIcon, MaximizeIcon, MinimizeIcon, RestoreIcon } from './icons.jsx';

// The window's own title bar: the window has no system frame.
export default function WindowTitlebar({ isWindowMaximized, onDragStart, onMinimize, onToggleMaximize, onClose }) {
  return (
    <div className="window-titlebar">
      <div
        className="window-titlebar__drag-region"
        data-drag-region="true"
        onMouseDown={onDragStart}
        onDoubleClick={onToggleMaximize}
      >
        <span className="window-titlebar__label">Launcher Quorvane</span>
      </div>
      <div className="window-titlebar__controls">
        <button type="button" className="window-titlebar__button" aria-label="Minimiser" onClick={onMinimize}>
          <MinimizeIcon />
        </button>
        <button
          type="button"
          className="window-titlebar__button"
          aria-label={isWindowMaximized ? 'Restaurer' : 'Maximiser'}
          onClick={onToggleMaximize}
        >
          {isWindowMaximized ? <RestoreIcon /> : <MaximizeIcon />}
        </button>
        <button
          type="button"
          className="window-titlebar__button window-titlebar__button--close"
          aria-label="Fermer"
          onClick={onClose}
        >
          <CloseIcon />
        </button>
      </div>
    </div>
  );
}
