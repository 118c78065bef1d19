// How the program's windows stack among other programs' windows under a window manager: the
// stage stays above everything, and the settings and the dashboard windows stack like any
// window: above the stage while they are active, behind the program the user moves on to. The
// windows are opened from the tray, as a user does.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Desktop, missingHost, failureShots, IndicatorService, TrayItemPath, ScreenW, ScreenH, SettingsTitle, sleep } from './harness.js';

const DashboardTitle = '^喵趣 · 数据与养成$';
const AboutTitle = '^关于 喵趣$';

const skip = missingHost() ?? (existsSync(IndicatorService) ? null : `${IndicatorService} is missing (ayatana-indicator-application)`);

describe('the windows stack like windows', { skip: skip ?? false, timeout: 180000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let pad;
  let item = '';
  /** Tray menu entry id by label. */
  const entryIds = new Map();

  const shot = failureShots('stacking', () => ({ desk, host }));

  /** The managed windows, bottom to top, as the window manager stacks them. */
  const stacking = async () => {
    const out = await desk.run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
    return [...out.matchAll(/0x[0-9a-f]+/g)].map((m) => Number(m[0]));
  };
  /** Waits until every pair [lower, upper] stacks so; tells the whole order when it does not. */
  const stacksSo = async (pairs, what) => {
    const names = new Map([[stage, 'stage'], [pad.wid, 'clickpad']]);
    let order = [];
    const holds = async () => {
      order = await stacking();
      return pairs.every(([lower, upper]) => order.includes(lower) && order.indexOf(lower) < order.indexOf(upper));
    };
    await desk.until(holds, 3000, what).catch((e) => {
      throw new Error(`${e.message}; bottom to top: ${order.map((w) => names.get(w) ?? w).join(', ')}`);
    });
    // Held for a moment, not only passed through.
    await sleep(300);
    assert.ok(await holds(), `${what} (only for a moment)`);
  };
  const activate = (wid) => desk.run('xdotool', ['windowactivate', '--sync', String(wid)]);
  const openFromTray = (label) =>
    desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.Event', String(entryIds.get(label)), 'clicked', '<0>', '0');

  before(async () => {
    desk = await Desktop.start();
    await desk.startTrayHost();
    // Another program over the whole middle of the screen, where the windows open.
    pad = await desk.startClickpad({ x: 20, y: 20, w: ScreenW - 40, h: ScreenH - 40 }, '2f5d8a');
    await activate(pad.wid);
    ({ host, stage } = await desk.startStage());
    item = await desk.trayItem();
    const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      const label = /'label': <'([^']*)'>/.exec(m[2])?.[1];
      if (label !== undefined) entryIds.set(label, Number(m[1]));
    }
    await sleep(1000);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'puts the settings window above the stage while it is active and behind the program the user moves on to',
    shot('settings', async () => {
      await openFromTray('设置…');
      const settings = await desk.waitForSettings();
      await stacksSo([[pad.wid, settings], [stage, settings]], 'the opened settings window is not above the stage');

      await activate(pad.wid);
      await stacksSo([[settings, pad.wid], [pad.wid, stage]], 'the settings window stayed above the program that took the focus');
      assert.doesNotMatch(await desk.property(settings, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);

      // A click on the other program, as a user moves on, not only an activation.
      await activate(settings);
      await stacksSo([[stage, settings]], 'the settings window activated again is not above the stage');
      await desk.click(60, 60);
      await stacksSo([[settings, pad.wid], [pad.wid, stage]], 'the settings window stayed above the program clicked');

      await openFromTray('设置…');
      await stacksSo([[pad.wid, settings], [stage, settings]], 'the settings window shown again is not above the stage');
      await activate(pad.wid);
      await stacksSo([[settings, pad.wid]], 'the settings window stayed above the program that took the focus');
    }),
  );

  it(
    'puts the dashboard above the stage while it is active',
    shot('dashboard', async () => {
      await openFromTray('数据与养成…');
      const dashboard = await desk.waitForWindow(DashboardTitle, { visible: true, timeoutMs: 15000 });
      await stacksSo([[stage, dashboard], [pad.wid, dashboard]], 'the opened dashboard is not above the stage');
      await activate(pad.wid);
      await stacksSo([[dashboard, pad.wid], [pad.wid, stage]], 'the dashboard stayed above the program that took the focus');
      await activate(dashboard);
      await stacksSo([[stage, dashboard]], 'the dashboard activated again is not above the stage');
    }),
  );

  it(
    'keeps the about window and its file chooser above the stage while the user picks a file',
    shot('chooser', async () => {
      await openFromTray('关于 / 支持作者…');
      const about = await desk.waitForWindow(AboutTitle, { visible: true, timeoutMs: 15000 });
      await sleep(1500);
      await activate(about);
      // The page's last two controls are the second card's 清除 and, before it, its upload button.
      await desk.run('xdotool', ['key', 'shift+Tab']);
      await desk.run('xdotool', ['key', 'shift+Tab']);
      await sleep(200);
      await desk.key('space', 60);
      const chooser = await desk.waitForWindow('^选择文件$', { visible: true, timeoutMs: 10000 });
      await stacksSo([[stage, about], [stage, chooser]], 'the file chooser or its window went under the stage');
      assert.match(await desk.property(about, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
      await desk.key('Escape', 60);
      await desk.until(async () => (await desk.findWindows('^选择文件$', { visible: true })).length === 0, 5000, 'the file chooser stayed');
      await stacksSo([[stage, about]], 'the about window went under the stage when its chooser closed');
      await activate(pad.wid);
      await stacksSo([[about, pad.wid], [pad.wid, stage]], 'the about window stayed above the program that took the focus');
    }),
  );
});
