// The browser tests' second engine: WebKitGTK, the engine users get, driven over W3C WebDriver
// (WebKitWebDriver starting MiniBrowser on a private Xvfb). Exposes the part of Playwright's
// Browser, BrowserContext and Page interfaces the tests use, so a test body runs unchanged in
// both engines. WebDriver has no init scripts: each context gets its own server (its own
// origin, so storage starts empty) that puts the context's init scripts first in every page's
// head, and answers the context's routes. The page clock is a script of that kind, downloads
// are caught at the link, and each page is a window of the one session, commands to them
// taking turns. What cannot be had this way (file chooser events, a device scale, most
// permissions, other page events) throws, and the tests that need it run in Chromium only.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Where MiniBrowser is: $MINIBROWSER_PATH, else where the WebKitGTK package put it. */
function miniBrowserPath() {
  if (process.env.MINIBROWSER_PATH) return process.env.MINIBROWSER_PATH;
  try {
    const files = execFileSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' }).split('\n');
    const found = files.find((f) => f.endsWith('/MiniBrowser'));
    if (found) return found;
  } catch {
    // Reported below.
  }
  throw new Error('MiniBrowser of WebKitGTK not found: run scripts/bootstrap (or set MINIBROWSER_PATH)');
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (s.address());
      s.close(() => ok(port));
    });
  });
}

/** Starts a child; fails loudly when the program is missing. */
function start(cmd, args, options) {
  const child = spawn(cmd, args, options);
  const failed = new Promise((_, fail) =>
    child.once('error', (e) =>
      fail(new Error(`${cmd} could not start (${e.message}); scripts/bootstrap installs it`)),
    ),
  );
  failed.catch(() => {});
  return { child, failed };
}

/** Ends a child and waits for it. */
async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((ok) => child.once('exit', ok));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
  await gone;
  clearTimeout(timer);
}

// WebDriver key values for the Playwright key names the tests use.
const Keys = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', ShiftLeft: '\uE008',
  Control: '\uE009', ControlLeft: '\uE009', Alt: '\uE00A', AltLeft: '\uE00A', Escape: '\uE00C',
  Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Delete: '\uE017',
  ShiftRight: '\uE050', ControlRight: '\uE051', AltRight: '\uE052', Meta: '\uE03D', MetaLeft: '\uE03D',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xe031 + i)])),
};

function keyValue(key) {
  if (key in Keys) return Keys[key];
  if ([...key].length === 1) return key;
  throw new Error(`key "${key}" has no WebDriver value here`);
}

// The web view settings the program itself sets, so pages behave here as they do for users.
const ProgramSettings = [
  '--javascript-can-access-clipboard=true',
  '--enable-2d-canvas-acceleration=false',
  '--media-playback-requires-user-gesture=false',
  '--autoplay-policy=allow',
  // Not the program's: lets a test open a second window of one context from a page.
  '--javascript-can-open-windows-automatically=true',
];

/** How long a page's script may take to answer. */
const ScriptTimeout = 60000;

const Buttons = { left: 0, middle: 1, right: 2 };

/** Records the page's uncaught errors for `page.on('pageerror')`; runs first in every page. */
const ErrorSpy = `(() => {
  // Message boxes are dismissed at once, as Playwright does when no test listens for them:
  // under WebDriver one would hold the page until a command answers it.
  window.alert = () => {};
  window.confirm = () => false;
  window.prompt = () => null;
  const list = (window.__pageErrors = []);
  addEventListener('error', (e) => list.push(e.message || String(e.error)));
  addEventListener('unhandledrejection', (e) => list.push(String(e.reason && e.reason.message || e.reason)));
})();`;

/**
 * Runs first in every page once a test installs the clock: a paused fake clock whose timers,
 * animation frames, Date and performance.now move only when the test runs it on, as
 * Playwright's paused clock does. `start` is the wall time the page begins at.
 */
