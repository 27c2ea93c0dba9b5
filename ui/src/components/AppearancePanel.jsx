import { Suspense, lazy } from 'react';
import { formatCount } from '../state/format.js';
import '../skins/appearance.css';
import AppearanceCard from './AppearanceCard.jsx';

const MinecraftSkinViewer3D = lazy(() => import('./MinecraftSkinViewer3D.jsx'));

const CloseCross = () => (
  <svg viewBox="0 0 16 16" aria-hidden="true" focusable="false">
    <path d="M4 4l8 8M12 4l-8 8" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
  </svg>
);

// Ids are unique unless skins.json was edited by hand; a repeated id still
// gets a card of its own.
const cardKey = (skins, index) => {
  const repeats = skins.slice(0, index).filter((skin) => skin.id === skins[index].id).length;
  return repeats === 0 ? skins[index].id : `${skins[index].id}#${repeats}`;
};

const variantLabel = (variant) => (variant === 'slim' ? 'Slim' : 'Classique');

// The appearance panel: the selected skin in 3D with its actions, and the
// library as a grid of cards with the import controls.
export default function AppearancePanel({
  account,
  appearanceFeedback,
  isApplyingSkin,
  isAppearanceBusy,
  isImportingSkin,
  isLoadingSkins,
  isPreviewResting,
  newSkinVariant,
  renameValue,
  selectedSkin,
  selectedSkinId,
  skinLibrary,
  onApplySelectedSkin,
  onClose,
  onDeleteSelectedSkin,
  onImportSkin,
  onRenameSelectedSkin,
  onRenameValueChange,
  onSelectSkin,
  onSetAppearanceFeedback,
  onSetNewSkinVariant,
}) {
  const skins = skinLibrary?.skins ?? [];
  const nothingSelected = !selectedSkin;
  const sameName = selectedSkin && renameValue.trim() === selectedSkin.name;

  return (
    <div className="appearance-backdrop" onClick={onClose}>
      <section
        className="appearance-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="appearance-title"
        onClick={(event) => event.stopPropagation()}
      >
        <header className="appearance-panel__header">
          <div>
            <p className="appearance-panel__eyebrow">Minecraft</p>
            <h2 id="appearance-title">Apparence</h2>
            <p>Choisis un fichier PNG Minecraft Java valide</p>
          </div>
          <button
            type="button"
            className="appearance-panel__close"
            aria-label="Fermer le menu Apparence"
            disabled={isAppearanceBusy}
            onClick={onClose}
          >
            <CloseCross />
          </button>
        </header>

        <div className="appearance-panel__body">
          <aside className="appearance-preview">
            <div className="appearance-preview__stage">
              <Suspense fallback={null}>
                <MinecraftSkinViewer3D
                  skinPath={selectedSkin ? selectedSkin.filePath : account?.skinUrl}
                  variant={selectedSkin ? selectedSkin.variant : undefined}
                  className="appearance-preview__viewer"
                  label={selectedSkin ? `Aperçu 3D du skin ${selectedSkin.name}` : 'Aperçu 3D du skin Minecraft'}
                  isResting={isPreviewResting}
                />
              </Suspense>
            </div>
            <div className="appearance-preview__meta">
              <div>
                <p className="appearance-preview__label">Skin sélectionné</p>
                <h3>{selectedSkin ? selectedSkin.name : 'Aucun skin enregistré'}</h3>
              </div>
              {selectedSkin && <span className="appearance-badge">{variantLabel(selectedSkin.variant)}</span>}
            </div>
            <div className="appearance-rename">
              <input
                type="text"
                value={renameValue}
                placeholder="Nom du skin"
                maxLength={64}
                disabled={nothingSelected || isAppearanceBusy}
                onChange={(event) => onRenameValueChange(event.target.value)}
              />
              <button
                type="button"
                className="appearance-secondary-btn"
                disabled={nothingSelected || isAppearanceBusy || sameName}
                onClick={onRenameSelectedSkin}
              >
                Renommer
              </button>
            </div>
            <div className="appearance-actions">
              <button
                type="button"
                className="appearance-primary-btn"
                disabled={nothingSelected || isAppearanceBusy}
                onClick={onApplySelectedSkin}
              >
                {isApplyingSkin ? 'Application...' : 'Appliquer'}
              </button>
              <button
                type="button"
                className="appearance-secondary-btn appearance-secondary-btn--danger"
                disabled={nothingSelected || isAppearanceBusy}
                onClick={onDeleteSelectedSkin}
              >
                Supprimer
              </button>
            </div>
            {appearanceFeedback && (
              <p className={`appearance-feedback status-${appearanceFeedback.tone}`}>{appearanceFeedback.message}</p>
            )}
          </aside>

          <section className="appearance-library">
            <div className="appearance-library__toolbar">
              <div>
                <h3>Bibliothèque de skins</h3>
                <p>
                  {isLoadingSkins ? 'Chargement...' : formatCount(skins.length, 'skin enregistré', 'skins enregistrés')}
                </p>
              </div>
              <div className="appearance-import">
                <div className="appearance-variant" role="radiogroup">
                  {[
                    ['classic', 'Classique'],
                    ['slim', 'Slim'],
                  ].map(([variant, text]) => (
                    <button
                      key={variant}
                      type="button"
                      className={`appearance-choice${newSkinVariant === variant ? ' appearance-choice--active' : ''}`}
                      aria-pressed={newSkinVariant === variant}
                      disabled={isAppearanceBusy}
                      onClick={() => onSetNewSkinVariant(variant)}
                    >
                      {text}
                    </button>
                  ))}
                </div>
                <button type="button" className="appearance-add-btn" disabled={isAppearanceBusy} onClick={onImportSkin}>
                  {isImportingSkin ? 'Ajout...' : 'Ajouter un skin'}
                </button>
              </div>
            </div>
            <div className="appearance-grid">
              {skins.map((skin, index) => (
                <AppearanceCard
                  key={cardKey(skins, index)}
                  skin={skin}
                  selected={skin.id === selectedSkinId}
                  active={skin.id === skinLibrary.activeSkinId}
                  onSelect={() => {
                    onSelectSkin(skin);
                    onSetAppearanceFeedback(null);
                  }}
                />
              ))}
              {!isLoadingSkins && skins.length === 0 && (
                <div className="appearance-empty">
                  <p>Aucun skin enregistré</p>
                  <span>Ajoute un PNG pour commencer ta bibliothèque</span>
                </div>
              )}
            </div>
          </section>
        </div>
      </section>
    </div>
  );
}
