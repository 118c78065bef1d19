// Opens the real stage page (pages/index.html) with the fake host, for the stage's browser tests.
// Each stage gets its own browser context, so storage and host state start empty.
import { installFakeHost } from './fakeHost.js';

/**
 * Runs in the page before its scripts: records every message box text and every text drawn on
 * a canvas with the style it was drawn in (the last call per text).
 */
function spyInit() {
  const w = /** @type {any} */ (window);
  w.__alerts = [];
  w.alert = (text) => w.__alerts.push(String(text));
  w.__texts = new Map();
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
    w.__texts.set(String(text), {
      x, y, font: this.font, fillStyle: this.fillStyle, textAlign: this.textAlign, textBaseline: this.textBaseline,
      frame: w.__stage ? w.__stage.frames : -1,
    });
    return fillText.call(this, text, x, y, ...rest);
  };
}

/**
 * @param {{url: string, browser: import('playwright-core').Browser}} env from openBrowser()
 * @param {{settings?: object, host?: object, viewport?: {width: number, height: number},
 *          init?: Function, initArg?: any}} [options]
 *   settings: a stored settings record to start with; host: fake host options;
 *   init: one more script to run before the page's own (with initArg)
 */
export async function openStage(env, options = {}) {
  const context = await env.browser.newContext({ viewport: options.viewport ?? { width: 460, height: 360 } });
  await installFakeHost(context, options.host ?? {});
  await context.addInitScript(spyInit);
  if (options.settings) {
    await context.addInitScript((text) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('mewlin-settings', text);
        sessionStorage.setItem('seeded', '1');
      }
    }, JSON.stringify(options.settings));
  }
  if (options.init) await context.addInitScript(/** @type {any} */ (options.init), options.initArg);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${env.url}/index.html`);
  await page.waitForFunction(() => /** @type {any} */ (window).__stage?.frames > 1);
  return {
    page,
    errors,
    close: () => context.close(),
  };
}

/** Waits until the stage has run n more frames. */
export function frames(page, n = 2) {
  return page.evaluate(
    (count) =>
      new Promise((ok) => {
        const s = /** @type {any} */ (window).__stage;
        const until = s.frames + count;
        const poll = () => (s.frames >= until ? ok(undefined) : requestAnimationFrame(poll));
        poll();
      }),
    n,
  );
}

/** Waits until the start-up's menu closing (up to 1100 ms after start) is over. */
export async function afterStartup(page) {
  await page.waitForFunction(() => performance.now() > /** @type {any} */ (window).__stage.startedAt + 1150);
  // On a loaded machine a timer runs late; one due earlier still runs before one set now.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

/** An input event as the host sends it. */
export function input(kind, fields = {}) {
  return { kind, code: 0, x: 0, y: 0, lx: 0, ly: 0, speed: 0, ...fields };
}

/** The stored settings record. */
export function storedSettings(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('mewlin-settings') ?? 'null'));
}

/** [r, g, b, a] of one logical pixel of the stage ("scene") or of its keyboard bitmap ("keyboard"). */
export function pixel(page, canvas, x, y) {
  return page.evaluate(
    ([id, px, py]) => {
      const c = /** @type {HTMLCanvasElement} */ (
        id === 'keyboard' ? /** @type {any} */ (window).__stage.keyboardLayer : document.getElementById(id)
      );
      const r = window.devicePixelRatio || 1;
      const ctx = /** @type {CanvasRenderingContext2D} */ (c.getContext('2d'));
      return Array.from(ctx.getImageData(Math.floor(px * r), Math.floor(py * r), 1, 1).data);
    },
    [canvas, x, y],
  );
}

/** The text of the stage's message panel while it shows, else null. */
export function shownMessage(page) {
  return page.evaluate(() => {
    const el = document.querySelector('.mewlin-message');
    return el && !(/** @type {HTMLElement} */ (el).hidden) ? el.querySelector('.message-text')?.textContent ?? '' : null;
  });
}

/** Waits until the message panel shows a text (any text when none is given). */
export function waitMessage(page, text) {
  return page.waitForFunction((t) => {
    const el = document.querySelector('.mewlin-message');
    if (!el || /** @type {HTMLElement} */ (el).hidden) return false;
    // WebDriver carries a missing argument as null.
    return t == null || el.querySelector('.message-text')?.textContent === t;
  }, text ?? null);
}