function fakeClock(start) {
  const w = /** @type {any} */ (window);
  const RealDate = Date;
  const realSetTimeout = setTimeout;
  const perfStart = start;
  let now = start;
  let nextId = 1;
  /** @type {Map<number, {due: number, fn: Function, args: any[], every: number}>} */
  const timers = new Map();
  const add = (fn, ms, args, every) => {
    const id = nextId++;
    timers.set(id, { due: now + Math.max(0, Number(ms) || 0), fn, args, every });
    return id;
  };
  class FakeDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(now);
      else super(.../** @type {[any]} */ (args));
    }
    static now() {
      return now;
    }
  }
  w.Date = FakeDate;
  w.setTimeout = (fn, ms, ...args) => add(fn, ms, args, 0);
  w.setInterval = (fn, ms, ...args) => add(fn, ms, args, Math.max(1, Number(ms) || 0));
  w.clearTimeout = w.clearInterval = (id) => timers.delete(id);
  w.requestAnimationFrame = (fn) => add(() => fn(now - perfStart), 16, [], 0);
  w.cancelAnimationFrame = (id) => timers.delete(id);
  performance.now = () => now - perfStart;
  w.__clock = {
    /** Runs the timers due up to `ms` from now, in order, then stops there. */
    runFor(ms) {
      const until = now + ms;
      for (;;) {
        let first = null;
        for (const [id, t] of timers) if (t.due <= until && (!first || t.due < first[1].due)) first = [id, t];
        if (!first) break;
        const [id, t] = first;
        now = t.due;
        if (t.every) t.due += t.every;
        else timers.delete(id);
        try {
          t.fn(...t.args);
        } catch (e) {
          // Reported as the page's error, as a real timer's would be.
          realSetTimeout(() => {
            throw e;
          });
        }
      }
      now = until;
      return now;
    },
    setSystemTime(t) {
      now = t;
      return now;
    },
    now: () => now,
  };
}

/** Records what the page hands to an <a download> click, for `waitForEvent('download')`. */
const DownloadSpy = `(() => {
  const list = (window.__downloads = []);
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.hasAttribute('download')) return click.call(this);
    list.push({ name: this.download, href: this.href });
  };
})();`;

/** Playwright's URL glob: "**" any text, "*" any text without "/", the rest itself. */
function globToRegExp(glob) {
  let re = '';
  for (let i = 0; i < glob.length; i++) {
    const c = glob[i];
    if (c === '*' && glob[i + 1] === '*') {
      re += '.*';
      i++;
    } else if (c === '*') {
      re += '[^/]*';
    } else {
      re += c.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
    }
  }
  return new RegExp(`^${re}$`);
}

/**
 * A function (or expression text) and its argument as a script run in the page. The answer
 * keeps what JSON alone would lose (undefined, NaN, infinities), as Playwright's does; one JSON
 * cannot carry at all comes back as an empty object.
 */
function scriptOf(fn, arg) {
  const src = typeof fn === 'function' ? String(fn) : typeof fn === 'string' ? `() => (${fn})` : fn.source;
  return `const done = arguments[arguments.length - 1];
const drain = () => { const l = window.__pageErrors || []; window.__pageErrors = []; return l; };
const keep = (k, v) => v === undefined ? { '~undefined~': 1 } : typeof v === 'number' && !Number.isFinite(v) ? { '~number~': String(v) } : v;
const send = (o) => done(JSON.stringify({ ...o, errors: drain(), href: location.href }, keep));
const out = (o) => { try { send(o); } catch { send({ opaque: true }); } };
Promise.resolve().then(() => (${src})(JSON.parse(arguments[0]))).then(
  (v) => out({ value: v }),
  (e) => out({ thrown: e && e.message ? e.name + ': ' + e.message + '\\n' + e.stack : String(e) }));`;
}

/** Undoes the markers of scriptOf's answer. */
function revive(v) {
  if (Array.isArray(v)) return v.map(revive);
  if (v && typeof v === 'object') {
    if ('~undefined~' in v) return undefined;
    if ('~number~' in v) return Number(v['~number~']);
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
  }
  return v;
}

