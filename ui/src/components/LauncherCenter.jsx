import { useEffect, useRef, useState } from 'react';
import { MicrosoftIcon } from './icons.jsx';
import { useStatusAreaRoom } from './statusAreaRoom.js';
import { errorHeadline, foldErrorText, isUpdateOffer } from './statusText.js';

function mainButtonClass(launcherFlow, buttonProgress, showStaticBusyButton) {
  const classes = ['main-play-btn'];
  if (launcherFlow.isRunning) classes.push('btn-stop');
  if (buttonProgress.active) classes.push('main-play-btn--progress');
  if (buttonProgress.mode === 'staged') classes.push('main-play-btn--staged');
  if (showStaticBusyButton) classes.push('main-play-btn--busy');
  return classes.join(' ');
}

// The failing step's headline, then the status line. A long error shows its
// first sentence; the rest is folded behind a toggle and written to the
// console in full. The area takes the room left below the buttons; the text
// scrolls inside its box, so the box's edge and the toggle always show.
function StatusArea({ launcherFlow, showPreAuthScreen }) {
  const [detailsShown, setDetailsShown] = useState(false);
  const areaRef = useRef(null);
  useStatusAreaRoom(areaRef);
  const headline = errorHeadline(launcherFlow);
  const { error } = launcherFlow;
  useEffect(() => {
    setDetailsShown(false);
    if (error) console.warn('[launcher-status]', headline ?? '', error);
  }, [error, headline]);

  let content = null;
  let details = '';
  if (error) {
    const folded = foldErrorText(error);
    details = folded.details;
    content = (
      <span className="status-error">
        <span className="status-error__text">
          <span className="status-error__summary">{folded.summary}</span>
          {details && (
            <span className="status-error__details" hidden={!detailsShown}>
              {details}
            </span>
          )}
        </span>
      </span>
    );
  } else if (launcherFlow.message && !showPreAuthScreen) {
    const offer = isUpdateOffer(launcherFlow) ? ' status-offer' : '';
    content = <span className={`status-${launcherFlow.tone ?? 'loading'}${offer}`}>{launcherFlow.message}</span>;
  }
  return (
    <div className="launcher__status-area" ref={areaRef}>
      {headline && <p className="launcher__status-headline">{headline}</p>}
      <div className="launcher__status">
        {content}
        {details && (
          <button
            type="button"
            className="launcher__status-toggle"
            aria-expanded={detailsShown}
            onClick={() => setDetailsShown((shown) => !shown)}
          >
            {detailsShown ? 'Masquer les détails' : 'Afficher les détails'}
          </button>
        )}
      </div>
    </div>
  );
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
              <span className="main-play-btn__progress-label" data-label={primaryActionLabel} />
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
        <StatusArea launcherFlow={launcherFlow} showPreAuthScreen={showPreAuthScreen} />
      </div>
    </section>
  );
}
