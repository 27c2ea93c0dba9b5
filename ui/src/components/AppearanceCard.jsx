import { useEffect, useState } from 'react';
import { renderSkinSnapshots, skinSnapshotKey } from '../skins/skinSnapshots.js';

// One skin of the library: its front and back snapshots (the back shows on
// hover), its name and its model.
export default function AppearanceCard({ skin, selected, active, onSelect }) {
  const key = skinSnapshotKey(skin);
  const [snapshots, setSnapshots] = useState(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let cancelled = false;
    setSnapshots(null);
    setFailed(false);
    renderSkinSnapshots(skin).then((result) => {
      if (cancelled) return;
      if (result) setSnapshots(result);
      else setFailed(true);
    });
    return () => {
      cancelled = true;
    };
    // The key names the skin's picture. A rename keeps the key but drops the
    // skin's snapshots, so the card asks again for its new name too.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, skin.name]);

  const classes = ['appearance-card'];
  if (selected) classes.push('appearance-card--selected');
  if (active) classes.push('appearance-card--active');

  let preview;
  if (snapshots) {
    preview = (
      <>
        <img
          className="appearance-card__snapshot appearance-card__snapshot--front"
          src={snapshots.frontUrl}
          alt=""
          draggable={false}
        />
        <img
          className="appearance-card__snapshot appearance-card__snapshot--back"
          src={snapshots.backUrl}
          alt=""
          draggable={false}
        />
      </>
    );
  } else if (failed) {
    preview = (
      <span className="appearance-card__error">
        <span className="appearance-card__error-icon" aria-hidden="true">
          ⚠
        </span>
        <span className="appearance-card__error-label">Aperçu indisponible</span>
      </span>
    );
  } else {
    preview = (
      <span className="appearance-card__placeholder">
        <span className="appearance-card__placeholder-head" />
        <span className="appearance-card__placeholder-body" />
        <span className="appearance-card__placeholder-legs" />
      </span>
    );
  }

  return (
    <button type="button" className={classes.join(' ')} onClick={onSelect}>
      <span className="appearance-card__preview" aria-hidden="true">
        {preview}
      </span>
      <span className="appearance-card__name">{skin.name}</span>
      <span className="appearance-card__meta">{skin.variant === 'slim' ? 'Slim' : 'Classique'}</span>
    </button>
  );
}
