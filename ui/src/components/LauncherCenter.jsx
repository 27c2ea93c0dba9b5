import { MicrosoftIcon } from './icons.jsx';

function mainButtonClass(launcherFlow, buttonProgress, showStaticBusyButton) {
  const classes = ['main-play-btn'];
  if (launcherFlow.isRunning) classes.push('btn-stop');
  if (buttonProgress.active) classes.push('main-play-btn--progress');
  if (buttonProgress.mode === 'staged') classes.push('main-play-btn--staged');
  if (showStaticBusyButton) classes.push('main-play-btn--busy');
  return classes.join(' ');
}

function StatusLine({ launcherFlow, showPreAuthScreen }) {
  let content = null;
  if (launcherFlow.error) {
    content = <span className="status-error">{launcherFlow.error}</span>;
  } else if (launcherFlow.message && !showPreAuthScreen) {
    content = <span className={`status-${launcherFlow.tone ?? 'loading'}`}>{launcherFlow.message}</span>;
  }
  return <div className="launcher__status">{content}</div>;
}

function LauncherContentMenu({ isOpen, onToggle, onAddUserMods, onAddResourcePack, onOpenGameFolder }) {
  return (
    <div className="launcher-content-menu">
      <button type="button" className="launcher-secondary-btn" aria-expanded={isOpen} onClick={onToggle}>
        Ajouter du contenu
      </button>
      {isOpen && (
        <div className="launcher-content-menu__panel">
          <button type="button" className="launcher-content-menu__item" onClick={onAddUserMods}>
            Ajouter un mod
          </button>
          <button type="button" className="launcher-content-menu__item" onClick={onAddResourcePack}>
            Ajouter un resource pack
          </button>
          <button type="button" className="launcher-content-menu__item" onClick={onOpenGameFolder}>
            Ouvrir le dossier du jeu
          </button>
        </div>
      )}
    </div>
  );
}

export default function LauncherCenter({
  canShowReadyActions,
  isBusy,
  isContentMenuOpen,
  launcherFlow,
  preAuthMessage,
  primaryActionLabel,
  showMicrosoftIcon,
  showPreAuthScreen,
  showStaticBusyButton,
  userModsFeedback,
  buttonProgress,
  buttonProgressStyle,
  onPrimaryAction,
  onToggleContentMenu,
  onAddUserMods,
  onAddResourcePack,
  onOpenGameFolder,
  onResetMainInstance,
}) {
  return (
    <section className="launcher__center">
      <h1 className="launcher__title">Quorvane</h1>
      <p className="launcher__subtitle">Survie moddée, optimisée et synchronisée automatiquement</p>
      <div className={`launcher__play-area${showPreAuthScreen ? ' launcher__play-area--preauth' : ''}`}>
        <button
          type="button"
          className={mainButtonClass(launcherFlow, buttonProgress, showStaticBusyButton)}
          disabled={isBusy}
          style={buttonProgress.active ? buttonProgressStyle : undefined}
          onClick={onPrimaryAction}
        >
          {buttonProgress.active && (
            <span className="main-play-btn__progress-track" aria-hidden="true">
              <span className="main-play-btn__progress-fill" />
              <span className="main-play-btn__progress-glow" />
            </span>
          )}
          <span className="main-play-btn__content">
            {showMicrosoftIcon && <MicrosoftIcon />}
            <span className="main-play-btn__label">{primaryActionLabel}</span>
          </span>
        </button>
        {canShowReadyActions && (
          <div className="launcher__secondary-actions">
            <div className="launcher__secondary-buttons">
              <LauncherContentMenu
                isOpen={isContentMenuOpen}
                onToggle={onToggleContentMenu}
                onAddUserMods={onAddUserMods}
                onAddResourcePack={onAddResourcePack}
                onOpenGameFolder={onOpenGameFolder}
              />
              <button
                type="button"
                className="launcher-secondary-btn launcher-secondary-btn--danger"
                onClick={onResetMainInstance}
              >
                Réinitialiser les fichiers
              </button>
            </div>
            {userModsFeedback && (
              <p className={`launcher__action-feedback status-${userModsFeedback.tone}`}>{userModsFeedback.message}</p>
            )}
          </div>
        )}
        {showPreAuthScreen && <p className="launcher__preauth-note">{preAuthMessage}</p>}
        <StatusLine launcherFlow={launcherFlow} showPreAuthScreen={showPreAuthScreen} />
      </div>
    </section>
  );
}
