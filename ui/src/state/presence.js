// What the page tells the presence manager, derived from the flow: it may
// raise the shown activity (opening, preparing, launching) and hands back to
// "inLauncher" only through complete_discord_preparation when a flow rests.

import { isBusyStatus } from './launcherFlow.js';

// The activity for this flow state, or null while the game runs.
export function toDiscordActivity(flow) {
  if (flow.isRunning) return null;
  if (flow.status === 'booting') return 'openingLauncher';
  if (flow.status === 'launching') return 'launchingGame';
  // Every other step of a flow under way prepares the game.
  if (isBusyStatus(flow.status)) return 'preparingLauncher';
  return 'inLauncher';
}

// Sends the request for the flow, not awaited; failures only reach the console.
export function sendPresenceRequest(invoke, flow) {
  const activity = toDiscordActivity(flow);
  if (activity === null) return;
  if (activity === 'inLauncher') {
    invoke('complete_discord_preparation', {}).catch((error) =>
      console.error('Failed to complete Discord Rich Presence preparation', error),
    );
    return;
  }
  invoke('set_discord_activity', { activity }).catch((error) =>
    console.error('Failed to update Discord Rich Presence activity', error),
  );
}
