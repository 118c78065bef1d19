// Renders the stage gallery in headless Chromium and writes build/gallery.png.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { projectRoot } from '../serve.mjs';
import { openBrowser } from '../../tests/browser/harness.js';

const output = join(projectRoot, 'build', 'gallery.png');
const { browser, url, close } = await openBrowser([['/gallery/', 'tools/gallery']]);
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
  await close();
}
process.exitCode = failed ? 1 : 0;
