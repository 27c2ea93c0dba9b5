// Draws the page's two pictures (the background and the logo) from the
// scenes below and writes them as PNG files into src/assets. Run by hand
// after changing a scene: `node art/render.mjs` in ui/ (needs Debian's
// chromium). The results are committed; the build only copies them.

import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { backgroundSvg } from './background.mjs';
import { logoSvg } from './logo.mjs';

const assets = fileURLToPath(new URL('../src/assets/', import.meta.url));

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
try {
  for (const [file, svg, width, height, transparent] of [
    ['imagebackground.png', backgroundSvg(), 1920, 1008, false],
    ['logonofond.png', logoSvg(), 500, 500, true],
  ]) {
    const page = await browser.newPage({ viewport: { width, height } });
    await page.setContent(
      `<!doctype html><html><body style="margin:0;background:transparent">${svg}</body></html>`,
    );
    const png = await page.screenshot({ omitBackground: transparent, clip: { x: 0, y: 0, width, height } });
    writeFileSync(assets + file, png);
    await page.close();
    console.log(`wrote ${file} (${png.length} bytes)`);
  }
} finally {
  await browser.close();
}
