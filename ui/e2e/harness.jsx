// The launcher page with scripted flows in place of the real ones, so the
// page tests can put the screen in any state: the start-up hands the app's
// controller to the test (window.__launcher), and the main button and the
// logout only record that they ran. Everything else is the real page.
import { createRoot } from 'react-dom/client';
import LauncherApp from '../src/components/LauncherApp.jsx';
import '../src/styles.css';
import { cachedSnapshotKeys } from '../src/skins/skinSnapshots.js';

window.__flowRuns = [];
// The keys of the skin snapshots held by the page's renderer.
window.__snapshotKeys = cachedSnapshotKeys;
const flows = {
  async startUp(app) {
    window.__launcher = app;
  },
  async primaryAction(app) {
    window.__flowRuns.push(['primaryAction', app.latest().launcherFlow.status]);
  },
  async performLogout() {
    window.__flowRuns.push(['performLogout']);
  },
};

createRoot(document.getElementById('root')).render(<LauncherApp flows={flows} />);
