// What the pages of the real program show the user, between host and page: the update message
// is a panel on the stage that leaves the stage running and closes with one click on its
// button; the settings window shows click-through as the host has it after the tray switched
// it, so one click there turns it off. One program runs for the whole file; the cases run in
// order. The tray is reached over D-Bus the way a panel reaches it (as in the tray test).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, TrayItemPath, ScreenW, ScreenH, sleep, parseHex, parseRgba, over, cond, SettingsTitle } from './harness.js';
import { layoutKeys, KeyboardStyleTable } from '../../pages/assets/tables.js';

const W = 460;
const H = 360;
const Under = '4a6b3c';
const UnderRgb = parseHex(Under);

/** The message panel's colour over the window below (it is drawn at 94 % opacity). */
const PanelRgb = over([30, 32, 42, 0xf0 / 255], UnderRgb);
/** The panel is 300 px wide and centred; its left padding shows nothing but the panel. */
const PanelLeft = (W - 300) / 2;
const LitRgb = over(parseRgba(KeyboardStyleTable[0].hi), over(parseRgba(KeyboardStyleTable[0].base), UnderRgb));
const Return = layoutKeys(W, H).find((k) => k.code === 13);
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };
/** Tabs from the settings header to "鼠标穿透": the five tab buttons, then the general tab's
 * controls in page order (four lists, five tick boxes, style, three rhythm lists, size list,
 * two number fields, "应用", opacity), then the box itself. */
const TabsToClickThrough = 5 + 18 + 1;

const skip = missingHost();

describe('pages of the native program', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let stage = 0;
  let at = { x: 0, y: 0 };
  let item = '';
  const entryIds = new Map();
  const screenRect = (r) => ({ x: at.x + r.x, y: at.y + r.y, w: r.w, h: r.h });

  const clickEntry = (label) =>
    desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.Event', String(entryIds.get(label)), 'clicked', '<0>', '0');

  const shot = failureShots('pages', () => ({ desk, host }));

  /** Whether a left click on the cat reaches the window below (click-through on). */
  const clickPassesThrough = async () => {
    const cat = { x: at.x + Body.x, y: at.y + Body.y };
    const presses = () => pad.lines.filter((l) => l.startsWith('press ')).length;
    const seen = presses();
    await desk.click(cat.x, cat.y, { holdMs: 150 });
    await sleep(500);
    return presses() > seen;
  };

  before(async () => {
    desk = await Desktop.start();
    await desk.startTrayHost();
    pad = await desk.startClickpad({ x: 20, y: 20, w: ScreenW - 40, h: ScreenH - 40 }, Under);
    ({ host, stage, at } = await desk.startStage());
    item = await desk.trayItem();
    const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      const label = /'label': <'([^']*)'>/.exec(m[2])?.[1];
      if (label !== undefined) entryIds.set(label, Number(m[1]));
    }
    await desk.watch([cond(screenRect({ x: Body.x - 10, y: Body.y - 10, w: 20, h: 20 }), UnderRgb, 6, 'differ', 400)], { timeoutMs: 30000 });
    // The page sets its window up 250 ms after start; the other program keeps the focus.
    await sleep(1000);
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'F12 shows the update answer in a panel on the stage, which keeps running and closes with one click',
    shot('update-panel', async () => {
      const panelEdge = () => screenRect({ x: PanelLeft + 2, y: H / 2 - 10, w: 8, h: 20 });
      await desk.stageKey('F12', 60);
      // No update service is reachable here: the answer is a failure text, shown in the page.
      const shown = await desk.watch([cond(panelEdge(), PanelRgb, 10, 'match', 140)], { timeoutMs: 40000 });
      assert.ok(shown, 'no message panel on the stage');
      assert.equal((await desk.findWindows('JavaScript')).length, 0, 'a system message box opened');

      // Not frozen: a key pressed in the other program lights on the stage.
      const lit = await desk.watch([cond(screenRect(Return), LitRgb, 14, 'match', 40)], { press: ['Return', 60] });
      assert.ok(lit, 'the stage stopped while the panel showed');

      // The button sits in the panel's bottom right corner: find the panel's bottom edge.
      const img = await desk.grab(screenRect({ x: 0, y: 0, w: W, h: H }));
      const near = (p) => p.every((v, i) => Math.abs(v - PanelRgb[i]) <= 10);
      let bottom = H / 2;
      while (bottom < H - 1 && near(img.pixel(PanelLeft + 4, bottom + 1))) bottom += 1;
      const button = { x: at.x + PanelLeft + 300 - 12 - 32, y: at.y + bottom - 10 - 11 };
      await desk.click(button.x, button.y, { holdMs: 120 });
      await desk.until(async () => {
        const g = await desk.grab(panelEdge());
        return g.count({ x: 0, y: 0, w: g.width, h: g.height }, PanelRgb, 10) === 0;
      }, 5000, 'the panel did not close');

      // The press was the panel's: the stage stays where it was when the pointer moves on.
      await desk.mouseMove(button.x + 150, button.y + 120);
      await sleep(600);
      const info = await desk.windowInfo(stage);
      assert.deepEqual([info.x, info.y], [at.x, at.y], 'the stage moved');
    }),
  );

  it(
    'after the tray turns click-through on, the settings window shows it on and one click turns it off',
    shot('click-through', async () => {
      assert.equal(await clickPassesThrough(), false, 'click-through was on at start');
      await clickEntry('鼠标穿透');
      await desk.until(clickPassesThrough, 5000, 'the tray did not turn click-through on');

      await desk.stageKey('F5', 60);
      const win = await desk.waitForSettings();
      const info = await desk.windowInfo(win);
      // The header takes the keyboard without touching a control; Tab walks to the box.
      await desk.click(info.x + 300, info.y + 12, { holdMs: 60 });
      await sleep(300);
      for (let i = 0; i < TabsToClickThrough; i++) await desk.key('Tab', 30);
      await desk.key('space', 60);
      await sleep(500);
      await desk.key('Escape', 60);
      await desk.until(async () => (await desk.findWindows(SettingsTitle, { visible: true })).length === 0, 5000, 'Escape did not hide the settings window');

      assert.equal(await clickPassesThrough(), false, 'one click in the settings did not turn click-through off');
    }),
  );
});
