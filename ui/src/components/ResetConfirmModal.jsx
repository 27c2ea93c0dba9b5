import { resetKeepOptions } from '../operations/instance.js';

// The reset of the main instance, asked first: what to keep, then
// "Réinitialiser". A click on the layer around the dialog cancels.
export default function ResetConfirmModal({ resetOptions, onToggleOption, onCancel, onConfirm }) {
  return (
    <div className="confirm-modal-layer" onClick={onCancel}>
      <section
        className="confirm-modal confirm-modal--reset"
        role="dialog"
        aria-modal="true"
        aria-labelledby="reset-confirm-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="confirm-modal__content">
          <p className="confirm-modal__eyebrow">Fichiers du launcher</p>
          <h2 id="reset-confirm-title">Réinitialiser l'instance ?</h2>
          <p>Choisis ce que tu veux garder avant de nettoyer l'instance</p>
          <span className="confirm-modal__note">
            Java, Minecraft, Forge et les fichiers gérés par Quorvane pourront être retéléchargés si nécessaire
          </span>
        </div>
        <div className="reset-options">
          {resetKeepOptions.map(({ key, label }) => (
            <label key={key} className="reset-option">
              <input type="checkbox" checked={Boolean(resetOptions[key])} onChange={() => onToggleOption(key)} />
              <span className="reset-option__box" aria-hidden="true" />
              <span className="reset-option__label">{label}</span>
            </label>
          ))}
        </div>
        <p className="reset-options__hint">Les fichiers non cochés seront nettoyés puis restaurés si nécessaire</p>
        <div className="confirm-modal__actions">
          <button type="button" className="confirm-modal__btn confirm-modal__btn--secondary" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" className="confirm-modal__btn confirm-modal__btn--primary" onClick={onConfirm}>
            Réinitialiser
          </button>
        </div>
      </section>
    </div>
  );
}
