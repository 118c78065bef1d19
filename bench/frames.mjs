// Painted frames per second of the real stage page in headless Chromium, against the animation
// frames the page runs. The model advances on every animation frame; a canvas is repainted only
// when its picture changes, and painting is what costs in the native web view.
// Usage: node bench/frames.mjs [seconds per case, default 10]
import { openBrowser } from '../tests/browser/harness.js';
import { installFakeHost } from '../tests/browser/fakeHost.js';

const seconds = Number(process.argv[2] ?? 10);

const cases = [
  { name: 'one cat, idle', settings: { speechOn: false }, typing: false },
  { name: 'one cat, typing (a key every 200 ms)', settings: { speechOn: false }, typing: true },
  { name: 'two cats, idle', settings: { speechOn: false, secondCat: true }, typing: false },
];

const { browser, url, close } = await openBrowser();
try {
  console.log(`${seconds} s per case, 460 × 360 stage`);
  console.log('case                                   frames/s  stage paints/s  keyboard renders/s');
  for (const c of cases) {
    const context = await browser.newContext({ viewport: { width: 460, height: 360 } });
    await installFakeHost(context);
    await context.addInitScript((text) => localStorage.setItem('mewlin-settings', text), JSON.stringify(c.settings));
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e));
    await page.goto(`${url}/index.html`);
    await page.waitForFunction(() => /** @type {any} */ (window).__stage?.frames > 1);
    await page.waitForTimeout(1000);
    const result = await page.evaluate(
      ([ms, typing]) =>
        new Promise((done) => {
          const w = /** @type {any} */ (window);
          const s = w.__stage;
          const start = { t: performance.now(), frames: s.frames, paints: s.paints, keyboard: s.keyboardPaints };
          let n = 0;
          const keys = typing
            ? setInterval(() => {
                const code = 65 + (n++ % 26);
                w.__fakeHost.send('input-event', { kind: 'key', code, x: 0, y: 0, lx: 0, ly: 0, speed: 0 });
              }, 200)
            : 0;
          setTimeout(() => {
            clearInterval(keys);
            const secs = (performance.now() - start.t) / 1000;
            done({
              frames: (s.frames - start.frames) / secs,
              paints: (s.paints - start.paints) / secs,
              keyboard: (s.keyboardPaints - start.keyboard) / secs,
            });
          }, ms);
        }),
      [seconds * 1000, c.typing],
    );
    console.log(
      `${c.name.padEnd(38)} ${result.frames.toFixed(1).padStart(8)} ${result.paints.toFixed(1).padStart(15)} ${result.keyboard.toFixed(1).padStart(19)}`,
    );
    await context.close();
  }
} finally {
  await close();
}
