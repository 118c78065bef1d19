// The tray, the system commands and the focus guard of the real program: a StatusNotifier host
// (Ayatana's indicator service) on the private session bus lists the icon, and its menu entries
// are clicked over D-Bus the way a panel clicks them. One host runs for the whole file; the
// cases run in order and the last one quits it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import { Desktop, missingHost, failureShots, IndicatorService, TrayItemPath, hostBinary, outDir, ScreenW, ScreenH, sleep, parseHex, over } from './harness.js';
import { keysToRow } from './menuKeys.js';

/** The desktop entry the package installs, which the icon and the windows' class must match. */
const AppId = 'com.mewlin.Mewlin';
const desktopEntry = readFileSync(new URL(`../../data/${AppId}.desktop`, import.meta.url), 'utf8');
const entryKey = (key) => new RegExp(`^${key}=(.*)$`, 'm').exec(desktopEntry)?.[1];

const W = 460;
const H = 360;
const Under = '2f5d8a';
const UnderRgb = parseHex(Under);

/** The tray menu as a panel shows it, top to bottom ('—' for a separator). */
const TrayLabels = [
  '显示 / 隐藏',
  '设置…',
  '数据与养成…',
  '关于 / 支持作者…',
  '检查更新…',
  '打开官网',
  '—',
  '演示：完整动作（含间隙）',
  '停止演示',
  '第二只猫',
  '双猫左右分工',
  '—',
  '鼠标穿透',
  '安静模式',
  '以管理员身份运行',
  '退出',
];

/** The stage's switches as check entries at the start: the split is on by default. */
const SwitchesAtStart = { 第二只猫: 0, 双猫左右分工: 1, 鼠标穿透: 0, 安静模式: 0 };

const skip = missingHost() ?? (existsSync(IndicatorService) ? null : `${IndicatorService} is missing (ayatana-indicator-application)`);

