// Quiet mode on the real program: switched on from the stage's menu, the program stops reading
// the keyboard altogether (typing into an xterm lights no key and counts nothing) and shows its
// moon; switched off from the same menu, typing lights and counts again. One host for the file;
// the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, parseHex, parseRgba, over, cond } from './harness.js';
import { layoutKeys, KeyboardStyleTable } from '../../pages/assets/tables.js';
import { keysToRow } from './menuKeys.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const W = 460;
const H = 360;
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
const style = KeyboardStyleTable[0];
const LitRgb = over(parseRgba(style.hi), over(parseRgba(style.base), UnderRgb));
const PanelRgb = over([30, 32, 42, 0xf0 / 255], UnderRgb);
/** Inside the moon's lit part beside the head (scale 1), over the window below. */
const Moon = { x: 0.5 * W + 78 - 6, y: 0.63 * H - 138 };
const MoonRgb = over([250, 214, 120, 0.95], UnderRgb);
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };
const Enter = layoutKeys(W, H).find((r) => r.code === 13);

const skip = missingHost();

describe('quiet mode on an X desktop', { skip: skip ?? false, timeout: 240000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let term = 0;
  let at = { x: 0, y: 0 };
  const onScreen = (p) => ({ x: at.x + p.x, y: at.y + p.y });
  const screenRect = (r) => ({ x: at.x + r.x, y: at.y + r.y, w: r.w, h: r.h });
  const today = localDayKey(new Date());
  const keysToday = async () => {
    const text = (await desk.readLocalStorage()).get('mewlin-telemetry');
    return text ? Number(JSON.parse(text).days?.[today]?.keys ?? 0) : 0;
  };
  let counted = 0;

  const shot = failureShots('quiet', () => ({ desk, host }));

  /** The xterm takes the focus back, as a user typing would give it. */
  const focusTerm = async () => {
    await desk.run('xdotool', ['windowactivate', '--sync', String(term)]);
    await sleep(200);
  };
  /**
   * Opens the stage's menu with a right click on the cat and presses its quiet row with the
   * keyboard, Tab walking the buttons in page order from a click before them: on the menu's
   * title, or (while quiet, when the cat takes no click and the menu may open scrolled) on the
   * cat, which comes before the menu in the page.
   */
  const pressQuietRow = async (from) => {
    const cat = onScreen(Body);
    await desk.click(cat.x, cat.y, { button: 3, holdMs: 120 });
    const open = await desk.watch([cond(screenRect({ x: 380, y: 60, w: 40, h: 40 }), PanelRgb, 8, 'match', 1000)], { timeoutMs: 3000 });
    assert.ok(open, 'the menu did not open');
    const start = from === 'cat' ? cat : { x: at.x + 420, y: at.y + 30 };
    await desk.click(start.x, start.y, { holdMs: 80 });
    await desk.run('xdotool', ['windowfocus', '--sync', String(stage)]);
    await sleep(200);
    for (const key of keysToRow('quiet')) await desk.key(key, 30);
    await desk.key('space', 60);
    await sleep(600);
  };
  const moonShows = async () => {
    const p = onScreen(Moon);
    const img = await desk.grab({ x: p.x - 1, y: p.y - 1, w: 3, h: 3 });
    return img.count({ x: 0, y: 0, w: 3, h: 3 }, MoonRgb, 14) > 0;
  };

  before(async () => {
    desk = await Desktop.start();
    await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    ({ host, stage, at } = await desk.startStage());
    await desk.watch([cond(screenRect({ x: Body.x - 10, y: Body.y - 10, w: 20, h: 20 }), UnderRgb, 6, 'differ', 400)], { timeoutMs: 30000 });
    await sleep(800);
    const info = await desk.windowInfo(stage);
    at = { x: info.x, y: info.y };
    // An xterm away from the stage holds the focus while the user types.
    const x = at.x > ScreenW / 2 ? 60 : ScreenW - 420;
    desk.track(spawn('xterm', ['-geometry', `40x8+${x}+60`, '-title', 'quiet-term'], { env: desk.env, stdio: 'ignore' }), 'xterm');
    term = await desk.waitForWindow('^quiet-term$', { visible: true, timeoutMs: 20000 });
    await focusTerm();
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'turned on from the menu, hears no key typed into another program and shows its moon',
    shot('on', async () => {
      // Heard before: a key lights and counts.
      const lit = await desk.watch([cond(screenRect(Enter), LitRgb, 14, 'match', 40)], { press: ['Return', 60] });
      assert.ok(lit, 'the Enter key did not light before quiet mode');
      await desk.until(async () => (await keysToday()) >= 1, 15000, 'the first key was not counted', 500);
      assert.equal(await moonShows(), false, 'a moon before quiet mode');

      await pressQuietRow('title');
      // The menu lies over the moon until the focus goes back and closes it.
      await focusTerm();
      await desk.until(moonShows, 3000, 'no moon in quiet mode');
      // The keys that walked the menu count; what is on disk settles a few seconds later.
      let last = -1;
      await desk.until(
        async () => {
          const now = await keysToday();
          const settled = now === last && now > 1;
          last = now;
          return settled;
        },
        30000,
        'today\'s key count did not settle',
        5000,
      );
      counted = last;
      const heard = await desk.watch([cond(screenRect(Enter), LitRgb, 14, 'match', 40)], { press: ['Return', 60], timeoutMs: 1500 });
      assert.equal(heard, null, 'the Enter key lit in quiet mode');
      for (const k of ['a', 'b', 'c', 'space', 'Return']) await desk.key(k, 40);
    }),
  );

  it(
    'turned off from the menu (a right click on the cat itself), hears keys again; nothing typed meanwhile was counted',
    shot('off', async () => {
      await pressQuietRow('cat');
      await focusTerm();
      await desk.until(async () => !(await moonShows()), 3000, 'the moon stayed');
      const lit = await desk.watch([cond(screenRect(Enter), LitRgb, 14, 'match', 40)], { press: ['Return', 60], timeoutMs: 3000 });
      assert.ok(lit, 'the Enter key did not light after quiet mode');
      await desk.key('a', 40);
      // Only the two keys after quiet mode add to the count; the six typed in it never arrived.
      await desk.until(async () => (await keysToday()) >= counted + 2, 15000, `today's key count did not grow by 2 from ${counted}`, 500);
      await sleep(5000);
      assert.equal(await keysToday(), counted + 2, 'keys typed in quiet mode were counted');
    }),
  );
});
