// Writes the application icon (data/icons/) at the sizes desktops look for:
// the scalable SVG and PNG files from 16 to 512 pixels. Run by hand after
// changing the icon: `node art/render-icons.mjs` in ui/ (needs Debian's
// chromium). The results are committed; the build only installs them.

import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { iconSvg } from './icon.mjs';

const icons = fileURLToPath(new URL('../../data/icons/', import.meta.url));
const name = 'quorvane-launcher';

mkdirSync(`${icons}hicolor/scalable/apps`, { recursive: true });
writeFileSync(`${icons}hicolor/scalable/apps/${name}.svg`, `${iconSvg()}\n`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
try {
  for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) {
    const page = await browser.newPage({ viewport: { width: size, height: size } });
    await page.setContent(
      `<!doctype html><html><body style="margin:0;background:transparent">${iconSvg(size)}</body></html>`,
    );
    const png = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
    const folder = `${icons}hicolor/${size}x${size}/apps`;
    mkdirSync(folder, { recursive: true });
    writeFileSync(`${folder}/${name}.png`, png);
    await page.close();
    console.log(`wrote ${size}x${size} (${png.length} bytes)`);
  }
} finally {
  await browser.close();
}
