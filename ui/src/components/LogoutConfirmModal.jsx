export default function LogoutConfirmModal({ onCancel, onConfirm }) {
  return (
    <div className="confirm-modal-layer" onClick={onCancel}>
      <section
        className="confirm-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="logout-confirm-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="confirm-modal__content">
          <p className="confirm-modal__eyebrow">Compte Microsoft</p>
          <h2 id="logout-confirm-title">Se déconnecter ?</h2>
          <p>Tu devras te reconnecter à ton compte Microsoft pour jouer</p>
        </div>
        <div className="confirm-modal__actions">
          <button type="button" className="confirm-modal__btn confirm-modal__btn--secondary" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" className="confirm-modal__btn confirm-modal__btn--primary" onClick={onConfirm}>
            Se déconnecter
          </button>
        </div>
      </section>
    </div>
  );
}
