// The stage steps aside for a fullscreen window on its own monitor, and only there: the real
// program on a private X desktop with two monitors side by side (Xorg's dummy driver, two RandR
// outputs), with plain windows that openbox makes fullscreen. The second start runs with the
// setting off, stored on disk meanwhile.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, sleep } from './harness.js';

const MonitorW = 1280;
const MonitorH = 800;

const skip = missingHost();

describe('the stage steps aside for fullscreen windows', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let at = { x: 0, y: 0 };
  /** Plain windows: two on the stage's monitor, one on the other. */
  let mine;
  let second;
  let other;
  let stageMonitor = 0;

  const shot = failureShots('fullscreen', () => ({ desk, host }));
  const mapState = async () => (await desk.windowInfo(stage)).mapState;
  const activate = (pad) => desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
  const fullscreen = (pad, on) => desk.run('wmctrl', ['-i', '-r', String(pad.wid), '-b', `${on ? 'add' : 'remove'},fullscreen`]);
  /** Waits for the stage's map state; a stage shown again must stand where it stood. */
  const stageUntil = async (state, what) => {
    await desk.until(async () => (await mapState()) === state, 5000, `${what}: the stage is ${await mapState()}`, 50);
    if (state === 'IsViewable') {
      const info = await desk.windowInfo(stage);
      assert.deepEqual({ x: info.x, y: info.y }, at, `${what}: where it stood`);
    }
  };
  /** The stage stays as it is for a while. */
  const stageStays = async (state, what) => {
    for (let i = 0; i < 10; i += 1) {
      assert.equal(await mapState(), state, what);
      await sleep(100);
    }
  };

  /** Starts the program; answers which monitor (0 left, 1 right) holds the stage's centre. */
  const startStage = async () => {
    const started = await desk.startStage();
    ({ host, stage, at } = started);
    return Math.floor((at.x + started.info.width / 2) / MonitorW);
  };

  before(async () => {
    desk = await Desktop.start({ monitors: 2 });
    await desk.run('xrandr', ['--addmode', 'DUMMY1', `${MonitorW}x${MonitorH}`]);
    await desk.run('xrandr', ['--output', 'DUMMY1', '--mode', `${MonitorW}x${MonitorH}`, '--pos', `${MonitorW}x0`]);
    const monitors = await desk.run('xrandr', ['--listmonitors']);
    assert.match(monitors, /Monitors: 2/, monitors);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'hides while the active window is fullscreen on its monitor, and comes back where it was',
    shot('rules', async () => {
      const monitor = await startStage();
      stageMonitor = monitor;
      const left = (n) => (monitor === n ? 40 : MonitorW + 40);
      const here = left(monitor);
      const there = left(1 - monitor);
      mine = await desk.startClickpad({ x: here, y: 40, w: 400, h: 300 }, '2d5f8a');
      second = await desk.startClickpad({ x: here + 500, y: 40, w: 300, h: 200 }, '8a5f2d');
      other = await desk.startClickpad({ x: there, y: 40, w: 400, h: 300 }, '5f8a2d');

      await activate(mine);
      await fullscreen(mine, true);
      await stageUntil('IsUnMapped', 'fullscreen and focused');
      await fullscreen(mine, false);
      await stageUntil('IsViewable', 'out of fullscreen');

      await fullscreen(mine, true);
      await stageUntil('IsUnMapped', 'fullscreen again');
      await activate(second);
      await stageUntil('IsViewable', 'the focus went to another window');
      assert.match(await desk.property(mine.wid, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/, 'still fullscreen');

      // Back to the fullscreen window: the stage steps aside again; then the window goes.
      await activate(mine);
      await stageUntil('IsUnMapped', 'the fullscreen window focused again');
      await desk.run('xdotool', ['windowunmap', '--sync', String(mine.wid)]);
      await stageUntil('IsViewable', 'the fullscreen window went away');

      // On the other monitor a fullscreen window changes nothing.
      await activate(other);
      await fullscreen(other, true);
      assert.match(await desk.property(other.wid, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
      await stageStays('IsViewable', 'fullscreen on the other monitor');
      await fullscreen(other, false);
    }),
  );

  it(
    'with the setting off, started so, nothing hides',
    shot('off', async () => {
      await desk.endHost(host);
      // Nothing was changed, so the stage may have stored no settings yet.
      const record = JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? '{}');
      await desk.writeLocalStorage('mewlin-settings', JSON.stringify({ ...record, hideOnFullscreen: false }));

      assert.equal(await startStage(), stageMonitor, 'the stage starts where it was');
      await activate(second);
      await fullscreen(second, true);
      assert.match(await desk.property(second.wid, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
      await stageStays('IsViewable', 'the setting is off');
    }),
  );
});
