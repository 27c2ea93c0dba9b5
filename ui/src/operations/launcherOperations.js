// The operations that move the launcher between its statuses. Each receives the
// controller of useLauncherFlow (state setters, the latest state, the bridge).
import { addResourcePack, addUserMods, confirmMainInstanceReset, openGameFolder, openResetConfirm } from './instance.js';
import { pollRunningState, primaryAction } from './play.js';
import { performLogout } from './signIn.js';
import { startUp } from './startUp.js';

export const launcherOperations = {
  startUp,
  primaryAction,
  performLogout,
  pollRunningState,
  openResetConfirm,
  confirmMainInstanceReset,
  addUserMods,
  addResourcePack,
  openGameFolder,
};
