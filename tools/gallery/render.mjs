// Renders the stage gallery in headless Chromium and writes build/gallery.png.
import { chromium } from 'playwright-core';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { projectRoot, startServer } from '../serve.mjs';
import { ChromiumFlags } from '../../tests/browser/harness.js';

const output = join(projectRoot, 'build', 'gallery.png');
const { server, url } = await startServer([
  ['/gallery/', join(projectRoot, 'tools/gallery')],
  ['/', join(projectRoot, 'pages')],
]);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  headless: true,
  args: ChromiumFlags,
});
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${url}/gallery/`);
  await page
    .waitForFunction(() => window.galleryReady === true, null, { timeout: 20000 })
    .catch((e) => errors.push(String(e)));
  if (errors.length > 0) {
    failed = true;
    console.error(errors.join('\n'));
  } else {
    await mkdir(join(projectRoot, 'build'), { recursive: true });
    await page.screenshot({ path: output, fullPage: true });
    console.log('gallery written to build/gallery.png');
  }
} finally {
  await browser.close();
  await new Promise((ok) => server.close(ok));
}
process.exitCode = failed ? 1 : 0;
