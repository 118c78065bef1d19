// Shared set-up for browser tests: pages served from the project on loopback, in one of two
// engines. Chromium (Debian's, driven by playwright-core) is the default; WebKitGTK, the engine
// the program ships, runs the same test files through a `<name>.webkit.test.js` beside each,
// which calls useEngine('webkit') and imports the test file.
import { chromium } from 'playwright-core';
import { join } from 'node:path';
import { projectRoot, startServer } from '../../tools/serve.mjs';
import { launchWebKit } from './webkit.js';

export const ChromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** @type {'chromium' | 'webkit'} */
let current = 'chromium';

/** Chooses the engine of every browser this test process opens. */
export function useEngine(name) {
  current = name;
}

/** The engine of this test process: tests that need a Chromium-only facility skip on the other. */
export function engine() {
  return current;
}

/** A reason to skip in WebKitGTK (for `test(name, {skip}, …)`), or false in Chromium. */
export function chromiumOnly(why) {
  return current === 'webkit' ? `Chromium only: ${why}` : false;
}

/**
 * Starts the server and the browser; `close()` ends both. The pages are served at "/", beside
 * the given mounts (by default the test fixtures at "/test/").
 * @param {Array<[string, string]>} [mounts] [url prefix, folder relative to the project]
 * @returns {Promise<{url: string, browser: any, engine: string, close: () => Promise<void>}>}
 */
export async function openBrowser(mounts = [['/test/', 'tests/browser/fixtures']]) {
  const served = [
    ...mounts.map(([prefix, folder]) => /** @type {[string, string]} */ ([prefix, join(projectRoot, folder)])),
    /** @type {[string, string]} */ (['/', join(projectRoot, 'pages')]),
  ];
  const { server, url } = await startServer(served);
  const closeServer = () => new Promise((ok) => server.close(ok));
  let browser;
  try {
    browser =
      current === 'webkit'
        ? await launchWebKit({ testUrl: url, serve: (options) => startServer(served, 0, options) })
        : await chromium.launch({
            executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
            headless: true,
            args: ChromiumFlags,
          });
  } catch (e) {
    await closeServer();
    throw e;
  }
  return {
    url,
    browser,
    engine: current,
    async close() {
      await browser.close();
      await closeServer();
    },
  };
}
