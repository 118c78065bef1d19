// Stage drawing cost per frame in headless Chromium: median and p99 over 2000 frames.
// Usage: node bench/render.mjs
import { openBrowser } from '../tests/browser/harness.js';

const { browser, url, close } = await openBrowser([['/bench/', 'bench/render']]);
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.goto(`${url}/bench/index.html`);
  await page.waitForFunction(() => window.benchResults, null, { timeout: 600000 });
  const results = await page.evaluate(() => window.benchResults);
  console.log('size      cats  mode      median ms  p99 ms  max ms   (budget 16.7 ms a frame)');
  for (const r of results) {
    console.log(
      `${r.size.padEnd(9)} ${String(r.cats).padEnd(5)} ${r.mode.padEnd(9)} ${r.median.toFixed(3).padStart(9)} ${r.p99.toFixed(3).padStart(7)} ${r.max.toFixed(3).padStart(7)}`,
    );
  }
} finally {
  await close();
}
