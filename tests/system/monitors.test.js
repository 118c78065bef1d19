// "显示在" on the real program: a desktop of two monitors side by side (Xorg's dummy driver).
// Chosen in the settings window, the other monitor takes the stage at once, and a corner move goes
// to its corner even after the stage was dragged off it. Then, started again
// told to stay on the right one (DUMMY1) while its remembered place is on the left one, it starts
// on DUMMY1 at the same spot; DUMMY1 switched off, it stands at that spot on the
// primary monitor and says so in a bubble; DUMMY1 back, it returns, and says so too; and a stage
// hidden for a fullscreen window meanwhile comes back on the primary one.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, over, sleep, SettingsTitle } from './harness.js';

const MonitorW = 1280;
const MonitorH = 800;
/** The remembered place, on DUMMY0: the stage keeps this spot of whichever monitor it is on. */
const Spot = { x: 100, y: 120 };
/** A bubble's fill over the black root window, and a strip along the top of the first bubble. */
const BubbleRgb = over([255, 253, 250, 0.97], [0, 0, 0]);
const BubbleStrip = { x: 12, y: 39, w: 140, h: 4 };
/** Past the greeting's bubble, counted from the stage showing (its page started before). */
const GreetingGoneMs = 8000;

const skip = missingHost();

describe('the stage stays on its chosen monitor', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let chosenIndex = 1;

  const shot = failureShots('monitors', () => ({ desk, host }));
  const storedSettings = async () => JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? 'null');
  const place = async () => {
    const info = await desk.windowInfo(stage);
    return { x: info.x, y: info.y };
  };
  const stageAt = async (where, what) => {
    try {
      await desk.until(async () => JSON.stringify(await place()) === JSON.stringify(where), 5000, what, 50);
    } catch {
      assert.deepEqual(await place(), where, what);
    }
  };
  /** Whether a speech bubble shows on the stage where it stands now. */
  const bubble = async () => {
    const at = await place();
    const img = await desk.grab({ x: at.x + BubbleStrip.x, y: at.y + BubbleStrip.y, w: BubbleStrip.w, h: BubbleStrip.h });
    return img.count({ x: 0, y: 0, w: BubbleStrip.w, h: BubbleStrip.h }, BubbleRgb, 12) > 0.8 * BubbleStrip.w * BubbleStrip.h;
  };
  const output = (on) =>
    desk.run('xrandr', ['--output', 'DUMMY1', ...(on ? ['--mode', `${MonitorW}x${MonitorH}`, '--pos', `${MonitorW}x0`] : ['--off'])]);

  before(async () => {
    desk = await Desktop.start({ monitors: 2 });
    await desk.run('xrandr', ['--addmode', 'DUMMY1', `${MonitorW}x${MonitorH}`]);
    await output(true);
    assert.match(await desk.run('xrandr', ['--listmonitors']), /Monitors: 2/);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'moves onto the monitor chosen in the settings window at once; dragged away it stays, and a corner move goes to that monitor',
    shot('choose', async () => {
      let at;
      ({ host, stage, at } = await desk.startStage());
      const from = Math.floor(at.x / MonitorW);
      const to = 1 - from;
      await desk.stageKey('F5', 60);
      const win = await desk.waitForSettings();
      const info = await desk.windowInfo(win);
      // A click on the header gives the window the keyboard; Tab walks the five tab buttons and
      // the general tab's controls before "显示在" (look 9, keyboard 1, rhythm 3, size 4,
      // opacity, click-through, fullscreen), and Down steps its list: 自动, DUMMY0, DUMMY1.
      await desk.click(info.x + 300, info.y + 12, { holdMs: 60 });
      await sleep(300);
      for (let i = 0; i < 26; i++) await desk.key('Tab', 30);
      await desk.key('Down', 60);
      if (to === 1) await desk.key('Down', 60);
      await desk.until(async () => (await storedSettings())?.displayMonitor === `DUMMY${to}`, 15000, 'the choice was not stored');
      await stageAt({ x: at.x + (to - from) * MonitorW, y: at.y }, 'chosen');

      // Dragged by the cat most of the way onto the other monitor: it stays there for now.
      const start = await place();
      const way = to === 1 ? -80 : 80;
      const grip = { x: start.x + 230, y: start.y + 245 };
      await desk.mouseMove(grip.x, grip.y);
      await sleep(80);
      await desk.mouseDown(1);
      await sleep(300);
      for (let i = 1; i <= 10; i++) {
        await desk.mouseMove(grip.x + way * i, grip.y);
        await sleep(30);
      }
      await sleep(200);
      await desk.mouseUp(1);
      await sleep(500);
      assert.deepEqual(await place(), { x: start.x + 10 * way, y: start.y }, 'the drag stands');

      // The settings window kept the keyboard: past 开机自启 comes 左上.
      await desk.key('Tab', 30);
      await desk.key('Tab', 30);
      await desk.key('space', 60);
      await stageAt({ x: to * MonitorW + 12, y: 12 }, 'top left of the chosen monitor');
      await desk.key('Escape', 60);
    }),
  );

  it(
    'starts on the chosen monitor at its remembered spot',
    shot('start', async () => {
      await desk.endHost(host);
      const record = (await storedSettings()) ?? {};
      // No random chat: the only bubbles after the greeting are the ones about monitors.
      const chosen = { ...record, displayMonitor: 'DUMMY1', speechOn: true, speechEveryMs: 0, winX: Spot.x, winY: Spot.y };
      await desk.writeLocalStorage('mewlin-settings', JSON.stringify(chosen));

      ({ host, stage } = await desk.startStage());
      const shown = Date.now();
      await stageAt({ x: MonitorW + Spot.x, y: Spot.y }, 'started');
      // The greeting's bubble (1.8 s after the page starts, for 4.2 s) goes before the monitors
      // change: a bubble of its own would stand above the one about monitors.
      await sleep(Math.max(0, shown + GreetingGoneMs - Date.now()));
      await desk.until(async () => !(await bubble()), 15000, 'the greeting bubble stayed');
    }),
  );

  it(
    'moves onto the primary monitor while the chosen one is gone, and back when it returns, saying so each time',
    shot('unplug', async () => {
      await output(false);
      await stageAt(Spot, 'DUMMY1 off');
      await desk.until(bubble, 3000, 'no bubble after moving to the primary monitor');

      await desk.until(async () => !(await bubble()), 15000, 'the bubble stayed');
      await output(true);
      await stageAt({ x: MonitorW + Spot.x, y: Spot.y }, 'DUMMY1 back');
      await desk.until(bubble, 3000, 'no bubble after moving back');
    }),
  );

  it(
    'a stage standing aside for a fullscreen window when its monitor goes comes back on the primary one',
    shot('aside', async () => {
      const pad = await desk.startClickpad({ x: MonitorW + 600, y: 40, w: 400, h: 300 }, '2d5f8a');
      await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
      await desk.run('wmctrl', ['-i', '-r', String(pad.wid), '-b', 'add,fullscreen']);
      const mapped = async () => (await desk.windowInfo(stage)).mapState;
      await desk.until(async () => (await mapped()) === 'IsUnMapped', 5000, 'the stage did not step aside');
      await output(false);
      await sleep(1000);
      await desk.run('wmctrl', ['-i', '-r', String(pad.wid), '-b', 'remove,fullscreen']);
      await desk.until(async () => (await mapped()) === 'IsViewable', 5000, 'the stage did not come back');
      await stageAt(Spot, 'back from standing aside');
    }),
  );
});
