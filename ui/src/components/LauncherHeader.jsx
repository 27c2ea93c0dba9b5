import MinecraftAvatar from './MinecraftAvatar.jsx';
import { GearIcon, LeaveIcon } from './icons.jsx';

export default function LauncherHeader({
  account,
  avatarRefreshKey,
  discreteAccountFeedback,
  isBusy,
  isRunning,
  isSettingsOpen,
  logoImage,
  onLogout,
  onOpenAppearance,
  onToggleSettings,
}) {
  return (
    <header className="launcher__header">
      <div className="launcher__brand">
        <img className="launcher__logo launcher__logo--interactive" src={logoImage} alt="Quorvane Logo" title="Quorvane" />
      </div>
      <div className="launcher__top-right">
        {account && (
          <div className="compact-account">
            <div
              className={`account-status-dot${account.isActive === false ? ' disconnected' : ''}`}
              title="Connecté aux services Microsoft"
            />
            <button
              type="button"
              className="compact-account__avatar-button"
              title="Apparence"
              aria-label="Ouvrir le menu Apparence"
              onClick={onOpenAppearance}
            >
              <MinecraftAvatar skinUrl={account.skinUrl} username={account.username} refreshKey={avatarRefreshKey} />
            </button>
            <div className="compact-account__info">
              <button
                type="button"
                className="compact-account__logout"
                title="Déconnexion"
                aria-label="Déconnexion"
                disabled={isBusy || isRunning}
                onClick={onLogout}
              >
                <LeaveIcon />
              </button>
            </div>
          </div>
        )}
        {discreteAccountFeedback && (
          <p className={`compact-account__feedback status-${discreteAccountFeedback.tone}`}>
            {discreteAccountFeedback.message}
          </p>
        )}
        <button
          type="button"
          className="settings-icon-btn"
          aria-label="Paramètres"
          aria-pressed={isSettingsOpen}
          onClick={onToggleSettings}
        >
          <GearIcon />
        </button>
      </div>
    </header>
  );
}
