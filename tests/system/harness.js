// A private X desktop for the system tests and the host benchmark: Xvfb, a session bus, openbox
// and xcompmgr, the native host in a throw-away profile, and the means to press keys, use the
// mouse, read the screen and read the pages' stored records. Every process started here is
// ended by its own pid in stop(), also when a test fails.
import { spawn, execFile, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

export const projectRoot = fileURLToPath(new URL('../..', import.meta.url));
/** The host under test; MEWLIN_HOST_BINARY points the suite at another build. */
export const hostBinary = process.env.MEWLIN_HOST_BINARY || join(projectRoot, 'build/host/mewlin');
export const outDir = join(projectRoot, 'build/system');
export const ScreenW = 1280;
export const ScreenH = 800;

const helperSources = [
  { out: 'xtest-key', src: 'tools/xtest-key.c', libs: ['-lX11', '-lXtst', '-lm'] },
  { out: 'clickpad', src: 'tests/system/clickpad.c', libs: ['-lX11'] },
];

/** The settings window's title, and the fill of its chosen tab's pill. */
export const SettingsTitle = '^喵趣 · 设置$';
const SettingsTabOnRgb = [0xb0, 0x6a, 0x7d];

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/** Why the suite cannot run here, or null when it can. */
export function missingHost() {
  return existsSync(hostBinary) ? null : `${hostBinary} is missing: build the host first (make test does)`;
}

/** Compiles the X helpers into build/system when their sources are newer. */
export function buildHelpers() {
  mkdirSync(outDir, { recursive: true });
  for (const h of helperSources) {
    const out = join(outDir, h.out);
    const src = join(projectRoot, h.src);
    if (existsSync(out) && statSync(out).mtimeMs >= statSync(src).mtimeMs) continue;
    // Built aside and renamed, so a run that starts meanwhile never sees half a file.
    const tmp = `${out}.${process.pid}`;
    const r = spawnSync('cc', ['-O2', '-Wall', '-Wextra', '-o', tmp, src, ...h.libs], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`building ${h.out} failed:\n${r.stderr || r.error}`);
    renameSync(tmp, out);
  }
}

export const helper = (name) => join(outDir, name);

/** The StatusNotifier host the tray tests run, and the object path of the program's tray item. */
export const IndicatorService = '/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service';
export const TrayItemPath = '/org/ayatana/NotificationItem/com_mewlin_Mewlin';

/**
 * The case wrapper of one test file: runs a case and, when it fails, keeps a screenshot of the
 * desktop as failed-<file>-<case>.png in the output folder and adds its path and the end of the
 * host's output to the error.
 * @param {string} file names the screenshots
 * @param {() => {desk?: Desktop, host?: {log(): string} | null}} running the file's desktop and
 *   host as they are when a case fails (either may be missing yet, or replaced by a restart)
 * @returns {(name: string, fn: () => Promise<void>) => () => Promise<void>}
 */
export function failureShots(file, running) {
  return (name, fn) => async () => {
    try {
      await fn();
    } catch (e) {
      const { desk, host } = running();
      const saved = await desk?.screenshot(join(outDir, `failed-${file}-${name}.png`)).catch(() => null);
      const log = host ? host.log().slice(-3000) : '';
      if (e instanceof Error) e.message += `${saved ? `\nscreenshot: ${saved}` : ''}${log ? `\nhost output:\n${log}` : ''}`;
      throw e;
    }
  };
}

/** '#rrggbb' or 'rrggbb' → [r, g, b] */
export function parseHex(hex) {
  const h = hex.replace(/^#/, '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
}

/** [r, g, b] → 'rrggbb' */
export const toHex = (rgb) => rgb.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

/** 'rgba(r,g,b,a)' → [r, g, b, a] */
export function parseRgba(text) {
  const m = /rgba?\(([^)]+)\)/.exec(text);
  if (!m) throw new Error(`not an rgb(a) colour: ${text}`);
  const [r, g, b, a = 1] = m[1].split(',').map(Number);
  return [r, g, b, a];
}

/** The colour of `top` (rgba) painted over `under` (opaque rgb). */
export function over(top, under) {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a));
}

/** A screen grab: rows of RGB bytes. */
export class Image {
  constructor(width, height, data) {
    this.width = width;
    this.height = height;
    this.data = data;
  }

