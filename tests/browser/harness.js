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

/** Starts the server and the browser; `close()` ends both. */
export async function openBrowser() {
  const { server, url } = await startServer([
    ['/test/', join(projectRoot, 'tests/browser/fixtures')],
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
