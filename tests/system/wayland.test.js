// A Wayland session: the real program under weston's headless back end with Xwayland. These
// machines have no input devices, so the program falls back to what XWayland sees: it must
// run, show its stage on the Xwayland display, and tell the user what it can see and what is
// missing, on standard error and once on the stage.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { Desktop, buildHelpers, failureShots, missingHost } from './harness.js';

const weston = spawnSync('sh', ['-c', 'command -v weston && command -v Xwayland'], { encoding: 'utf8' });
const skip = missingHost() ?? (weston.status === 0 ? null : 'weston and Xwayland are not installed');

/** Texts of the host (main/texts.hpp). */
const XWaylandNote = '喵趣：这是 Wayland 会话，喵趣通过 XWayland 运行。';
const SeesEvdev = 'Wayland 会话：直接从输入设备读取按键和鼠标按键';
const NoticeKey = 'mewlin-input-notice';

/**
 * A Desktop whose X display is the Xwayland of a headless weston, with a session bus; no
 * window manager (the compositor is one) and no X compositor.
 */
async function startWaylandDesktop() {
  buildHelpers();
  const desk = new Desktop();
  try {
    const runtime = join(desk.home, 'runtime');
    for (const dir of ['data', 'config', 'cache', 'runtime']) mkdirSync(join(desk.home, dir), { recursive: true, mode: 0o700 });
    const socket = `mewlin-${process.pid}`;
    const log = join(desk.home, 'weston.log');
    desk.env = {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: desk.home,
      XDG_DATA_HOME: join(desk.home, 'data'),
      XDG_CONFIG_HOME: join(desk.home, 'config'),
      XDG_CACHE_HOME: join(desk.home, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      WAYLAND_DISPLAY: socket,
      XDG_SESSION_TYPE: 'wayland',
      LANG: 'C.UTF-8',
      NO_AT_BRIDGE: '1',
      GST_PLUGIN_FEATURE_RANK: 'fakeaudiosink:MAX',
    };
    desk.track(
      spawn('weston', ['--backend=headless-backend.so', '--xwayland', `--socket=${socket}`, '--idle-time=0', `--log=${log}`], {
        env: desk.env,
        stdio: 'ignore',
      }),
      'weston',
      true,
    );
    // Weston names the display its Xwayland will listen on once it is ready for clients.
    const display = await desk.until(
      () => {
        try {
          return /xserver listening on display (:\d+)/.exec(readFileSync(log, 'utf8'))?.[1];
        } catch {
          return null;
        }
      },
      20000,
      'weston did not start Xwayland',
    );
    desk.env.DISPLAY = display;
    desk.display = display;
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env: desk.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    desk.track(bus, 'dbus-daemon');
    desk.env.DBUS_SESSION_BUS_ADDRESS = await new Promise((ok, fail) => {
      createInterface({ input: bus.stdout }).once('line', ok);
      bus.on('exit', (code) => fail(new Error(`dbus-daemon ended (${code})`)));
    });
    return desk;
  } catch (e) {
    await desk.stop();
    throw e;
  }
}

describe('a Wayland session', { skip: skip ?? false, timeout: 180000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage;

  const shot = failureShots('wayland', () => ({ desk: null, host }));

  before(async () => {
    desk = await startWaylandDesktop();
    ({ host, stage } = await desk.startStage());
  });
  after(async () => {
    await desk?.stop();
  });

  it(
    'shows the stage through Xwayland and tells, on standard error and once on the stage, what it can see',
    shot('notice', async () => {
      const info = await desk.windowInfo(stage);
      assert.equal(info.mapState, 'IsViewable');
      assert.ok(info.width > 100 && info.height > 100, `stage of ${info.width} × ${info.height}`);

      // Which source the session got, by what the program says about it.
      const said = await desk.until(
        () => (host.log().includes(XWaylandNote) || host.log().includes(SeesEvdev) ? host.log() : null),
        20000,
        'the program did not say which input it uses',
      );
      if (said.includes(SeesEvdev)) {
        // Input devices this machine lets the test read: nothing is missing, nothing is told.
        assert.equal((await desk.readLocalStorage()).get(NoticeKey), undefined);
        return;
      }
      const missing = /^喵趣：(.+)$/m.exec(said.slice(said.indexOf(XWaylandNote) + XWaylandNote.length))?.[1];
      assert.ok(missing, `no line saying what is missing:\n${said}`);
      assert.match(missing, /找不到键盘设备|无权读取键盘设备/);

      // The stage asked the host and showed its notice, which it remembers having shown.
      const shown = await desk.until(
        async () => (await desk.readLocalStorage()).get(NoticeKey),
        30000,
        'the stage did not show what is missing',
      );
      assert.equal(shown, `xwayland:${missing.replace(/在终端运行.*$/, '')}`);
      assert.equal(host.child.exitCode, null, 'the program ended');
    }),
  );
});