  static fromPpm(buf) {
    const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(buf.subarray(0, 64).toString('latin1'));
    if (!m) throw new Error('not a PPM image');
    const [w, h] = [Number(m[1]), Number(m[2])];
    return new Image(w, h, buf.subarray(m[0].length, m[0].length + w * h * 3));
  }

  pixel(x, y) {
    const i = (Math.round(y) * this.width + Math.round(x)) * 3;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }

  /** How many pixels of the rectangle lie within `tol` of `rgb` in every channel. */
  count(rect, rgb, tol) {
    let n = 0;
    for (let y = Math.max(0, Math.floor(rect.y)); y < Math.min(this.height, Math.ceil(rect.y + rect.h)); y++) {
      for (let x = Math.max(0, Math.floor(rect.x)); x < Math.min(this.width, Math.ceil(rect.x + rect.w)); x++) {
        const p = this.pixel(x, y);
        if (Math.abs(p[0] - rgb[0]) <= tol && Math.abs(p[1] - rgb[1]) <= tol && Math.abs(p[2] - rgb[2]) <= tol) n++;
      }
    }
    return n;
  }

  ppm() {
    return Buffer.concat([Buffer.from(`P6\n${this.width} ${this.height}\n255\n`), this.data]);
  }
}

/** A condition for `watch`: at least `min` pixels of the rectangle near (or far from) `rgb`. */
export function cond(rect, rgb, tol, mode, min) {
  const r = [rect.x, rect.y, rect.w, rect.h].map((v) => Math.round(v));
  return `${r.join(',')},${toHex(rgb)},${tol},${mode},${min}`;
}

/** Pids of `pid` and all its descendants, parents first. */
export function processTree(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return out;
}

/** The command name of a process ('' when it is gone). */
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** CPU time (user + system, clock ticks) of each process, by pid; gone ones are left out. */
export function cpuTicks(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(pid, Number(f[11]) + Number(f[12]));
    } catch {
      // gone
    }
  }
  return out;
}

/** Context switches so far of every thread of the processes, voluntary and not: each is a wake-up. */
export function switchCount(pids) {
  let n = 0;
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      try {
        const st = readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8');
        n += Number(/\bvoluntary_ctxt_switches:\s+(\d+)/.exec(st)?.[1] ?? 0);
        n += Number(/nonvoluntary_ctxt_switches:\s+(\d+)/.exec(st)?.[1] ?? 0);
      } catch {
        // the thread ended
      }
    }
  }
  return n;
}

/**
 * Memory of each process in kB, by pid (gone ones are left out): `pss`, its share of every page
 * it maps, and `dirty`, the pages it has written that no other process shares (heaps, stacks,
 * caches it filled). PSS, and even private clean pages, move when other programs using the same
 * libraries start or end; private dirty memory does not, so it is the one to watch for leaks.
 */
export function memoryKb(pids) {
  const out = new Map();
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
      out.set(pid, { pss: field('Pss'), dirty: field('Private_Dirty') });
    } catch {
      // gone
    }
  }
  return out;
}

/** Clock ticks per second of /proc's CPU times. */
export const ClockTicks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;

/** Whether a process of that pid is still there. */
export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Ends each pid: SIGTERM, then SIGKILL for what is left after `graceMs`. */
export async function endPids(pids, graceMs = 3000) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const until = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < until) await sleep(50);
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

/** Every live desktop, so an abrupt exit or Ctrl+C still ends its processes. */
const liveDesktops = new Set();
process.on('exit', () => {
  for (const d of liveDesktops) d.killNow();
});
for (const [signal, code] of /** @type {const} */ ([['SIGINT', 130], ['SIGTERM', 143]])) {
  process.once(signal, () => process.exit(code));
}

export class Desktop {
  /**
   * Starts Xvfb on a free display with a session bus, and by default openbox and xcompmgr -n.
   * `monitors: 2`: Xorg with the dummy driver instead, whose second output (DUMMY1) the caller
   * turns on with xrandr; Xvfb has a single RandR output. `screen`: Xvfb's size, [w, h].
   * @param {{windowManager?: boolean, compositor?: boolean, monitors?: number, screen?: number[]}} [options]
   */
  static async start(options = {}) {
    buildHelpers();
    const d = new Desktop();
    liveDesktops.add(d);
    try {
      await d.init(options);
    } catch (e) {
      await d.stop();
      throw e;
    }
    return d;
  }

