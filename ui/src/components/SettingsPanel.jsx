import { describeDetectedMemory, formatGigabytes } from '../settings/launcherSettings.js';
import { CloseIcon, DebugIcon, MemoryIcon, PresenceIcon, UpdateIcon } from './icons.jsx';

function SettingsSwitch({ enabled, onToggle }) {
  return (
    <button
      type="button"
      className={`settings-switch${enabled ? ' settings-switch--enabled' : ''}`}
      aria-pressed={enabled}
      onClick={onToggle}
    >
      <span className="settings-switch__thumb" />
    </button>
  );
}

function SettingsCard({ icon, children }) {
  return (
    <section className="settings-card">
      <div className="settings-card__icon" aria-hidden="true">
        {icon}
      </div>
      <div className="settings-card__content">{children}</div>
    </section>
  );
}

export default function SettingsPanel({
  appVersionLabel,
  isCheckingLauncherUpdate,
  isInstallingLauncherUpdate,
  isOpen,
  launcherUpdate,
  launcherUpdateFeedback,
  memoryBounds,
  modpackVersionLabel,
  settings,
  sliderStyle,
  onCheckLauncherUpdate,
  onClose,
  onInstallLauncherUpdate,
  onMemoryChange,
  onToggleDiscordPresence,
  onToggleLaunchConsole,
}) {
  return (
    <div
      className={`settings-panel-backdrop ${isOpen ? 'settings-panel-backdrop--open' : 'settings-panel-backdrop--closing'}`}
      onClick={onClose}
    >
      <aside
        className="settings-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby="launcher-settings-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="settings-panel__header">
          <p className="settings-panel__eyebrow">Launcher</p>
          <h2 id="launcher-settings-title" className="settings-panel__title">
            Paramètres
          </h2>
          <p className="settings-panel__subtitle">Ajuste le launcher à ta façon</p>
          <button type="button" className="settings-panel__close" aria-label="Fermer les paramètres" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>

        <div className="settings-panel__body">
          <SettingsCard icon={<MemoryIcon />}>
            <div className="settings-card__heading">
              <h3>Mémoire vive</h3>
              <p>Choisis la RAM que Minecraft peut utiliser au lancement.</p>
              <span className="settings-card__value">{formatGigabytes(settings.maxMemoryMb)}</span>
            </div>
            <label className="settings-slider" htmlFor="launcher-memory" style={sliderStyle}>
              <input
                id="launcher-memory"
                type="range"
                min={memoryBounds.minMb}
                max={memoryBounds.maxMb}
                step={memoryBounds.stepMb}
                value={settings.maxMemoryMb}
                onChange={onMemoryChange}
              />
            </label>
            <div className="settings-card__footer">
              <span>Minimum {formatGigabytes(memoryBounds.minMb)}</span>
              <span>Maximum {formatGigabytes(memoryBounds.maxMb)}</span>
            </div>
            <div className="settings-card__hint settings-card__hint-list">
              <p>RAM détectée : {describeDetectedMemory(memoryBounds.detectedDeviceMemoryGb)}</p>
              <p>RAM disponible pour Minecraft : jusqu'à {formatGigabytes(memoryBounds.maxMb)}</p>
              <p>RAM recommandée : 4-6 Go</p>
              <p>Trop de RAM peut réduire les performances</p>
            </div>
          </SettingsCard>

          <SettingsCard icon={<DebugIcon />}>
            <div className="settings-card__heading settings-card__heading--inline">
              <h3>Mode debug</h3>
              <p>Affiche la console Java pour comprendre un souci au lancement.</p>
              <SettingsSwitch enabled={settings.showLaunchConsole} onToggle={onToggleLaunchConsole} />
            </div>
            <p className="settings-card__hint">
              {settings.showLaunchConsole
                ? "Mode debug activé : la console peut s'ouvrir au lancement"
                : 'Mode normal : la console reste masquée au lancement'}
            </p>
          </SettingsCard>

          <SettingsCard icon={<PresenceIcon />}>
            <div className="settings-card__heading settings-card__heading--inline">
              <h3>Discord Rich Presence</h3>
              <p>Affiche ton activité Quorvane sur Discord</p>
              <SettingsSwitch enabled={settings.discordRichPresenceEnabled} onToggle={onToggleDiscordPresence} />
            </div>
          </SettingsCard>

          <SettingsCard icon={<UpdateIcon />}>
            <div className="settings-card__heading">
              <h3>Mises à jour</h3>
              <p>Cherche la dernière version disponible pour Quorvane.</p>
            </div>
            <div className="settings-update-actions">
              <button
                type="button"
                className="settings-action-btn"
                disabled={isCheckingLauncherUpdate || isInstallingLauncherUpdate}
                onClick={onCheckLauncherUpdate}
              >
                {isCheckingLauncherUpdate ? 'Vérification...' : 'Vérifier les mises à jour'}
              </button>
              {launcherUpdate && (
                <button
                  type="button"
                  className="settings-action-btn settings-action-btn--primary"
                  disabled={isInstallingLauncherUpdate}
                  onClick={onInstallLauncherUpdate}
                >
                  {isInstallingLauncherUpdate ? 'Installation...' : 'Télécharger et installer'}
                </button>
              )}
            </div>
            {launcherUpdate && (
              <div className="settings-update-details">
                <span>Version disponible : {launcherUpdate.version}</span>
                {launcherUpdate.notes && <p>{launcherUpdate.notes}</p>}
              </div>
            )}
            {launcherUpdateFeedback && (
              <p className={`settings-update-feedback status-${launcherUpdateFeedback.tone}`}>
                {launcherUpdateFeedback.message}
              </p>
            )}
          </SettingsCard>

          <section className="settings-about">
            <div className="settings-about__text">
              <p>{appVersionLabel}</p>
              <p>Conçu et maintenu par l'équipe technique de Quorvane RP.</p>
              <p>{modpackVersionLabel}</p>
            </div>
          </section>
        </div>
      </aside>
    </div>
  );
}
