// Shared set-up for browser tests: Debian's Chromium driven by playwright-core, pages served
// from the project on loopback.
import { chromium } from 'playwright-core';
import { join } from 'node:path';
import { projectRoot, startServer } from '../../tools/serve.mjs';

export const ChromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Starts the server and the browser; `close()` ends both. The pages are served at "/", beside
 * the given mounts (by default the test fixtures at "/test/").
 * @param {Array<[string, string]>} [mounts] [url prefix, folder relative to the project]
 */
export async function openBrowser(mounts = [['/test/', 'tests/browser/fixtures']]) {
  const { server, url } = await startServer([
    ...mounts.map(([prefix, folder]) => /** @type {[string, string]} */ ([prefix, join(projectRoot, folder)])),
    ['/', join(projectRoot, 'pages')],
  ]);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ChromiumFlags,
  });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      await new Promise((ok) => server.close(ok));
    },
  };
}