describe('tray, system commands and focus guard', { skip: skip ?? false, timeout: 240000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let at = { x: 0, y: 0 };
  /** The program's bus name as the StatusNotifier host knows it. */
  let item = '';
  /** Menu entry id by label. */
  const entryIds = new Map();

  /** Clicks a tray entry as a panel does. */
  const clickEntry = (label) => {
    const id = entryIds.get(label);
    assert.ok(id !== undefined, `no tray entry "${label}"`);
    return desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<0>', '0');
  };

  const mapState = async (wid) => (await desk.windowInfo(wid)).mapState;

  /** The check entries as a panel reads them: label → toggle state (1 checked, 0 not). */
  const switchStates = async () => {
    const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    /** @type {Record<string, number>} */
    const states = {};
    for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      if (!/'toggle-type': <'checkmark'>/.test(m[2])) continue;
      states[/'label': <'([^']*)'>/.exec(m[2])?.[1] ?? '?'] = Number(/'toggle-state': <(-?\d+)>/.exec(m[2])?.[1]);
    }
    return states;
  };
  /** Waits until the check entries show `changed` and the others as at the start. */
  const switchesShow = async (changed, what) => {
    const want = { ...SwitchesAtStart, ...changed };
    let seen = {};
    await desk
      .until(async () => JSON.stringify((seen = await switchStates())) === JSON.stringify(want), 5000, what)
      .catch((e) => {
        throw new Error(`${e.message}; the menu shows ${JSON.stringify(seen)}`);
      });
  };

  const shot = failureShots('tray', () => ({ desk, host }));

  before(async () => {
    desk = await Desktop.start();
    await desk.startTrayHost();
    await desk.startClickpad({ x: 20, y: 20, w: ScreenW - 40, h: ScreenH - 40 }, Under);
    ({ host, stage, at } = await desk.startStage());
    item = await desk.trayItem();
    // The stage draws and sets its window up shortly after start.
    await sleep(1500);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'announces the cat icon with its tooltip and builds the whole menu',
    shot('menu', async () => {
      const props = await desk.gdbus(item, TrayItemPath, 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem');
      assert.match(props, /'Title': <'Mewlin'>/);
      assert.match(props, /'Status': <'Active'>/);
      // Not installed here: the icon is the program's own picture as a file, named by its full
      // path (no extra theme folder, which the indicator's XEmbed fallback misreads).
      const iconFile = /'IconName': <'([^']*)'>/.exec(props)?.[1] ?? '';
      assert.equal(basename(iconFile), `${entryKey('Icon')}-64.png`);
      assert.deepEqual(readFileSync(iconFile), readFileSync(new URL(`../../data/icons/hicolor/64x64/apps/${AppId}.png`, import.meta.url)));
      assert.equal(/'IconThemePath': <'([^']*)'>/.exec(props)?.[1] ?? '', '');

      const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
      const shown = [];
      for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
        const label = /'label': <'([^']*)'>/.exec(m[2])?.[1];
        if (/'type': <'separator'>/.test(m[2])) shown.push('—');
        else if (label !== undefined) {
          shown.push(label);
          entryIds.set(label, Number(m[1]));
        }
      }
      assert.deepEqual(shown, TrayLabels);
      // The stage has reported its switches by now: each shows as a check entry in its state.
      await switchesShow({}, 'the switches are not check entries in their start states');
    }),
  );

  it(
    'writes the focus guard stats once the stage has been activated',
    shot('stats', async () => {
      // The stage never asks for the focus: it is handed over directly.
      await desk.run('xdotool', ['windowfocus', '--sync', String(stage)]);
      const dir = join(desk.home, 'cache', 'mewlin');
      const file = join(dir, 'mewlin_focus_guard_stats.json');
      const text = await desk.until(() => (existsSync(file) ? readFileSync(file, 'utf8') : ''), 5000, 'no stats file');
      const m = /^\{"ncactivate":(\d+),"sync_redraw":(\d+),"last_latency_us":(\d+)\}$/.exec(text);
      assert.ok(m, `stats file: ${text}`);
      assert.ok(Number(m[1]) >= 1 && Number(m[2]) >= 3 * Number(m[1]) - 2, text);
      assert.equal(statSync(dir).mode & 0o777, 0o700);
    }),
  );

  it(
    'shows the second cat for "第二只猫" and checks the entry, also when F6 switches it',
    shot('second', async () => {
      // Left of the one cat: the window below shows through until the second cat sits there.
      const side = { x: at.x + 0.1 * W, y: at.y + 0.3 * H, w: 0.2 * W, h: 0.35 * H };
      const drawn = async () => {
        const img = await desk.grab(side);
        return img.width * img.height - img.count({ x: 0, y: 0, w: img.width, h: img.height }, UnderRgb, 4);
      };
      const before = await drawn();
      await clickEntry('第二只猫');
      await desk.until(async () => (await drawn()) > before + 1500, 5000, `no second cat (${before} drawn pixels before)`);
      await switchesShow({ 第二只猫: 1 }, 'the entry was not checked with the second cat on');
      await desk.screenshot(join(outDir, 'tray-two-cats.png'));
      const saved = async () => JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? '{}').secondCat;
      await desk.until(async () => (await saved()) === true, 10000, 'the second cat was not saved in the settings');
      // Switched off by the stage's own shortcut, with the pointer over the cat: the tray follows.
      await desk.mouseMove(at.x + 0.5 * W, at.y + 0.63 * H + 18);
      await sleep(150);
      await desk.key('F6', 60);
      await desk.until(async () => (await drawn()) <= before + 300, 5000, 'the second cat did not go');
      await switchesShow({}, 'the entry stayed checked after F6 took the second cat away');
    }),
  );

  it(
    'checks "鼠标穿透", "安静模式" and "双猫左右分工" while each is on, and only then',
    shot('switches', async () => {
      for (const label of ['鼠标穿透', '安静模式', '双猫左右分工']) {
        await clickEntry(label);
        await switchesShow({ [label]: 1 - SwitchesAtStart[label] }, `"${label}" did not follow its first switch`);
        await clickEntry(label);
        await switchesShow({}, `"${label}" did not follow its switch back`);
      }
    }),
  );

  it(
    'hides the stage for "显示 / 隐藏" and shows it again in the same place',
    shot('toggle', async () => {
      await clickEntry('显示 / 隐藏');
      await desk.until(async () => (await mapState(stage)) !== 'IsViewable', 5000, 'the stage stayed visible');
      await clickEntry('显示 / 隐藏');
      await desk.until(async () => (await mapState(stage)) === 'IsViewable', 5000, 'the stage did not come back');
      const info = await desk.windowInfo(stage);
      assert.deepEqual([info.x, info.y], [at.x, at.y]);
    }),
  );

  it(
    'opens the settings window again after the window manager closed it',
    shot('settings', async () => {
      await clickEntry('设置…');
      const settings = await desk.waitForWindow('^喵趣 · 设置$', { visible: true, timeoutMs: 5000 });
      await desk.run('xdotool', ['windowactivate', '--sync', String(settings)]);
      await desk.run('xdotool', ['key', 'alt+F4']);
      await desk.until(async () => (await mapState(settings)) !== 'IsViewable', 5000, 'the settings window did not close');
      await clickEntry('设置…');
      await desk.until(async () => (await mapState(settings)) === 'IsViewable', 5000, 'the settings window did not open again');
      assert.deepEqual(await desk.findWindows('^喵趣 · 设置$'), [settings], 'a second settings window was made');
      await desk.run('xdotool', ['key', 'alt+F4']);
    }),
  );

  it(
    'gives its windows the class that its desktop entry names',
    shot('class', async () => {
      // Docks and window lists match a window to its entry by the class part of WM_CLASS.
      assert.equal(entryKey('StartupWMClass'), AppId);
      const wmClass = await desk.property(stage, 'WM_CLASS');
      assert.equal(/^"[^"]*", "([^"]*)"$/.exec(wmClass)?.[1], AppId, wmClass);
    }),
  );

  it(
    'writes and removes the autostart entry from the stage menu',
    shot('autostart', async () => {
      const entry = join(desk.home, 'config', 'autostart', `${AppId}.desktop`);
      assert.equal(existsSync(entry), false);
      // The stage's menu: a right click on the cat, a click on its title, Tab to the button (its group unfolded on the way). The
      // stage never takes the focus itself: the test hands it the keyboard directly.
      const cat = { x: at.x + 0.5 * W, y: at.y + 0.63 * H + 18 };
      await desk.click(cat.x, cat.y, { button: 3, holdMs: 120 });
      const panel = over([30, 32, 42, 0xf0 / 255], UnderRgb);
      const img = async () => desk.grab({ x: at.x + 380, y: at.y + 60, w: 40, h: 40 });
      await desk.until(async () => (await img()).count({ x: 0, y: 0, w: 40, h: 40 }, panel, 8) > 1000, 3000, 'the stage menu did not open');
      await desk.click(at.x + 420, at.y + 30, { holdMs: 80 });
      await desk.run('xdotool', ['windowfocus', '--sync', String(stage)]);
      await sleep(200);
      for (const key of keysToRow('autostart')) await desk.key(key, 30);

      await desk.key('space', 60);
      const text = await desk.until(() => (existsSync(entry) ? readFileSync(entry, 'utf8') : ''), 5000, 'no autostart entry');
      assert.ok(text.includes(`\nExec="${hostBinary}"\n`), text);
      assert.ok(text.includes(`\nIcon=${entryKey('Icon')}\n`), text);
      await desk.key('space', 60);
      await desk.until(() => !existsSync(entry), 5000, 'the autostart entry stayed');
      await desk.key('Escape', 60);
    }),
  );

  it(
    'answers "检查更新…" in a panel on the stage, also when the check fails and the stage was hidden',
    shot('update', async () => {
      // Hidden from the tray first: the answer must not go to a stage nobody sees.
      await clickEntry('显示 / 隐藏');
      await desk.until(async () => (await desk.windowInfo(stage)).mapState === 'IsUnMapped', 3000, 'the stage did not hide');
      // No update service is reachable here, so only a failure can answer. The panel sits in the
      // middle of the stage, nearly opaque: a strip left of the middle turns its colour.
      const info = await desk.windowInfo(stage);
      const strip = { x: info.x + info.width / 2 - 140, y: info.y + info.height / 2 - 20, w: 100, h: 40 };
      const panelShare = async () => {
        const img = await desk.grab(strip);
        return img.count({ x: 0, y: 0, w: img.width, h: img.height }, [30, 32, 42], 16) / (img.width * img.height);
      };
      await clickEntry('检查更新…');
      await desk.until(async () => (await desk.windowInfo(stage)).mapState === 'IsViewable', 3000, 'the check did not show the stage');
      let shown = false;
      for (const until = Date.now() + 40000; !shown && Date.now() < until; await sleep(200)) shown = (await panelShare()) > 0.6;
      assert.ok(shown, 'the tray\'s check was not answered on the stage');
    }),
  );

  it(
    'ends with exit code 0 on "退出"',
    shot('quit', async () => {
      const code = new Promise((ok) => host.child.once('exit', (c, signal) => ok(signal ?? c)));
      await clickEntry('退出');
      const ended = await Promise.race([code, sleep(10000).then(() => 'still running')]);
      assert.equal(ended, 0);
    }),
  );
});
