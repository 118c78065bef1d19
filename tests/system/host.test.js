// The native host end to end: the real binary on a private X desktop (Xvfb, openbox, xcompmgr),
// driven with XTest like a person would, observed through window properties, the composited
// screen and the profile's local storage on disk. One host runs for the whole file; the cases
// run in order and leave the stage where the next one expects it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, parseHex, parseRgba, over, cond } from './harness.js';
import { layoutKeys, KeyboardStyleTable } from '../../pages/assets/tables.js';
import { keysToRow } from './menuKeys.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const W = 460;
const H = 360;
/** The window under the stage: one colour, so a see-through pixel is known exactly. */
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);

const keyRect = (code) => {
  const k = layoutKeys(W, H).find((r) => r.code === code);
  if (!k) throw new Error(`no drawn key ${code}`);
  return k;
};

// A lit key: the style's highlight over the keyboard plate, over the window below.
const style = KeyboardStyleTable[0];
const LitRgb = over(parseRgba(style.hi), over(parseRgba(style.base), UnderRgb));

// On the cat's body, below the head (where a click pets) and away from the resize band.
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };

const skip = missingHost();

// A hung helper or host must not hold `make test` up; a normal run takes well under a minute.
describe('native host on an X desktop', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let stage = 0;
  /** Stage position on the screen, re-read after moves. */
  let at = { x: 0, y: 0 };

  const onScreen = (p) => ({ x: at.x + p.x, y: at.y + p.y });
  const screenRect = (r) => ({ x: at.x + r.x, y: at.y + r.y, w: r.w, h: r.h });

  const shot = failureShots('host', () => ({ desk, host }));

  before(async () => {
    desk = await Desktop.start();
    // A window under the whole middle of the screen: it shows through the stage, takes the
    // focus while the stage watches the keyboard, and reports clicks that pass through.
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    ({ host, stage, at } = await desk.startStage());
    // Drawn: the cat covers its middle while a corner shows the window below. Not asserted
    // here: the cases below say what is missing when it never comes.
    await desk.watch(
      [
        cond(screenRect({ x: Body.x - 10, y: Body.y - 10, w: 20, h: 20 }), UnderRgb, 6, 'differ', 400),
        cond(screenRect({ x: 0, y: 0, w: 8, h: 8 }), UnderRgb, 3, 'match', 64),
      ],
      { timeoutMs: 30000 },
    );
    // The page sets its window up 250 ms after start.
    await sleep(800);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'shows the stage undecorated, above others, out of the taskbar, centred and see-through',
    shot('window', async () => {
      const info = await desk.windowInfo(stage);
      assert.deepEqual([info.width, info.height], [W, H]);
      assert.ok(Math.abs(info.x - (ScreenW - W) / 2) <= 1 && Math.abs(info.y - (ScreenH - H) / 2) <= 1, `at ${info.x},${info.y}`);
      assert.equal(await desk.property(stage, '_NET_FRAME_EXTENTS'), '0, 0, 0, 0');
      const state = await desk.property(stage, '_NET_WM_STATE');
      assert.match(state, /_NET_WM_STATE_ABOVE/);
      assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);

      const img = await desk.grab(screenRect({ x: 0, y: 0, w: W, h: H }));
      for (const [x, y] of [[2, 2], [W - 3, 2], [2, 0.5 * H], [W - 3, 0.5 * H]]) {
        assert.deepEqual(img.pixel(x, y), UnderRgb, `pixel ${x},${y} is not the window below`);
      }
      assert.notDeepEqual(img.pixel(Body.x, Body.y), UnderRgb, 'no cat drawn');
    }),
  );

  it(
    'creates the settings, about and dashboard windows hidden',
    shot('hidden', async () => {
      for (const title of ['喵趣 · 设置', '关于 喵趣', '喵趣 · 数据与养成']) {
        const ids = await desk.findWindows(`^${title}$`);
        assert.ok(ids.length >= 1, `no window "${title}"`);
        for (const id of ids) assert.notEqual((await desk.windowInfo(id)).mapState, 'IsViewable', `"${title}" is visible`);
      }
    }),
  );

  it(
    'lights a pressed key while another window has the focus, and counts it for today',
    shot('key', async () => {
      await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
      assert.equal(Number((await desk.run('xdotool', ['getwindowfocus'])).trim()), pad.wid);
      const today = localDayKey(new Date());
      const keysToday = async () => {
        const text = (await desk.readLocalStorage()).get('mewlin-telemetry');
        return text ? Number(JSON.parse(text).days?.[today]?.keys ?? 0) : 0;
      };
      const before = await keysToday();

      // Enter: a wide key, so its light shows on both sides of the paw that strikes it.
      const lit = await desk.watch([cond(screenRect(keyRect(13)), LitRgb, 14, 'match', 40)], { press: ['Return', 60] });
      assert.ok(lit, 'the Enter key did not light');
      await desk.key('a', 60);

      // The stage writes its records every few seconds; the web view puts them on disk later.
      await desk.until(async () => (await keysToday()) >= before + 2, 15000, `today's key count did not grow by 2 from ${before}`, 500);
    }),
  );

  it(
    'lights the right Shift, not the left one, for the right Shift key, and puts the light out on screen',
    shot('shift', async () => {
      const right = screenRect(keyRect(161));
      const lit = await desk.watch([cond(right, LitRgb, 14, 'match', 40)], { press: ['Shift_R', 60] });
      assert.ok(lit, 'the right Shift did not light');
      const img = await desk.grab(screenRect(keyRect(16)));
      assert.equal(img.count({ x: 0, y: 0, w: img.width, h: img.height }, LitRgb, 14), 0, 'the left Shift lit too');
      // Only the pixels that change reach the X server: the light going out must reach it too.
      const litPixels = async () => {
        const now = await desk.grab(right);
        return now.count({ x: 0, y: 0, w: now.width, h: now.height }, LitRgb, 14);
      };
      await desk.until(async () => (await litPixels()) === 0, 3000, 'the right Shift stayed lit on screen');
    }),
  );

  it(
    'carries the window by exactly the cursor\'s way when the cat is dragged',
    shot('drag', async () => {
      const start = await desk.windowInfo(stage);
      at = { x: start.x, y: start.y };
      const from = onScreen(Body);
      await desk.mouseMove(from.x, from.y);
      await sleep(80);
      await desk.mouseDown(1);
      // Let the press reach the page and the drag be armed before the cursor moves.
      await sleep(300);
      for (let i = 1; i <= 10; i++) {
        await desk.mouseMove(from.x + 10 * i, from.y - 4 * i);
        await sleep(30);
      }
      await sleep(200);
      await desk.mouseUp(1);
      await sleep(300);
      const end = await desk.windowInfo(stage);
      assert.deepEqual([end.x - start.x, end.y - start.y], [100, -40]);

      // Released: the window stays where it is when the cursor goes on.
      await desk.mouseMove(from.x + 160, from.y + 30);
      await sleep(300);
      const still = await desk.windowInfo(stage);
      assert.deepEqual([still.x, still.y], [end.x, end.y]);
      at = { x: end.x, y: end.y };
    }),
  );

  it(
    'leaves nothing of the menu on screen once it closes',
    shot('menu-gone', async () => {
      const cat = onScreen(Body);
      const left = onScreen({ x: 0.33 * W, y: Body.y });
      const area = screenRect({ x: 380, y: 60, w: 40, h: 40 });
      const panel = over([30, 32, 42, 0xf0 / 255], UnderRgb);
      // Twice: WebKit starts its view's pixels afresh every ten seconds or so, which may
      // happen to clear one closing's leftovers, never two a few seconds apart.
      for (const round of [1, 2]) {
        await desk.click(cat.x, cat.y, { button: 3, holdMs: 120 });
        const open = await desk.watch([cond(area, panel, 8, 'match', 1000)], { timeoutMs: 3000 });
        assert.ok(open, `the menu did not open (round ${round})`);
        // A click on the cat, left of the menu, closes it. The page's pixels there turn
        // transparent, and the window below must show through every one of them again.
        await desk.click(left.x, left.y, { holdMs: 120 });
        const gone = await desk.watch([cond(area, UnderRgb, 3, 'match', 1600)], { timeoutMs: 1500 });
        assert.ok(gone, `the closed menu stayed on screen (round ${round})`);
      }
    }),
  );

  it(
    'lets a click on the cat through to the window below once the menu turns click-through on',
    shot('click-through', async () => {
      const cat = onScreen(Body);
      const presses = () => pad.lines.filter((l) => l.startsWith('press ')).length;

      // Off: the stage takes the click itself.
      let seen = presses();
      await desk.click(cat.x, cat.y, { holdMs: 150 });
      await sleep(400);
      assert.equal(presses(), seen, 'a click reached the window below while click-through was off');

      // A right click opens the stage's menu (a dark panel in its top right corner); Tab from
      // its title walks the buttons to "鼠标穿透". The stage never takes the focus itself: the
      // test hands it the keyboard directly.
      await desk.click(cat.x, cat.y, { button: 3, holdMs: 120 });
      const panel = over([30, 32, 42, 0xf0 / 255], UnderRgb);
      const open = await desk.watch([cond(screenRect({ x: 380, y: 60, w: 40, h: 40 }), panel, 8, 'match', 1000)], { timeoutMs: 3000 });
      assert.ok(open, 'the menu did not open');
      await desk.click(at.x + 420, at.y + 30, { holdMs: 80 });
      await desk.run('xdotool', ['windowfocus', '--sync', String(stage)]);
      await sleep(200);
      for (const key of keysToRow('pass')) await desk.key(key, 30);
      await desk.key('space', 60);
      await sleep(600);

      seen = presses();
      await desk.click(cat.x, cat.y, { holdMs: 150 });
      const press = await pad.waitFor(new RegExp(`^press 1 ${Math.round(cat.x)} ${Math.round(cat.y)}$`), 3000);
      assert.ok(press && presses() > seen, `the click did not reach the window below: ${pad.lines.slice(-4).join(' | ')}`);
      const info = await desk.windowInfo(stage);
      assert.deepEqual([info.x, info.y], [at.x, at.y], 'the click moved the stage');
    }),
  );

  it(
    'shows the settings window on F5',
    shot('f5', async () => {
      await desk.stageKey('F5', 60);
      await desk.waitForWindow('^喵趣 · 设置$', { visible: true, timeoutMs: 10000 });
    }),
  );
});
