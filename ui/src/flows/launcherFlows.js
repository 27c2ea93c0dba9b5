// The flows that move the launcher between its statuses: start-up and session
// restore, the main button's game actions (sign-in, stop, preparation,
// synchronisation, launch) and the logout. Each receives the controller of
// LauncherApp (state setters, latest state, command wrappers).
//
// Not in this version yet: the page rests on its first status, and the main
// button and the logout do nothing beyond what LauncherApp does itself
// (the required self-update still installs from the main button).
export const launcherFlows = {
  async startUp() {},
  async primaryAction() {},
  async performLogout() {},
};