class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async send(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error) throw new Error(`WebDriver ${path}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  }
}

/** The subset of Playwright's Page the tests use, over the session's one window. */
class WebKitPage {
  constructor(context) {
    this.context = context;
    this.browser = context.browser;
    /** The window's handle: every command switches to it first. */
    this.handle = '';
    this.listeners = [];
    this.href = 'about:blank';
    this.closed = false;
    this.mousePos = { x: 0, y: 0 };
    this.mouse = {
      move: (x, y, options = {}) => this.mouseMove(x, y, options.steps ?? 1),
      down: (options = {}) => this.pointer('pointerDown', options.button),
      up: (options = {}) => this.pointer('pointerUp', options.button),
      // One action sequence, as a real click is: no round trip between press and release in
      // which the page could change under the pointer.
      click: (x, y, options = {}) => this.mouseMove(x, y, 1, [
        { type: 'pointerDown', button: Buttons[options.button ?? 'left'] },
        { type: 'pointerUp', button: Buttons[options.button ?? 'left'] },
      ]),
    };
    this.keyboard = {
      press: (key) => this.keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]),
      down: (key) => this.keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => this.keys([{ type: 'keyUp', value: keyValue(key) }]),
      type: (text) => this.keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    };
    const toMs = (t) => (t instanceof Date ? t.getTime() : Number(t));
    const clock = this.context.clock;
    // In a page without the clock (before the first navigation) the time is kept here alone.
    const inPage = async (op, ms) => {
      const t = await this.evaluate(
        ([o, v]) => {
          const c = /** @type {any} */ (window).__clock;
          if (!c) return null;
          return o === 'set' ? c.setSystemTime(v) : c.runFor(o === 'run' ? v : v - c.now());
        },
        [op, ms],
      ).catch(() => null);
      clock.now = t ?? (op === 'run' ? clock.now + ms : ms);
    };
    this.clock = {
      install: async ({ time } = {}) => {
        clock.now = time === undefined ? Date.now() : toMs(time);
        this.context.scripts.push(() => `(${fakeClock})(${clock.now});`);
        if (this.href !== 'about:blank') await this.reload();
      },
      pauseAt: (t) => inPage('to', toMs(t)),
      runFor: (ms) => inPage('run', ms),
      setSystemTime: (t) => inPage('set', toMs(t)),
    };
    // Routes are answered by the context's server: only fulfilling is supported.
    this.route = async (pattern, handler) => {
      this.context.routes.push({ pattern, re: globToRegExp(pattern), handler });
    };
    this.unroute = async (pattern) => {
      this.context.routes = this.context.routes.filter((r) => r.pattern !== pattern);
    };
  }

  /** One command to this page's window, in turn with the other pages' commands. */
  send(method, path, body, scriptTimeout = 0) {
    return this.browser.exclusive(async () => {
      const session = this.browser.session;
      if (this.browser.current !== this.handle) {
        await session.send('POST', '/window', { handle: this.handle });
        this.browser.current = this.handle;
      }
      if (!scriptTimeout) return session.send(method, path, body);
      await session.send('POST', '/timeouts', { script: scriptTimeout });
      try {
        return await session.send(method, path, body);
      } finally {
        await session.send('POST', '/timeouts', { script: ScriptTimeout });
      }
    });
  }

  /**
   * "load": the next document of this window has loaded; "download": a click on an
   * <a download> in the page, read back as a file.
   */
  async waitForEvent(event, options = {}) {
    if (event === 'load') {
      await this.evaluate(() => {
        /** @type {any} */ (window).__replaced = true;
      });
      await this.waitForFunction(() => !(/** @type {any} */ (window).__replaced) && document.readyState === 'complete', null, options);
      return this;
    }
    if (event !== 'download') throw new Error(`page event "${event}" is not available in WebKitGTK through WebDriver`);
    const seen = await this.evaluate(() => /** @type {any} */ (window).__downloads.length);
    const got = await this.waitForFunction(
      (n) => /** @type {any} */ (window).__downloads[n] ?? null,
      seen,
      { timeout: options.timeout ?? 30000 },
    );
    const b64 = await this.evaluate(async (href) => {
      const bytes = new Uint8Array(await (await fetch(href)).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, got.href);
    const dir = await mkdtemp(join(this.browser.tmp, 'download-'));
    const path = join(dir, got.name || 'download');
    await writeFile(path, Buffer.from(b64, 'base64'));
    return { suggestedFilename: () => got.name, path: async () => path };
  }

  on(event, fn) {
    if (event !== 'pageerror') throw new Error(`page event "${event}" is not available in WebKitGTK through WebDriver`);
    this.listeners.push(fn);
  }

  report(errors) {
    for (const text of errors ?? []) for (const fn of this.listeners) fn(new Error(text));
  }

  url() {
    return this.context.toTestUrl(this.href);
  }

  /**
   * Playwright's goto waits for the load event; WebKitWebDriver may answer once the document is
   * parsed, before its module scripts have run.
   */
  async goto(url) {
    await this.drainErrors();
    await this.send('POST', '/url', { url: this.context.toServedUrl(url) });
    this.href = await this.send('GET', '/url');
    await this.waitForLoadState();
  }

  reload() {
    return this.goto(this.url());
  }

  async drainErrors() {
    if (this.href === 'about:blank') return;
    try {
      await this.evaluate(() => undefined);
    } catch {
      // A page that cannot run scripts has nothing to report.
    }
  }

  /** As Playwright's; `scriptTimeout` cuts short a script that may never answer. */
  async evaluate(fn, arg, scriptTimeout = 0) {
    const raw = await this.send(
      'POST',
      '/execute/async',
      { script: scriptOf(fn, arg), args: [JSON.stringify(arg === undefined ? null : arg)] },
      scriptTimeout,
    );
    const out = JSON.parse(raw);
    this.href = out.href;
    this.report(out.errors);
    if ('thrown' in out) throw new Error(out.thrown);
    // A value JSON cannot carry (cycles, host objects): an object, as good as a handle for truth.
    if (out.opaque) return {};
    return revive(out.value);
  }

  async waitForFunction(fn, arg, options = {}) {
    const until = Date.now() + (options.timeout || 30000);
    let last = null;
    for (;;) {
      try {
        // A script sent while the page is being replaced may never answer: poll again soon.
        const v = await this.evaluate(fn, arg, 2000);
        if (v) return v;
        last = null;
      } catch (e) {
        last = e;
      }
      if (Date.now() > until) {
        throw new Error(`waitForFunction timed out: ${String(fn).slice(0, 120)}${last ? ` (${last.message})` : ''}`);
      }
      await sleep(typeof options.polling === 'number' ? options.polling : 16);
    }
  }

  waitForLoadState() {
    return this.waitForFunction(() => document.readyState === 'complete');
  }

  waitForTimeout(ms) {
    return sleep(ms);
  }

  /**
   * The box of the element a locator names, scrolled into view, waiting until it exists and
   * shows (Playwright's actionability, in short).
   */
  async element(steps, timeout = 10000) {
    const until = Date.now() + timeout;
    for (;;) {
      const found = await this.evaluate(
        { source: `(steps) => {
          const el = (${resolveSteps})(steps)[0];
          if (!el) return null;
          el.scrollIntoView({ block: 'center', inline: 'center' });
          const r = el.getBoundingClientRect();
          const visible = r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
          return { visible, x: r.x, y: r.y, width: r.width, height: r.height };
        }` },
        steps,
      );
      if (found?.visible) return found;
      if (Date.now() > until) throw new Error(`no visible element for ${JSON.stringify(steps)}`);
      await sleep(30);
    }
  }

  /** A point of an element: `position` from its top left corner, else its centre. */
  async pointOf(steps, options = {}) {
    const r = await this.element(steps);
    const at = options.position ?? { x: r.width / 2, y: r.height / 2 };
    return { x: Math.round(r.x + at.x), y: Math.round(r.y + at.y) };
  }

  click(selector, options = {}) {
    return this.locator(selector).click(options);
  }

  hover(selector, options = {}) {
    return this.locator(selector).hover(options);
  }

  focus(selector) {
    return this.locator(selector).first().call('focus');
  }

  inputValue(selector) {
    return this.locator(selector).first().inputValue();
  }

  isVisible(selector) {
    return this.locator(selector).first().isVisible();
  }

  setInputFiles(selector, files) {
    return this.locator(selector).first().setInputFiles(files);
  }

  selectOption(selector, choice) {
    return this.locator(selector).first().selectOption(choice);
  }

  fill(selector, value) {
    return this.locator(selector).first().fill(value);
  }

  isChecked(selector) {
    return this.locator(selector).first().isChecked();
  }

  press(selector, key) {
    return this.locator(selector).first().press(key);
  }

  locator(selector) {
    return new WebKitLocator(this, stepsOf(selector));
  }

  $$eval(selector, fn, arg) {
    return this.evaluate(
      { source: `([steps, arg]) => (${fn})((${resolveSteps})(steps), arg)` },
      [stepsOf(selector), arg ?? null],
    );
  }

  $eval(selector, fn, arg) {
    return this.evaluate(
      { source: `([steps, arg]) => (${fn})((${resolveSteps})(steps)[0], arg)` },
      [stepsOf(selector), arg ?? null],
    );
  }

  /** Puts files into a file input: WebDriver's element "send keys" with their paths. */
  async sendFiles(steps, paths) {
    await this.evaluate(
      { source: `(steps) => {
        for (const e of document.querySelectorAll('[data-webdriver-target]')) e.removeAttribute('data-webdriver-target');
        (${resolveSteps})(steps)[0].setAttribute('data-webdriver-target', '');
      }` },
      steps,
    );
    const el = await this.send('POST', '/element', { using: 'css selector', value: '[data-webdriver-target]' });
    const id = el['element-6066-11e4-a52e-4f735466cecf'];
    await this.send('POST', `/element/${id}/value`, { text: paths.join('\n') });
  }

  /** WebDriver refuses moves outside the viewport; Playwright's go there, so they end at its edge. */
  async mouseMove(x, y, steps, then = []) {
    const { width, height } = this.context.viewport;
    x = Math.min(Math.max(x, 0), width - 1);
    y = Math.min(Math.max(y, 0), height - 1);
    const from = this.mousePos;
    const actions = [];
    for (let i = 1; i <= steps; i++) {
      actions.push({
        type: 'pointerMove',
        origin: 'viewport',
        duration: 0,
        x: Math.round(from.x + ((x - from.x) * i) / steps),
        y: Math.round(from.y + ((y - from.y) * i) / steps),
      });
    }
    this.mousePos = { x, y };
    actions.push(...then);
    await this.perform([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
  }

  pointer(type, button = 'left') {
    return this.perform([
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type, button: Buttons[button] }] },
    ]);
  }

  keys(actions) {
    return this.perform([{ type: 'key', id: 'keyboard', actions }]);
  }

  async perform(actions) {
    await this.send('POST', '/actions', { actions });
  }

  /** Sets the inner size of the window: the window is sized, measured and corrected once. */
  async setViewportSize({ width, height }) {
    let outer = { width, height };
    for (let i = 0; i < 3; i++) {
      await this.send('POST', '/window/rect', { x: 0, y: 0, ...outer });
      const inner = await this.evaluate(() => [innerWidth, innerHeight]).catch(() => null);
      if (!inner || (inner[0] === width && inner[1] === height)) break;
      // The window's frame only adds to the inner size; an inner size read before the window
      // took the new one (a busy machine) would otherwise correct it below zero.
      outer = {
        width: Math.max(width, outer.width + width - inner[0]),
        height: Math.max(height, outer.height + height - inner[1]),
      };
      await sleep(50);
    }
    this.context.viewport = { width, height };
  }

  viewportSize() {
    return this.context.viewport;
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    await this.drainErrors();
    // A later context may get the same port (origin) again: leave it no storage.
    await this.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    }).catch(() => {});
    await this.send('DELETE', '/actions').catch(() => {});
    await this.send('POST', '/url', { url: 'about:blank' }).catch(() => {});
    this.context.pages = this.context.pages.filter((p) => p !== this);
    this.browser.releaseWindow(this.handle);
  }
}

/**
 * The steps of a selector: CSS, and of Playwright's own syntax the chaining with ">>" and the
 * "text=" engine (the smallest elements whose text holds the words).
 */
function stepsOf(selector) {
  return selector.split('>>').map((part) => {
    const p = part.trim();
    if (p.startsWith('text=')) return { text: p.slice(5).replace(/^"(.*)"$/, '$1'), nth: null };
    if (/^(xpath|css|role|id|data-testid)=/.test(p)) throw new Error(`selector "${p}" is not supported in WebKitGTK here`);
    return { sel: p, nth: null };
  });
}

/**
 * Runs in the page: the elements a locator's steps name. Each step is a CSS selector within
 * the elements so far (or a text to find in them), and optionally one of the matches (nth; -1
 * the last).
 */
function resolveSteps(steps) {
  let scope = [document];
  for (const { sel, text, nth } of steps) {
    let all;
    if (text !== undefined) {
      const has = (e) => e.textContent.toLowerCase().includes(text.toLowerCase());
      all = scope.flatMap((s) => [...s.querySelectorAll('*')].filter((e) => has(e) && ![...e.children].some(has)));
    } else {
      all = scope.flatMap((s) => [...s.querySelectorAll(sel)]);
    }
    scope = nth === null ? all : all.slice(nth < 0 ? all.length + nth : nth).slice(0, 1);
  }
  return scope;
}

class WebKitLocator {
  constructor(page, steps) {
    this.page = page;
    this.steps = steps;
  }
  pick(nth) {
    return new WebKitLocator(this.page, [...this.steps.slice(0, -1), { ...this.steps[this.steps.length - 1], nth }]);
  }
  first() {
    return this.pick(0);
  }
  last() {
    return this.pick(-1);
  }
  nth(i) {
    return this.pick(i);
  }
  locator(selector) {
    return new WebKitLocator(this.page, [...this.steps, ...stepsOf(selector)]);
  }
  /** Runs `body` in the page with `el`, the first element named, and `arg`. */
  on(body, arg) {
    return this.page.evaluate(
      { source: `([steps, arg]) => {
        const el = (${resolveSteps})(steps)[0];
        if (!el) throw new Error('no element for ' + JSON.stringify(steps));
        ${body}
      }` },
      [this.steps, arg ?? null],
    );
  }
  count() {
    return this.page.evaluate({ source: `(steps) => (${resolveSteps})(steps).length` }, this.steps);
  }
  call(method) {
    return this.on(`el[arg]();`, method);
  }
  textContent() {
    return this.on('return el.textContent;');
  }
  innerText() {
    return this.on('return el.innerText;');
  }
  inputValue() {
    return this.on('return el.value;');
  }
  getAttribute(name) {
    return this.on('return el.getAttribute(arg);', name);
  }
  isVisible() {
    return this.page.evaluate(
      { source: `(steps) => {
        const el = (${resolveSteps})(steps)[0];
        if (!el) return false;
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
      }` },
      this.steps,
    );
  }
  async boundingBox() {
    const r = await this.page.element(this.steps);
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  }
  async click(options = {}) {
    const { x, y } = await this.page.pointOf(this.first().steps, options);
    await this.page.mouse.click(x, y, options);
  }
  async hover(options = {}) {
    const { x, y } = await this.page.pointOf(this.first().steps, options);
    await this.page.mouseMove(x, y, 1);
  }
  /** As Playwright does: choose by value or label, then "input" and "change". */
  selectOption(choice) {
    return this.on(
      `const want = typeof arg === 'string' ? { value: arg } : arg;
      const option = [...el.options].find((o) => ('value' in want ? o.value === want.value : o.label === want.label));
      if (!option) throw new Error('no option ' + JSON.stringify(want));
      el.value = option.value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return [option.value];`,
      choice,
    );
  }
  isChecked() {
    return this.on('return el.checked;');
  }
  isEnabled() {
    return this.on('return !el.disabled;');
  }
  /** As Playwright does: focus, set the value, then "input" and "change". */
  fill(value) {
    return this.on(
      `el.focus();
      el.value = arg;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));`,
      String(value),
    );
  }
  async press(key) {
    await this.call('focus');
    await this.page.keyboard.press(key);
  }
  async setChecked(checked) {
    if ((await this.on('return el.checked;')) !== checked) await this.click();
  }
  /** Files by path or as {name, mimeType, buffer}, sent to a file input the WebDriver way. */
  async setInputFiles(files) {
    const paths = [];
    for (const f of Array.isArray(files) ? files : [files]) {
      if (typeof f === 'string') {
        paths.push(f);
      } else {
        const dir = await mkdtemp(join(this.page.browser.tmp, 'upload-'));
        const path = join(dir, f.name);
        await writeFile(path, f.buffer);
        paths.push(path);
      }
    }
    await this.page.sendFiles(this.first().steps, paths);
  }
}

class WebKitContext {
  constructor(browser, options) {
    this.browser = browser;
    this.viewport = options.viewport ?? { width: 1280, height: 720 };
    if (options.deviceScaleFactor && options.deviceScaleFactor !== 1) {
      throw new Error('deviceScaleFactor is not available in WebKitGTK through WebDriver');
    }
    /** @type {Array<string | (() => string)>} */
    this.scripts = [ErrorSpy, DownloadSpy];
    /** @type {Array<{pattern: string, re: RegExp, handler: Function}>} */
    this.routes = [];
    /** The fake clock's time, once a page installs it; pages opened later start there. */
    this.clock = { now: 0 };
    this.pages = [];
    this.server = null;
    this.base = '';
  }

  async addInitScript(fn, arg) {
    this.scripts.push(typeof fn === 'function' ? `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)});` : String(fn));
  }

  /** The context's init scripts as one classic script, first in <head>. */
  injection() {
    const code = this.scripts.map((c) => (typeof c === 'function' ? c() : c)).join('\n').replace(/<\/(script)/gi, '<\\/$1');
    return `<script>${code}</script>`;
  }

  async open() {
    const { server, url } = await this.browser.serve({ inject: () => this.injection(), answer: (path) => this.answer(path) });
    this.server = server;
    this.base = url;
  }

  /** A route's reply for a request, or null to serve the file. */
  answer(path) {
    const route = this.routes.find((r) => r.re.test(this.base + path));
    if (!route) return null;
    let reply = null;
    route.handler({
      fulfill: ({ status = 200, body = '', contentType } = {}) => {
        reply = { status, body, type: contentType };
      },
      continue: () => {},
    });
    return reply;
  }

  toServedUrl(url) {
    return url.startsWith(this.browser.testUrl) ? this.base + url.slice(this.browser.testUrl.length) : url;
  }

  toTestUrl(url) {
    return url.startsWith(this.base) ? this.browser.testUrl + url.slice(this.base.length) : url;
  }

  async newPage() {
    const page = new WebKitPage(this);
    page.handle = await this.browser.takeWindow();
    this.pages.push(page);
    await page.setViewportSize(this.viewport);
    return page;
  }

  /** Only the clipboard, which the web view settings already open as the program does. */
  async grantPermissions(names) {
    const other = names.filter((n) => !n.startsWith('clipboard-'));
    if (other.length) throw new Error(`permissions ${other} are not available in WebKitGTK through WebDriver`);
  }

  /** Only "page": a window the pages open (window.open) becomes a page of this context. */
  async waitForEvent(event, options = {}) {
    if (event !== 'page') throw new Error(`context event "${event}" is not available in WebKitGTK through WebDriver`);
    const browser = this.browser;
    const until = Date.now() + (options.timeout ?? 30000);
    for (;;) {
      const handles = await browser.exclusive(() => browser.session.send('GET', '/window/handles'));
      const owned = new Set([...browser.spare, ...browser.contexts.flatMap((c) => c.pages.map((p) => p.handle))]);
      const handle = handles.find((h) => !owned.has(h));
      if (handle) {
        const page = new WebKitPage(this);
        page.handle = handle;
        this.pages.push(page);
        await page.setViewportSize(this.viewport);
        page.href = await page.send('GET', '/url');
        return page;
      }
      if (Date.now() > until) throw new Error('no new window opened');
      await sleep(30);
    }
  }

  async close() {
    for (const p of [...this.pages]) await p.close();
    if (this.server) await new Promise((ok) => this.server.close(ok));
    this.server = null;
  }
}

/**
 * Starts Xvfb, WebKitWebDriver and one MiniBrowser session.
 * @param {{testUrl: string, serve: (inject: () => string) => Promise<{server: import('node:http').Server, url: string}>}} options
 *   testUrl: the base URL the tests use; serve: starts a server for one context
 */
export async function launchWebKit({ testUrl, serve }) {
  const binary = miniBrowserPath();
  const tmp = await mkdtemp(join(tmpdir(), 'mewlin-webkit-'));
  const children = [];
  // Should the test process end without closing the browser, its children end with it.
  const orphans = () => {
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  };
  process.once('exit', orphans);
  const browser = {
    testUrl,
    serve,
    tmp,
    session: /** @type {WebDriverSession | null} */ (null),
    /** The window commands go to, and the windows no page uses. */
    current: '',
    spare: /** @type {string[]} */ ([]),
    queue: Promise.resolve(),
    /** Runs fn after every command sent before it: one session serves every page. */
    exclusive(fn) {
      const run = browser.queue.then(fn);
      browser.queue = run.catch(() => {});
      return run;
    },
    /** A window for a new page: a spare one, else a new one. */
    takeWindow() {
      if (browser.spare.length > 0) return Promise.resolve(/** @type {string} */ (browser.spare.pop()));
      return browser.exclusive(async () => (await browser.session.send('POST', '/window/new', { type: 'window' })).handle);
    },
    releaseWindow(handle) {
      browser.spare.push(handle);
    },
    contexts: /** @type {WebKitContext[]} */ ([]),
    async newContext(options = {}) {
      const context = new WebKitContext(browser, options);
      await context.open();
      browser.contexts.push(context);
      return context;
    },
    /** A page in a context of its own, closed with the page. */
    async newPage(options = {}) {
      const context = await browser.newContext(options);
      const page = await context.newPage();
      const close = page.close.bind(page);
      page.close = async () => {
        await close();
        await context.close();
      };
      return page;
    },
    async close() {
      for (const c of browser.contexts) await c.close().catch(() => {});
      if (browser.session) await browser.session.send('DELETE', '').catch(() => {});
      for (const child of [...children].reverse()) await stop(child);
      process.off('exit', orphans);
      await rm(tmp, { recursive: true, force: true });
    },
  };
  try {
    // A private display: the number comes back on fd 3 once the server is ready.
    const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    children.push(xvfb.child);
    const display = await Promise.race([
      new Promise((ok, fail) => {
        let text = '';
        xvfb.child.stdio[3].on('data', (d) => {
          text += d;
          if (text.includes('\n')) ok(`:${text.trim()}`);
        });
        xvfb.child.once('exit', () => fail(new Error('Xvfb ended before it was ready')));
      }),
      xvfb.failed,
    ]);
    const home = join(tmp, 'home');
    const env = {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      NO_AT_BRIDGE: '1',
      GST_PLUGIN_FEATURE_RANK: 'fakeaudiosink:MAX',
    };
    const port = await freePort();
    const driver = start('WebKitWebDriver', [`--port=${port}`], { env, stdio: process.env.MEWLIN_WEBKIT_LOG ? 'inherit' : 'ignore' });
    children.push(driver.child);
    const base = `http://127.0.0.1:${port}`;
    const until = Date.now() + 15000;
    for (;;) {
      const ready = await fetch(`${base}/status`)
        .then((r) => r.json())
        .then((j) => j.value?.ready !== false)
        .catch(() => false);
      if (ready) break;
      if (Date.now() > until) throw new Error('WebKitWebDriver did not answer');
      await Promise.race([sleep(50), driver.failed]);
    }
    const res = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...ProgramSettings] } } },
      }),
    });
    const value = (await res.json()).value;
    if (!value?.sessionId) throw new Error(`no WebKitGTK session: ${JSON.stringify(value)}`);
    browser.session = new WebDriverSession(base, value.sessionId);
    await browser.session.send('POST', '/timeouts', { script: ScriptTimeout, pageLoad: 30000 });
    browser.current = await browser.session.send('GET', '/window');
    browser.spare.push(browser.current);
  } catch (e) {
    await browser.close();
    throw e;
  }
  return browser;
}
