// The browser tests' second engine: WebKitGTK, the engine users get, driven over W3C WebDriver
// (WebKitWebDriver starting MiniBrowser on a private Xvfb). Exposes the part of Playwright's
// Browser, BrowserContext and Page interfaces the tests use, so a test body runs unchanged in
// both engines. WebDriver has no init scripts: each context gets its own server (its own
// origin, so storage starts empty) that puts the context's init scripts first in every page's
// head. What WebDriver cannot do (page clock, routing, file choosers, downloads, permissions,
// device scale) throws, and the tests that need it run in Chromium only.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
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

const Buttons = { left: 0, middle: 1, right: 2 };

/** Records the page's uncaught errors for `page.on('pageerror')`; runs first in every page. */
const ErrorSpy = `(() => {
  const list = (window.__pageErrors = []);
  addEventListener('error', (e) => list.push(e.message || String(e.error)));
  addEventListener('unhandledrejection', (e) => list.push(String(e.reason && e.reason.message || e.reason)));
})();`;

/** A function (or expression text) and its argument as a script run in the page. */
function scriptOf(fn, arg) {
  const src = typeof fn === 'function' ? String(fn) : `() => (${fn})`;
  return `const done = arguments[arguments.length - 1];
const drain = () => { const l = window.__pageErrors || []; window.__pageErrors = []; return l; };
const out = (o) => done(JSON.stringify({ ...o, errors: drain(), href: location.href }));
Promise.resolve().then(() => (${src})(JSON.parse(arguments[0]))).then(
  (v) => out(v === undefined ? { undef: true } : { value: v }),
  (e) => out({ thrown: String((e && e.stack) || e) }));`;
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
    this.session = context.browser.session;
    this.listeners = [];
    this.href = 'about:blank';
    this.closed = false;
    this.mousePos = { x: 0, y: 0 };
    this.mouse = {
      move: (x, y, options = {}) => this.mouseMove(x, y, options.steps ?? 1),
      down: (options = {}) => this.pointer('pointerDown', options.button),
      up: (options = {}) => this.pointer('pointerUp', options.button),
      click: async (x, y, options = {}) => {
        await this.mouseMove(x, y, 1);
        await this.pointer('pointerDown', options.button);
        await this.pointer('pointerUp', options.button);
      },
    };
    this.keyboard = {
      press: (key) => this.keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]),
      down: (key) => this.keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => this.keys([{ type: 'keyUp', value: keyValue(key) }]),
      type: (text) => this.keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    };
    const unsupported = (what) => () => {
      throw new Error(`${what} is not available in WebKitGTK through WebDriver`);
    };
    this.clock = new Proxy({}, { get: (_, name) => unsupported(`page.clock.${String(name)}`) });
    this.route = unsupported('page.route');
    this.unroute = unsupported('page.unroute');
    this.setInputFiles = unsupported('page.setInputFiles');
    this.waitForEvent = unsupported('page.waitForEvent');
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

  async goto(url) {
    await this.drainErrors();
    await this.session.send('POST', '/url', { url: this.context.toServedUrl(url) });
    this.href = await this.session.send('GET', '/url');
  }

  async reload() {
    await this.drainErrors();
    await this.session.send('POST', '/refresh', {});
  }

  async drainErrors() {
    if (this.href === 'about:blank') return;
    try {
      await this.evaluate(() => undefined);
    } catch {
      // A page that cannot run scripts has nothing to report.
    }
  }

  async evaluate(fn, arg) {
    const raw = await this.session.send('POST', '/execute/async', {
      script: scriptOf(fn, arg),
      args: [JSON.stringify(arg === undefined ? null : arg)],
    });
    const out = JSON.parse(raw);
    this.href = out.href;
    this.report(out.errors);
    if ('thrown' in out) throw new Error(out.thrown);
    return out.undef ? undefined : out.value;
  }

  async waitForFunction(fn, arg, options = {}) {
    const until = Date.now() + (options.timeout || 30000);
    let last = null;
    for (;;) {
      try {
        const v = await this.evaluate(fn, arg);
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

  waitForTimeout(ms) {
    return sleep(ms);
  }

  /** The element of a CSS selector, waiting for it to exist (Playwright's actionability, in short). */
  async element(selector, index = 0, timeout = 10000) {
    if (selector.includes('>>') || /^(text|xpath)=/.test(selector)) {
      throw new Error(`selector "${selector}" is Playwright's own; use CSS in tests that run in WebKitGTK`);
    }
    const until = Date.now() + timeout;
    for (;;) {
      const found = await this.evaluate(
        ([s, i]) => {
          const el = document.querySelectorAll(s)[i];
          if (!el) return null;
          el.scrollIntoView({ block: 'center', inline: 'center' });
          const r = el.getBoundingClientRect();
          const style = getComputedStyle(el);
          return { visible: r.width > 0 && r.height > 0 && style.visibility !== 'hidden', x: r.x + r.width / 2, y: r.y + r.height / 2 };
        },
        [selector, index],
      );
      if (found?.visible) return found;
      if (Date.now() > until) throw new Error(`no visible element for "${selector}"`);
      await sleep(30);
    }
  }

  async click(selector, options = {}) {
    const { x, y } = await this.element(selector, options.index ?? 0);
    await this.mouse.click(Math.round(x), Math.round(y), options);
  }

  async hover(selector) {
    const { x, y } = await this.element(selector);
    await this.mouseMove(Math.round(x), Math.round(y), 1);
  }

  focus(selector) {
    return this.evaluate((s) => /** @type {HTMLElement} */ (document.querySelector(s)).focus(), selector);
  }

  inputValue(selector) {
    return this.evaluate((s) => /** @type {HTMLInputElement} */ (document.querySelector(s)).value, selector);
  }

  isVisible(selector) {
    return this.evaluate((s) => {
      const el = document.querySelector(s);
      if (!el) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
    }, selector);
  }

  locator(selector) {
    return new WebKitLocator(this, selector, 0);
  }

  async mouseMove(x, y, steps) {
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
    await this.session.send('POST', '/actions', { actions });
  }

  /** Sets the inner size of the window: the window is sized, measured and corrected once. */
  async setViewportSize({ width, height }) {
    let outer = { width, height };
    for (let i = 0; i < 3; i++) {
      await this.session.send('POST', '/window/rect', { x: 0, y: 0, ...outer });
      const inner = await this.evaluate(() => [innerWidth, innerHeight]).catch(() => null);
      if (!inner || (inner[0] === width && inner[1] === height)) break;
      outer = { width: outer.width + width - inner[0], height: outer.height + height - inner[1] };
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
    await this.session.send('DELETE', '/actions').catch(() => {});
    await this.session.send('POST', '/url', { url: 'about:blank' }).catch(() => {});
    this.context.pages = this.context.pages.filter((p) => p !== this);
    this.context.browser.openPage = null;
  }
}

class WebKitLocator {
  constructor(page, selector, index) {
    this.page = page;
    this.selector = selector;
    this.index = index;
  }
  first() {
    return new WebKitLocator(this.page, this.selector, 0);
  }
  nth(i) {
    return new WebKitLocator(this.page, this.selector, i);
  }
  count() {
    return this.page.evaluate((s) => document.querySelectorAll(s).length, this.selector);
  }
  read(what) {
    return this.page.evaluate(
      ([s, i, w]) => {
        const el = /** @type {any} */ (document.querySelectorAll(s)[i]);
        if (!el) throw new Error(`no element for "${s}"`);
        return w === 'text' ? el.textContent : w === 'inner' ? el.innerText : el.value;
      },
      [this.selector, this.index, what],
    );
  }
  textContent() {
    return this.read('text');
  }
  innerText() {
    return this.read('inner');
  }
  inputValue() {
    return this.read('value');
  }
  click(options = {}) {
    return this.page.click(this.selector, { ...options, index: this.index });
  }
  isVisible() {
    return this.page.isVisible(this.selector);
  }
  /** As Playwright does: set the value, then "input" and "change". */
  selectOption(value) {
    return this.page.evaluate(
      ([s, i, v]) => {
        const el = /** @type {HTMLSelectElement} */ (document.querySelectorAll(s)[i]);
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return [v];
      },
      [this.selector, this.index, String(value)],
    );
  }
  async setChecked(checked) {
    const now = await this.page.evaluate(
      ([s, i]) => /** @type {HTMLInputElement} */ (document.querySelectorAll(s)[i]).checked,
      [this.selector, this.index],
    );
    if (now !== checked) await this.click();
  }
  setInputFiles() {
    throw new Error('setInputFiles is not available in WebKitGTK through WebDriver');
  }
}

class WebKitContext {
  constructor(browser, options) {
    this.browser = browser;
    this.viewport = options.viewport ?? { width: 1280, height: 720 };
    if (options.deviceScaleFactor && options.deviceScaleFactor !== 1) {
      throw new Error('deviceScaleFactor is not available in WebKitGTK through WebDriver');
    }
    this.scripts = [ErrorSpy];
    this.pages = [];
    this.server = null;
    this.base = '';
  }

  async addInitScript(fn, arg) {
    this.scripts.push(typeof fn === 'function' ? `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)});` : String(fn));
  }

  /** The context's init scripts as one classic script, first in <head>. */
  injection() {
    const code = this.scripts.join('\n').replace(/<\/(script)/gi, '<\\/$1');
    return `<script>${code}</script>`;
  }

  async open() {
    const { server, url } = await this.browser.serve(() => this.injection());
    this.server = server;
    this.base = url;
  }

  toServedUrl(url) {
    return url.startsWith(this.browser.testUrl) ? this.base + url.slice(this.browser.testUrl.length) : url;
  }

  toTestUrl(url) {
    return url.startsWith(this.base) ? this.browser.testUrl + url.slice(this.base.length) : url;
  }

  async newPage() {
    if (this.browser.openPage && !this.browser.openPage.closed) {
      throw new Error('one page at a time in WebKitGTK through WebDriver');
    }
    const page = new WebKitPage(this);
    this.browser.openPage = page;
    this.pages.push(page);
    await page.setViewportSize(this.viewport);
    return page;
  }

  grantPermissions() {
    throw new Error('permissions are not available in WebKitGTK through WebDriver');
  }

  waitForEvent() {
    throw new Error('context events are not available in WebKitGTK through WebDriver');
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
  const browser = {
    testUrl,
    serve,
    session: /** @type {WebDriverSession | null} */ (null),
    openPage: null,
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
      for (const child of children.reverse()) await stop(child);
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
    const driver = start('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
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
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
      }),
    });
    const value = (await res.json()).value;
    if (!value?.sessionId) throw new Error(`no WebKitGTK session: ${JSON.stringify(value)}`);
    browser.session = new WebDriverSession(base, value.sessionId);
    await browser.session.send('POST', '/timeouts', { script: 60000, pageLoad: 30000 });
  } catch (e) {
    await browser.close();
    throw e;
  }
  return browser;
}
