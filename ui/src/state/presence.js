// What the page tells the presence manager, derived from the flow: it may
// raise the shown activity (opening, preparing, launching) and hands back to
// "inLauncher" only through complete_discord_preparation when a flow rests.

const PREPARING = new Set([
  'authenticating',
  'checking_java',
  'installing_java',
  'checking_minecraft',
  'installing_minecraft',
  'checking_modpack',
  'syncing_modpack',
  'resetting_instance',
]);

// The activity for this flow state, or null while the game runs.
export function toDiscordActivity(flow) {
  if (flow.isRunning) return null;
  if (flow.status === 'booting') return 'openingLauncher';
  if (flow.status === 'launching') return 'launchingGame';
  if (PREPARING.has(flow.status)) return 'preparingLauncher';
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