  constructor() {
    this.home = mkdtempSync(join(tmpdir(), 'mewlin-system-'));
    /** @type {{pid: number, name: string, tree?: boolean}[]} */
    this.procs = [];
    this.display = '';
    this.env = {};
  }

  async init({ windowManager = true, compositor = true, monitors = 1, screen = [ScreenW, ScreenH] }) {
    const h = this.home;
    for (const dir of ['data', 'config', 'cache', 'runtime']) mkdirSync(join(h, dir), { recursive: true, mode: 0o700 });

    const xvfb =
      monitors > 1
        ? spawn('Xorg', ['-displayfd', '3', '-config', this.dummyConfig(monitors), '-noreset', '-nolisten', 'tcp', '-logfile', join(h, 'Xorg.log')], {
            stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
          })
        : spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen[0]}x${screen[1]}x24`, '-nolisten', 'tcp'], {
            stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
          });
    this.track(xvfb, 'Xvfb');
    let xvfbErr = '';
    xvfb.stderr.on('data', (b) => (xvfbErr += b));
    const number = await new Promise((ok, fail) => {
      let text = '';
      xvfb.stdio[3].on('data', (b) => {
        text += b;
        if (text.includes('\n')) ok(text.trim());
      });
      xvfb.on('exit', (code) => fail(new Error(`Xvfb ended (${code}): ${xvfbErr}`)));
    });
    this.display = `:${number}`;

    this.env = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      DISPLAY: this.display,
      HOME: h,
      XDG_DATA_HOME: join(h, 'data'),
      XDG_CONFIG_HOME: join(h, 'config'),
      XDG_CACHE_HOME: join(h, 'cache'),
      XDG_RUNTIME_DIR: join(h, 'runtime'),
      LANG: 'C.UTF-8',
      NO_AT_BRIDGE: '1',
      GST_PLUGIN_FEATURE_RANK: 'fakeaudiosink:MAX',
    };
    if (process.env.TZ) this.env.TZ = process.env.TZ;

    // Its complaint about the open-file limit is noise here.
    this.env.DBUS_SESSION_BUS_ADDRESS = await this.startBus(this.env);

    if (windowManager) {
      this.track(spawn('openbox', ['--sm-disable'], { env: this.env, stdio: 'ignore' }), 'openbox');
      await this.until(() => this.ok(helper('xtest-key'), ['--owner', 'WM_S0']), 10000, 'openbox did not start');
    }
    if (compositor) {
      this.track(spawn('xcompmgr', ['-n'], { env: this.env, stdio: 'ignore' }), 'xcompmgr');
      await this.until(() => this.ok(helper('xtest-key'), ['--owner', '_NET_WM_CM_S0']), 10000, 'xcompmgr did not start');
    }
  }

  /**
   * An Xorg configuration for the dummy driver: room for `monitors` outputs of 1280 × 800
   * side by side, the first one on; no input devices but the server's own (XTEST drives them).
   */
  dummyConfig(monitors) {
    const file = join(this.home, 'xorg.conf');
    writeFileSync(
      file,
      `Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${monitors * 1280} 800
    Modes "1280x800"
  EndSubSection
EndSection
`,
    );
    return file;
  }

  /** Remembers a child so stop() ends it; `tree`: end its descendants too. */
  /** Starts a session bus of its own for `env`'s programs; answers its address. */
  async startBus(env) {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    this.track(bus, 'dbus-daemon');
    return new Promise((ok, fail) => {
      createInterface({ input: bus.stdout }).once('line', ok);
      bus.on('exit', (code) => fail(new Error(`dbus-daemon ended (${code})`)));
    });
  }

  track(child, name, tree = false) {
    this.procs.push({ pid: child.pid, name, tree });
    return child;
  }

  /** Runs a command to its end; rejects when it fails. */
  run(cmd, args, { encoding = 'utf8' } = {}) {
    return new Promise((ok, fail) => {
      execFile(cmd, args, { env: this.env, encoding, maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
        if (err) fail(new Error(`${cmd} ${args.join(' ')}: ${err.message}${stderr ? `\n${stderr}` : ''}`));
        else ok(stdout);
      });
    });
  }

  /** Whether a command exits 0. */
  ok(cmd, args) {
    return this.run(cmd, args).then(
      () => true,
      () => false,
    );
  }

  /** Polls `fn` until it returns a truthy value; throws `message` after `timeoutMs`. */
  async until(fn, timeoutMs, message, everyMs = 100) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await fn();
      if (v) return v;
      if (Date.now() > end) throw new Error(message);
      await sleep(everyMs);
    }
  }

  /** Starts the native host (or `command`) and returns its child process. */
  startHost({ command = hostBinary, args = [], env = {} } = {}) {
    let log = '';
    const child = spawn(command, args, { env: { ...this.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (b) => (log = (log + b).slice(-20000)));
    child.stderr.on('data', (b) => (log = (log + b).slice(-20000)));
    this.track(child, 'host', true);
    return { child, pid: child.pid, log: () => log };
  }

  /**
   * Ends a host started here with SIGTERM and waits for its web processes too: they outlive it
   * for a moment, and until the storage process has gone it may still hold the database locked.
   */
  async endHost(host, timeoutMs = 10000) {
    const tree = processTree(host.pid);
    const running = host.child.exitCode === null && host.child.signalCode === null;
    const ended = running ? new Promise((ok) => host.child.once('exit', ok)) : Promise.resolve();
    process.kill(host.pid, 'SIGTERM');
    await ended;
    const left = () => tree.filter(alive);
    await this.until(() => left().length === 0, timeoutMs, `the host's processes did not end: ${left().map(processName)}`, 50);
  }

  /**
   * Starts the program and waits for its stage window to show: the host, the window, and the
   * window's place and geometry as first seen.
   */
  async startStage() {
    const host = this.startHost();
    const stage = await this.waitForWindow('^Mewlin$', { visible: true, timeoutMs: 90000 });
    const info = await this.windowInfo(stage);
    return { host, stage, info, at: { x: info.x, y: info.y } };
  }

  /** A method call on the session bus; answers what gdbus prints. */
  gdbus(dest, path, method, ...args) {
    return this.run('gdbus', ['call', '--session', '-d', dest, '-o', path, '-m', method, '--', ...args]);
  }

  /** A property of the StatusNotifier watcher, '' while there is none. */
  trayWatcher(prop) {
    return this.gdbus(
      'org.kde.StatusNotifierWatcher',
      '/StatusNotifierWatcher',
      'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierWatcher',
      prop,
    ).catch(() => '');
  }

  /** Starts a StatusNotifier host (the indicator service) and waits until it has registered. */
  async startTrayHost() {
    this.track(spawn(IndicatorService, [], { env: this.env, stdio: 'ignore' }), 'indicator service');
    // The watcher's object appears before its host registers; an indicator created in between
    // finds no host and stays unannounced, so wait for the host itself.
    await this.until(
      async () => /true/.test(await this.trayWatcher('IsStatusNotifierHostRegistered')),
      10000,
      'the StatusNotifier host did not start',
    );
  }

  /** The bus name of the program's tray item, once the program has announced it. */
  trayItem() {
    return this.until(
      async () => /'(:[\d.]+)\/org\/ayatana\/NotificationItem\/com_mewlin_Mewlin'/.exec(await this.trayWatcher('RegisteredStatusNotifierItems'))?.[1],
      20000,
      'the tray icon was not announced',
    );
  }

  /** Ids of the windows whose name matches the regular expression. */
  async findWindows(nameRegex, { visible = false } = {}) {
    const args = ['search', ...(visible ? ['--onlyvisible'] : []), '--name', nameRegex];
    const out = await this.run('xdotool', args).catch(() => '');
    return out.split('\n').filter(Boolean).map(Number);
  }

  async waitForWindow(nameRegex, { visible = true, timeoutMs = 60000 } = {}) {
    const ids = await this.until(
      async () => {
        const found = await this.findWindows(nameRegex, { visible });
        return found.length ? found : null;
      },
      timeoutMs,
      `no ${visible ? 'visible ' : ''}window named ${nameRegex} within ${timeoutMs} ms`,
      200,
    );
    return ids[0];
  }

  /**
   * The settings window once shown with its page drawn (its tab bar's chosen pill): the window
   * shows while its page still loads, and keys sent before the page runs are lost.
   */
  async waitForSettings(timeoutMs = 20000) {
    const win = await this.waitForWindow(SettingsTitle, { visible: true, timeoutMs });
    await this.until(
      async () => {
        const info = await this.windowInfo(win);
        const whole = { x: 0, y: 0, w: info.width, h: info.height };
        const img = await this.grab({ ...whole, x: info.x, y: info.y });
        return img.count(whole, SettingsTabOnRgb, 8) > 200;
      },
      timeoutMs,
      'the settings page was not drawn',
      200,
    );
    return win;
  }

  /** Position (absolute, of the client area), size and map state of a window. */
  async windowInfo(wid) {
    // xwininfo walks the window tree and reads the frame's geometry, which the window manager
    // changes as windows come and go (a frame destroyed as a window leaves fullscreen): such a
    // query is tried again.
    let out = '';
    for (let attempt = 1; ; attempt++) {
      try {
        out = await this.run('xwininfo', ['-id', String(wid)]);
        break;
      } catch (e) {
        if (attempt >= 5 || !/Can't query window tree|Can't get frame geometry/.test(String(e))) throw e;
        await sleep(20);
      }
    }
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
    return {
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapState: /Map State:\s+(\w+)/.exec(out)?.[1] ?? '',
    };
  }

  /** One property of a window as xprop prints it after the '=' (or '' when unset). */
  async property(wid, name) {
    const out = await this.run('xprop', ['-id', String(wid), name]);
    const i = out.indexOf('=');
    return i < 0 ? '' : out.slice(i + 1).trim();
  }

  /** The screen's pixels in a rectangle (whole screen by default). */
  async grab(rect = { x: 0, y: 0, w: ScreenW, h: ScreenH }) {
    const r = [rect.x, rect.y, rect.w, rect.h].map((v) => String(Math.round(v)));
    const buf = await this.run(helper('xtest-key'), ['--grab', ...r], { encoding: 'buffer' });
    return Image.fromPpm(buf);
  }

  /** Saves the whole screen as a PNG (for looking at a failure); returns the path. */
  async screenshot(path) {
    const img = await this.grab();
    const ppm = `${path}.ppm`;
    writeFileSync(ppm, img.ppm());
    await this.run('/usr/bin/convert', [ppm, path]);
    rmSync(ppm, { force: true });
    return path;
  }

  /** Presses exactly the keycode of a keysym, holds it, releases it. */
  key(keysym, holdMs = 60) {
    return this.run(helper('xtest-key'), [keysym, String(holdMs)]);
  }

  /** Where the pointer is, in screen pixels. */
  async pointer() {
    const out = await this.run('xdotool', ['getmouselocation', '--shell']);
    return { x: Number(/X=(-?\d+)/.exec(out)?.[1] ?? 0), y: Number(/Y=(-?\d+)/.exec(out)?.[1] ?? 0) };
  }

  /**
   * Moves the pointer as a mouse does, with motion events (xdotool warps it, which the host
   * sees only at its next idle sample, up to a second later).
   */
  pointerTo(x, y) {
    return this.run(helper('xtest-key'), ['--pointer', '0.03', String(Math.round(x)), String(Math.round(y)), '0']);
  }

  /**
   * Rests the pointer just inside the stage's top-left corner, where the stage takes its
   * function keys; answers a function that puts the pointer back.
   */
  async pointAtStage() {
    let stage = null;
    for (const id of await this.findWindows('^Mewlin$', { visible: true })) {
      const info = await this.windowInfo(id);
      if (!stage || info.width * info.height > stage.width * stage.height) stage = info;
    }
    if (!stage) throw new Error('no stage window to point at');
    const back = await this.pointer();
    await this.pointerTo(stage.x + 3, stage.y + 3);
    // The host takes the keys once its poller has seen the pointer arrive.
    await sleep(100);
    return () => this.pointerTo(back.x, back.y);
  }

  /** Presses a function key as the stage's shortcut: with the pointer over the stage. */
  async stageKey(keysym, holdMs = 60) {
    const back = await this.pointAtStage();
    await this.key(keysym, holdMs);
    await sleep(50);
    await back();
  }

  /**
   * Waits until every condition holds (see `cond`), pressing `press` = [keysym, holdMs] first.
   * Resolves {ms, ns} or null on time-out; throws when the conditions held before the press.
   */
  async watch(conditions, { timeoutMs = 2000, press } = {}) {
    const args = ['--watch', String(timeoutMs), ...(press ? ['--press', press[0], String(press[1])] : []), ...conditions];
    const out = await new Promise((ok) => {
      execFile(helper('xtest-key'), args, { env: this.env }, (_err, stdout) => ok(String(stdout).trim()));
    });
    if (out === 'already') throw new Error('the watched picture was there before the key press');
    const m = /^ok (\S+) (\d+)/.exec(out);
    return m ? { ms: Number(m[1]), ns: BigInt(m[2]) } : null;
  }

  mouseMove(x, y) {
    return this.run('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y))]);
  }

  mouseDown(button = 1) {
    return this.run('xdotool', ['mousedown', String(button)]);
  }

  mouseUp(button = 1) {
    return this.run('xdotool', ['mouseup', String(button)]);
  }

  /** Moves to (x, y), rests, and presses the button long enough for a poller to see it. */
  async click(x, y, { button = 1, holdMs = 120 } = {}) {
    await this.mouseMove(x, y);
    await sleep(60);
    await this.mouseDown(button);
    await sleep(holdMs);
    await this.mouseUp(button);
  }

  /**
   * Starts a plain window of one colour (see clickpad.c) and follows what it reports.
   * @returns {Promise<{wid: number, lines: string[], waitFor: (re: RegExp, ms?: number) => Promise<string | null>}>}
   */
  async startClickpad(rect, colour) {
    const child = spawn(helper('clickpad'), [rect.x, rect.y, rect.w, rect.h, colour].map(String), {
      env: this.env,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.track(child, 'clickpad');
    const lines = [];
    createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
    const waitFor = async (re, ms = 3000) => {
      const end = Date.now() + ms;
      for (;;) {
        const hit = lines.find((l) => re.test(l));
        if (hit) return hit;
        if (Date.now() > end) return null;
        await sleep(20);
      }
    };
    const ready = await waitFor(/^ready /, 10000);
    if (!ready) throw new Error('clickpad did not start');
    return { wid: Number(ready.split(' ')[1]), lines, waitFor };
  }

  /** The pages' local storage file under the profile, or null before the first write. */
  localStorageFile() {
    const found = [];
    const walk = (dir) => {
      let entries = [];
      try {
        entries = readdirSync(dir, { withFileTypes: true });
      } catch {
        return;
      }
      for (const e of entries) {
        const p = join(dir, e.name);
        if (e.isDirectory()) walk(p);
        else if (e.name.endsWith('.localstorage')) found.push(p);
      }
    };
    walk(this.home);
    return found.find((p) => p.includes('mewlin')) ?? found[0] ?? null;
  }

  /**
   * Stores one text on disk, replacing the key's text if it has one (the program must not be
   * running, and must have stored something before). The statement goes
   * through a file: a long text would not fit on a command line.
   * @param {string} key @param {string} text
   */
  async writeLocalStorage(key, text) {
    const file = this.localStorageFile();
    if (!file) throw new Error('no local storage written');
    const hex = Buffer.from(text, 'utf16le').toString('hex');
    const sql = join(this.home, 'write-storage.sql');
    writeFileSync(sql, `insert or replace into ItemTable (key, value) values ('${key.replaceAll("'", "''")}', X'${hex}');\n`);
    await this.run('sqlite3', ['-cmd', '.timeout 5000', file, `.read ${sql}`]);
    unlinkSync(sql);
  }

  /** Every stored key and its text, as the pages' local storage holds them on disk. */
  async readLocalStorage() {
    const file = this.localStorageFile();
    const items = new Map();
    if (!file) return items;
    const query = 'select key, hex(value) from ItemTable';
    // A busy timeout: the storage process of a host that just ended may still hold the lock.
    const out = await this.run('sqlite3', ['-readonly', '-cmd', '.timeout 5000', '-separator', '\t', file, query]).catch(() => '');
    for (const line of out.split('\n')) {
      const tab = line.indexOf('\t');
      if (tab < 0) continue;
      items.set(line.slice(0, tab), Buffer.from(line.slice(tab + 1), 'hex').toString('utf16le'));
    }
    return items;
  }

  /** Ends every process started here by its own pid (the host with its children), newest first. */
  async stop() {
    liveDesktops.delete(this);
    const procs = [...this.procs].reverse();
    this.procs = [];
    for (const p of procs) {
      await endPids(p.tree ? processTree(p.pid) : [p.pid]);
    }
    rmSync(this.home, { recursive: true, force: true });
  }

  /** Last resort on process exit: SIGKILL, synchronously. */
  killNow() {
    for (const p of this.procs) {
      for (const pid of p.tree ? processTree(p.pid) : [p.pid]) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
    }
    this.procs = [];
    rmSync(this.home, { recursive: true, force: true });
  }
}
