// The stage's menu on the real program: it goes away when the user turns to something else — a
// click on another window, a right click there, or Escape while another program has the focus
// — and the click still reaches the window it was meant for. One host for the file; the cases
// run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, parseHex, over, cond } from './harness.js';

const W = 460;
const H = 360;
/** The window under and around the stage: one colour, so the closed menu's pixels are known. */
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
const PanelRgb = over([30, 32, 42, 0xf0 / 255], UnderRgb);
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };

const skip = missingHost();

describe('the stage menu on an X desktop', { skip: skip ?? false, timeout: 180000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let at = { x: 0, y: 0 };
  const shot = failureShots('menu', () => ({ desk, host }));
  /** Inside the panel, in the stage's top right corner. */
  const panelArea = () => ({ x: at.x + 380, y: at.y + 60, w: 40, h: 40 });
  /** On the window beside the stage, well away from it. */
  const away = () => ({ x: at.x > ScreenW / 2 ? 120 : ScreenW - 120, y: ScreenH / 2 });

  const openMenu = async () => {
    await desk.click(at.x + Body.x, at.y + Body.y, { button: 3, holdMs: 120 });
    const open = await desk.watch([cond(panelArea(), PanelRgb, 8, 'match', 1000)], { timeoutMs: 3000 });
    assert.ok(open, 'the menu did not open');
  };
  const closes = () => desk.watch([cond(panelArea(), UnderRgb, 3, 'match', 1600)], { timeoutMs: 2500 });
  const presses = () => pad.lines.filter((l) => l.startsWith('press ')).length;

  before(async () => {
    desk = await Desktop.start();
    pad = await desk.startClickpad({ x: 0, y: 0, w: ScreenW, h: ScreenH }, Under);
    ({ host, at } = await desk.startStage());
    // The page sets its window up 250 ms after start, and closes the menu then.
    await sleep(1500);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'closes on a click on another window, which takes the click',
    shot('outside-click', async () => {
      await openMenu();
      const seen = presses();
      const p = away();
      await desk.click(p.x, p.y, { holdMs: 120 });
      assert.ok(await closes(), 'the menu stayed open after a click on another window');
      assert.ok(presses() > seen, 'the click did not reach the window it was meant for');
    }),
  );

  it(
    'closes on a right click on another window',
    shot('outside-rclick', async () => {
      await openMenu();
      const p = away();
      await desk.click(p.x, p.y, { button: 3, holdMs: 120 });
      assert.ok(await closes(), 'the menu stayed open after a right click on another window');
    }),
  );

  it(
    'closes on Escape while another program has the focus, and stays closed',
    shot('escape', async () => {
      // The window beside the stage has the focus from the clicks before.
      await openMenu();
      await desk.key('Escape', 60);
      assert.ok(await closes(), 'the menu stayed open after Escape');
      // A second Escape opens nothing.
      await desk.key('Escape', 60);
      await sleep(400);
      const again = await desk.watch([cond(panelArea(), PanelRgb, 8, 'match', 1000)], { timeoutMs: 600 });
      assert.equal(again, null, 'Escape opened the menu');
    }),
  );
});
