// The stage's in-window menu, over a fake stage controller and the fake host: its
// look, its rows, what each row does to the model, the stage and the host, and its labels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { installFakeHost, failHostCommand, setHostResult } from './fakeHost.js';
import { OfficialSiteBase } from '../../pages/assets/site.js';
import { DemoScripts } from '../../pages/assets/catModel.js';
import { CoatKeys, CoatTable, WindowSizePresets } from '../../pages/assets/tables.js';
import { MenuGroups } from '../../pages/assets/menu.js';

let env;
let page;
const errors = [];
before(async () => {
  env = await openBrowser();
  const context = await env.browser.newContext({ viewport: { width: 460, height: 360 } });
  await installFakeHost(context);
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${env.url}/test/menu.html`);
  await page.waitForFunction(() => window.fixtureReady === true);
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

/** A fresh model, fake stage and open menu; see the fixture for the options. */
const setup = (options = {}) => page.evaluate((o) => window.fixture.setup(o), options);
const snapshot = (fields = []) => page.evaluate((f) => window.fixture.snapshot(f), fields);
const labels = () => page.evaluate(() => window.fixture.labels());
const settle = () => page.evaluate(() => window.fixture.settle());
/** A fixture value by path, e.g. "model.opacity" or "stage.windowSize". */
const read = (path) => page.evaluate((p) => p.split('.').reduce((o, k) => o[k], window.fixture), path);

/** Unfolds the group holding a row (an action id, or "coat") by its heading, unless open. */
async function unfold(act) {
  const index = await page.evaluate((a) => window.fixture.groupOf(a), act);
  if (index < 0 || (await page.evaluate((i) => window.fixture.menu.expanded === i, index))) return;
  await page.click(`.mewlin-menu [data-group="${index}"]`);
}

async function clickAct(act) {
  await unfold(act);
  await page.click(`.mewlin-menu [data-act="${act}"]`);
  await settle();
}

/** The labels that differ between two label maps, with their new texts. */
function changed(before, after) {
  return Object.fromEntries(Object.entries(after).filter(([k, v]) => before[k] !== v));
}

test('the panel: rows in order with their first labels, coats in table order', async () => {
  await setup({ refresh: false });
  const layout = await page.evaluate(() =>
    [...document.querySelectorAll('.mewlin-menu > *')].map((e) => ({
      cls: e.className,
      text: e.matches('button, .menu-title') ? e.textContent : undefined,
      label: e.querySelector(':scope > .menu-group-label')?.textContent ?? null,
      coats: [...e.querySelectorAll('[data-coat]')].map((c) => [c.dataset.coat, c.textContent]),
      rows: [...e.querySelectorAll(':scope > .menu-group-items > button[data-act]')].map((b) => `${b.dataset.act} ${b.textContent}`),
    })),
  );
  const group = (label, rows, coats = [], cls = 'menu-group') => ({ cls, text: undefined, label, coats, rows });
  assert.deepEqual(layout, [
    { cls: 'menu-title', text: '喵趣 Mewlin', label: null, coats: [], rows: [] },
    group('常用', [
      'settings 打开设置窗口…', 'dashboard 数据与养成…', 'about 关于 / 支持作者…', 'snap 拍一张动图（3 秒）',
      'stats 今日小结', 'pomodoro 番茄钟 25 分钟', 'update 检查更新…', 'download ⬆ 下载新版本…', 'site 打开官网',
    ], [], 'menu-group expanded'),
    group('外观', ['eye 眼睛颜色', 'collar 项圈', 'blush 腮红', 'bigger 放大', 'smaller 缩小'],
      CoatKeys.map((k) => [k, CoatTable[k].label])),
    group('桌面', [
      'pass 鼠标穿透：关', 'second 第二只猫：关', 'opacity 透明度：100%', 'cup 杯子：开', 'whiskers 胡须：开',
      'keystyle 键盘风格：经典黑', 'glove 手套颜色', 'autostart 开机自启：关', 'quiet 安静模式：关',
    ]),
    group('窗口', [
      'winsize 窗口大小：标准', 'winpos 窗口位置：记忆', 'wintopleft 移到：左上', 'wintopright 移到：右上',
      'winbottomleft 移到：左下', 'winbottomright 移到：右下', 'wincenter 移到：中央',
      'fullscreenhide 全屏时自动隐藏：开',
    ]),
    group('双猫互动', ['interact 朝向：互相看着', 'resttogether 依偎休息：开', 'coffeeshare 互助咖啡：开', 'secondsettings 第二只猫外观…']),
    group('节律 / 演示', [
      'restinterval 趴下休息：3 分钟', 'coffeeinterval 喝咖啡提醒：5 分钟', 'demoseq 演示：完整动作（含间隙）',
      'demostop 停止演示', 'demorest 演示：趴下休息', 'democoffee 演示：喝咖啡',
    ]),
    group('行为分工（v1.6）', ['pawauto 单猫左右爪自动分工：开', 'twosplit 双猫左右分工：开']),
    group('习性', ['calm 性格：高冷', 'clingy 性格：粘人', 'grumpy 性格：暴躁', 'timid 性格：胆小', 'demo 演示：随机单个动作']),
    { cls: 'menu-btn menu-quit', text: '退出', label: null, coats: [], rows: [] },
  ]);
  // With the default state, the first refresh leaves every label as it was built.
  const built = await labels();
  await page.evaluate(() => window.fixture.menu.refreshMenuLabels());
  assert.deepEqual(await labels(), built);
});

test('the panel looks as designed and shows only while open', async () => {
  await setup({ open: false });
  assert.equal(await page.isVisible('.mewlin-menu'), false);
  await page.evaluate(() => window.fixture.menu.open());
  assert.equal(await page.isVisible('.mewlin-menu'), true);
  await page.evaluate((i) => window.fixture.menu.expandGroup(i), await page.evaluate(() => window.fixture.groupOf('cup')));

  const look = await page.evaluate(() => {
    const css = (sel, ...props) => {
      const s = getComputedStyle(document.querySelector(sel));
      return Object.fromEntries(props.map((p) => [p, s.getPropertyValue(p)]));
    };
    const panel = document.querySelector('.mewlin-menu');
    const r = panel.getBoundingClientRect();
    return {
      rect: { top: r.top, right: innerWidth - r.right, width: r.width, bottom: innerHeight - r.bottom },
      scrolls: panel.scrollHeight > panel.clientHeight && getComputedStyle(panel).overflowY === 'auto',
      panel: css('.mewlin-menu', 'position', 'padding', 'border-radius', 'background-color', 'color', 'font-size', 'box-shadow'),
      title: css('.menu-title', 'font-size', 'font-weight', 'padding', 'border-bottom', 'margin-bottom'),
      group: css('.menu-group.expanded', 'padding', 'border-bottom'),
      groupLabel: css('.menu-group.expanded > .menu-group-label', 'color', 'font-size', 'padding'),
      button: css('[data-act="cup"]', 'text-align', 'border-style', 'border-radius', 'padding', 'margin', 'background-color', 'color', 'font-size', 'font-family'),
      bodyFont: getComputedStyle(document.body).fontFamily,
      buttonWidth: document.querySelector('[data-act="cup"]').getBoundingClientRect().width,
      row: (window.fixture.menu.expandGroup(1), css('.coat-row', 'display', 'grid-template-columns', 'column-gap', 'row-gap')),
      chip: css('[data-coat="calico"]', 'text-align', 'background-color', 'padding'),
      quit: css('[data-act="quit"]', 'color', 'margin-top'),
    };
  });
  // 10 px from the top and the right, 224 wide, the window height less 20 high, scrolling.
  assert.deepEqual(look.rect, { top: 10, right: 10, width: 224, bottom: 10 });
  assert.equal(look.scrolls, true);
  assert.deepEqual(look.panel, {
    position: 'fixed',
    padding: '10px',
    'border-radius': '12px',
    'background-color': 'rgba(30, 32, 42, 0.94)',
    color: 'rgb(242, 241, 238)',
    'font-size': '12px',
    'box-shadow': 'rgba(0, 0, 0, 0.3) 0px 8px 24px 0px',
  });
  assert.deepEqual(look.title, {
    'font-size': '14px',
    'font-weight': '500',
    padding: '2px 4px 8px',
    'border-bottom': '1px solid rgba(255, 255, 255, 0.12)',
    'margin-bottom': '6px',
  });
  assert.deepEqual(look.group, { padding: '6px 0px', 'border-bottom': '1px solid rgba(255, 255, 255, 0.08)' });
  assert.deepEqual(look.groupLabel, { color: 'rgb(169, 173, 186)', 'font-size': '11px', padding: '2px 4px 5px' });
  assert.deepEqual(look.button, {
    'text-align': 'left',
    'border-style': 'none',
    'border-radius': '6px',
    padding: '5px 8px',
    margin: '2px 0px',
    'background-color': 'rgba(0, 0, 0, 0)',
    color: 'rgb(242, 241, 238)',
    'font-size': '12px',
    'font-family': look.bodyFont,
  });
  assert.equal(look.buttonWidth, 224 - 20, 'buttons fill the panel');
  const columns = look.row['grid-template-columns'].split(' ');
  assert.equal(columns.length, 3);
  assert.equal(new Set(columns).size, 1, 'equal columns');
  assert.equal(look.row.display, 'grid');
  assert.equal(look.row['column-gap'], '3px');
  assert.equal(look.row['row-gap'], '3px');
  assert.deepEqual(look.chip, { 'text-align': 'center', 'background-color': 'rgba(255, 255, 255, 0.07)', padding: '4px 0px' });
  assert.deepEqual(look.quit, { color: 'rgb(242, 160, 168)', 'margin-top': '8px' });

  await unfold('cup');
  await page.hover('[data-act="cup"]');
  const hovered = await page.evaluate(() => getComputedStyle(document.querySelector('[data-act="cup"]')).backgroundColor);
  assert.equal(hovered, 'rgba(255, 255, 255, 0.12)');

  await page.evaluate(() => window.fixture.menu.closeMenu());
  assert.equal(await page.isVisible('.mewlin-menu'), false);
});

test('open, close, toggle and the panel rectangle for click routing', async () => {
  await setup({ open: false });
  const out = await page.evaluate(() => {
    const { menu } = window.fixture;
    const seen = [];
    const probe = () => [menu.menuOpen, menu.containsPoint(innerWidth - 20, 20), menu.containsPoint(200, 20), menu.containsPoint(innerWidth - 20, innerHeight - 5)];
    seen.push(probe());
    menu.toggle();
    seen.push(probe());
    menu.toggle();
    seen.push(probe());
    return seen;
  });
  assert.deepEqual(out, [
    [false, false, false, false],
    [true, true, false, false],
    [false, false, false, false],
  ]);
});

const Site = OfficialSiteBase;
const corner = (act, where) => ({ act, calls: [['moveToCorner', where]] });

// One click on a row, from the default state unless `model` / `stage` say otherwise.
// expect: model fields afterwards; calls: stage calls; host: host commands; label: the labels
// that change; saves: saveSettings calls (1 unless said); closes: the menu closes.
const ActionCases = [
  { act: 'settings', host: [['show_settings', {}]], closes: true },
  { act: 'dashboard', host: [['show_dashboard', {}]], closes: true },
  { act: 'about', host: [['show_about', {}]], closes: true },
  { act: 'snap', calls: [['recordSnapshot']], closes: true },
  { act: 'stats', host: [['show_dashboard', {}]], closes: true },
  { act: 'pomodoro', expect: { pomodoroLeft: 1500 }, closes: true },
  { act: 'update', calls: [['checkUpdateWithAlert']], closes: true },
  { act: 'site', host: [['open_web_page', { url: Site }]], closes: true },
  { act: 'eye', expect: { eyeColor: '#d9a441' } },
  { act: 'eye', name: 'eye wraps round', model: { eyeColor: '#9a7bc4' }, expect: { eyeColor: '#6bbf59' } },
  { act: 'eye', name: 'eye off the cycle', model: { eyeColor: '#123456' }, expect: { eyeColor: '#6bbf59' } },
  { act: 'collar', expect: { collar: true } },
  { act: 'blush', model: { blush: true }, expect: { blush: false } },
  { act: 'bigger', expect: { scale: 1.1 } },
  { act: 'smaller', expect: { scale: 0.9 } },
  { act: 'pass', calls: [['toggleClickThrough']], label: { pass: '鼠标穿透：开' }, closes: true },
  { act: 'quiet', calls: [['setQuiet', true]], label: { quiet: '安静模式：开' } },
  { act: 'quiet', name: 'quiet off', stage: { quiet: true }, calls: [['setQuiet', false]], label: { quiet: '安静模式：关' } },
  { act: 'second', expect: { secondCat: true }, label: { second: '第二只猫：开' } },
  { act: 'opacity', expect: { opacity: 0.9 }, calls: [['applyOpacity']], label: { opacity: '透明度：90%' } },
  { act: 'cup', expect: { showCup: false }, label: { cup: '杯子：关' } },
  { act: 'whiskers', expect: { whiskers: false }, label: { whiskers: '胡须：关' } },
  {
    act: 'keystyle',
    expect: { keyboardStyle: 1, keyboardColor: 'rgba(112,62,74,0.84)' },
    calls: [['nextKeyboardStyle']],
    label: { keystyle: '键盘风格：樱花粉' },
  },
  { act: 'glove', expect: { gloveColor: '#e79a4d' } },
  { act: 'glove', name: 'glove wraps round', model: { gloveColor: '#8b6b52' }, expect: { gloveColor: '#3a3a42' } },
  { act: 'glove', name: 'glove off the cycle', model: { gloveColor: 'red' }, expect: { gloveColor: '#3a3a42' } },
  { act: 'winsize', calls: [['nextWindowSize']], label: { winsize: '窗口大小：中' } },
  { act: 'winpos', host: [['get_window_bounds', {}]], rememberedPos: { x: 400, y: 300 }, saves: 2 },
  corner('wintopleft', 'topleft'),
  corner('wintopright', 'topright'),
  corner('winbottomleft', 'bottomleft'),
  corner('winbottomright', 'bottomright'),
  corner('wincenter', 'center'),
  {
    act: 'fullscreenhide',
    expect: { hideOnFullscreen: false },
    calls: [['applyHideOnFullscreen', false]],
    label: { fullscreenhide: '全屏时自动隐藏：关' },
  },
  { act: 'fullscreenhide', name: 'fullscreenhide back on', model: { hideOnFullscreen: false }, expect: { hideOnFullscreen: true }, calls: [['applyHideOnFullscreen', true]], label: { fullscreenhide: '全屏时自动隐藏：开' } },
  { act: 'interact', expect: { interaction: 'back' }, calls: [['nextInteraction']], label: { interact: '朝向：背对着' } },
  { act: 'resttogether', expect: { restTogether: false }, label: { resttogether: '依偎休息：关' } },
  { act: 'coffeeshare', expect: { coffeeShare: false }, label: { coffeeshare: '互助咖啡：关' } },
  {
    act: 'secondsettings',
    expect: { secondCat: true },
    host: [['show_settings', {}]],
    tabs: ['cats'],
    label: { second: '第二只猫：开' },
    closes: true,
  },
  {
    act: 'secondsettings',
    name: 'secondsettings with two cats already',
    model: { secondCat: true },
    expect: { secondCat: true },
    host: [['show_settings', {}]],
    tabs: ['cats'],
    closes: true,
  },
  { act: 'restinterval', expect: { idleRestMs: 300000 }, label: { restinterval: '趴下休息：5 分钟' } },
  {
    act: 'coffeeinterval',
    model: { continuousMs: 90000, coffeeFired: true },
    expect: { coffeeAfterMs: 600000, continuousMs: 0, coffeeFired: false },
    label: { coffeeinterval: '喝咖啡提醒：10 分钟' },
  },
  { act: 'demoseq', expect: { demoLock: true, demoSteps: DemoScripts.sequence }, closes: true },
  { act: 'demostop', model: { demoLock: true }, expect: { demoLock: false } },
  { act: 'demorest', expect: { demoLock: true, demoSteps: DemoScripts.rest }, closes: true },
  { act: 'democoffee', expect: { demoLock: true, demoSteps: DemoScripts.coffee }, closes: true },
  { act: 'pawauto', expect: { pawAuto: false }, label: { pawauto: '单猫左右爪自动分工：关' } },
  { act: 'twosplit', expect: { twoCatSplit: false }, label: { twosplit: '双猫左右分工：关' } },
  { act: 'calm', model: { personality: 'timid' }, expect: { personality: 'calm' } },
  { act: 'clingy', expect: { personality: 'clingy' } },
  { act: 'grumpy', expect: { personality: 'grumpy' } },
  { act: 'timid', expect: { personality: 'timid' } },
  { act: 'demo', expect: { demoLock: true } },
  { act: 'quit', host: [['quit_app', {}]] },
];

test('every row does its action, changes only its own label, saves and repaints', async (t) => {
  for (const c of ActionCases) {
    await t.test(c.name ?? c.act, async () => {
      await setup({ model: c.model, stage: c.stage });
      const before = await labels();
      await clickAct(c.act);
      const after = await snapshot(Object.keys(c.expect ?? {}));
      assert.deepEqual(after.model, c.expect ?? {});
      assert.deepEqual(after.stage.calls, c.calls ?? [], 'stage calls');
      assert.deepEqual(after.host, c.host ?? [], 'host commands');
      assert.deepEqual(after.tabEvents, c.tabs ?? [], 'settings tab events');
      assert.deepEqual(changed(before, after.labels), c.label ?? {}, 'labels');
      assert.equal(after.stage.saves, c.saves ?? 1, 'saves');
      assert.equal(after.stage.dirty, 1, 'repaints');
      assert.equal(after.open, !c.closes, c.closes ? 'closes the menu' : 'stays open');
      assert.equal(after.shown, !c.closes);
      if (c.rememberedPos) assert.deepEqual(after.stage.rememberedPos, c.rememberedPos);
    });
  }
});

// Repeated clicks on one row: the value read at `read` and the row's label after each click.
const SteppingCases = [
  {
    name: 'opacity from a stored 0.35',
    act: 'opacity',
    model: { opacity: 0.35 },
    read: 'model.opacity',
    initial: '透明度：35%',
    steps: [[0.25, '透明度：25%'], [1, '透明度：100%'], [0.9, '透明度：90%']],
  },
  {
    name: 'opacity near a step counts as that step',
    act: 'opacity',
    model: { opacity: 0.708 },
    read: 'model.opacity',
    initial: '透明度：71%',
    steps: [[0.6, '透明度：60%']],
  },
  {
    name: 'opacity off the steps starts over',
    act: 'opacity',
    model: { opacity: 0.42 },
    read: 'model.opacity',
    initial: '透明度：42%',
    steps: [[1, '透明度：100%']],
  },
  {
    name: 'rest interval not among the choices counts as 3 minutes',
    act: 'restinterval',
    model: { idleRestMs: 90000 },
    read: 'model.idleRestMs',
    initial: '趴下休息：2 分钟',
    steps: [[300000, '趴下休息：5 分钟']],
  },
  {
    name: 'rest interval wraps from 30 to 1 minute',
    act: 'restinterval',
    model: { idleRestMs: 1800000 },
    read: 'model.idleRestMs',
    initial: '趴下休息：30 分钟',
    steps: [[60000, '趴下休息：1 分钟'], [180000, '趴下休息：3 分钟']],
  },
  {
    name: 'coffee reminder off steps to 2 minutes',
    act: 'coffeeinterval',
    model: { coffeeAfterMs: 0 },
    read: 'model.coffeeAfterMs',
    initial: '喝咖啡提醒：关',
    steps: [[120000, '喝咖啡提醒：2 分钟']],
  },
  {
    name: 'coffee reminder 30 minutes steps to off',
    act: 'coffeeinterval',
    model: { coffeeAfterMs: 1800000 },
    read: 'model.coffeeAfterMs',
    initial: '喝咖啡提醒：30 分钟',
    steps: [[0, '喝咖啡提醒：关']],
  },
  {
    name: 'coffee reminder not among the choices counts as 5 minutes',
    act: 'coffeeinterval',
    model: { coffeeAfterMs: 420000 },
    read: 'model.coffeeAfterMs',
    initial: '喝咖啡提醒：7 分钟',
    steps: [[600000, '喝咖啡提醒：10 分钟']],
  },
  { name: 'bigger caps at 2', act: 'bigger', model: { scale: 1.95 }, read: 'model.scale', initial: '放大', steps: [[2, '放大'], [2, '放大']] },
  { name: 'smaller stops at 0.5', act: 'smaller', model: { scale: 0.65 }, read: 'model.scale', initial: '缩小', steps: [[0.6, '缩小'], [0.5, '缩小'], [0.5, '缩小']] },
  {
    name: 'keyboard style wraps to the first',
    act: 'keystyle',
    model: { keyboardStyle: 4 },
    read: 'model.keyboardStyle',
    initial: '键盘风格：深海蓝',
    steps: [[5, '键盘风格：复古棕'], [0, '键盘风格：经典黑']],
  },
  {
    name: 'keyboard style out of range reads as the first',
    act: 'keystyle',
    model: { keyboardStyle: 9 },
    read: 'model.keyboardStyle',
    initial: '键盘风格：经典黑',
    steps: [],
  },
  {
    name: 'a custom window size, then the presets',
    act: 'winsize',
    stage: { windowSize: { w: 500, h: 300 } },
    read: 'stage.windowSize',
    initial: '窗口大小：500×300',
    steps: [[{ w: 360, h: 280 }, '窗口大小：迷你'], [{ w: 400, h: 320 }, '窗口大小：小巧']],
  },
  {
    name: 'facing wraps round',
    act: 'interact',
    model: { interaction: 'free' },
    read: 'model.interaction',
    initial: '朝向：各自随意',
    steps: [[ 'face', '朝向：互相看着']],
  },
];

test('labels follow the state through repeated clicks', async (t) => {
  for (const c of SteppingCases) {
    await t.test(c.name, async () => {
      await setup({ model: c.model, stage: c.stage });
      assert.equal((await labels())[c.act], c.initial);
      for (const [value, label] of c.steps) {
        await clickAct(c.act);
        assert.deepEqual(await read(c.read), value);
        assert.equal((await labels())[c.act], label);
      }
    });
  }
});

test('update labels and the download row follow the update info', async (t) => {
  const info = (fields) => ({
    ok: true, current: '1.8.1', latest: '1.8.1', has_update: false, force: false, notes: '',
    download_url: '', published: '', sha256: '', reason: '已是最新版本', ...fields,
  });
  const newer = { latest: '1.9.0', has_update: true, reason: '发现新版本' };
  const url = `${Site}/download/Mewlin-1.9.0-setup.exe`;
  const cases = [
    { name: 'no check yet', info: null, update: '检查更新…', download: null },
    { name: 'up to date', info: info({}), update: '检查更新…', download: null },
    {
      name: 'a newer version with an address',
      info: info({ ...newer, download_url: url }),
      update: '⬆ 发现新版本 v1.9.0（点击查看详情）',
      download: '⬆ 下载新版本 v1.9.0…',
      opens: url,
    },
    {
      name: 'a newer version without an address opens the site',
      info: info(newer),
      update: '⬆ 发现新版本 v1.9.0（点击查看详情）',
      download: '⬆ 下载新版本 v1.9.0…',
      opens: Site,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await setup({ stage: { updateInfo: c.info } });
      const shown = () => page.isVisible('[data-act="download"]');
      const l = await labels();
      assert.equal(l.update, c.update);
      assert.equal(await shown(), c.download !== null);
      if (c.download === null) return;
      assert.equal(l.download, c.download);
      await clickAct('download');
      const after = await snapshot();
      assert.deepEqual(after.host, [['open_web_page', { url: c.opens }]]);
      assert.equal(after.open, false);
      // The update goes away again (say, a later check answers no update).
      await page.evaluate(() => {
        window.fixture.stage.updateInfo = null;
        window.fixture.menu.refreshMenuLabels();
        window.fixture.menu.open();
      });
      assert.equal(await shown(), false);
      assert.equal((await labels()).update, '检查更新…');
    });
  }
});

test('start with Windows: the label shows the request at once, then what the host reports', async () => {
  await setup();
  await page.evaluate(() => window.fixture.menu.refreshAutostart());
  assert.equal((await labels()).autostart, '开机自启：关');

  const clickNow = () =>
    page.evaluate(() => {
      document.querySelector('[data-act="autostart"]').click();
      return document.querySelector('[data-act="autostart"]').textContent;
    });
  const calls = async () => (await snapshot()).host.filter(([cmd]) => cmd.endsWith('_autostart'));

  // On: requested, then confirmed by the host.
  assert.equal(await clickNow(), '开机自启：开');
  await settle();
  assert.equal((await labels()).autostart, '开机自启：开');
  assert.deepEqual((await calls()).slice(-2), [['set_autostart', { enabled: true }], ['get_autostart', {}]]);

  // Off again.
  assert.equal(await clickNow(), '开机自启：关');
  await settle();
  assert.equal((await labels()).autostart, '开机自启：关');
  assert.deepEqual((await calls()).slice(-2), [['set_autostart', { enabled: false }], ['get_autostart', {}]]);

  // The host did not take it: the label shows what the host answers.
  await setHostResult(page, 'get_autostart', false);
  assert.equal(await clickNow(), '开机自启：开');
  await settle();
  assert.equal((await labels()).autostart, '开机自启：关');

  // A refused request leaves the requested label and asks nothing more.
  await failHostCommand(page, 'set_autostart', '拒绝访问。');
  const before = (await calls()).length;
  assert.equal(await clickNow(), '开机自启：开');
  await settle();
  assert.equal((await labels()).autostart, '开机自启：开');
  assert.deepEqual((await calls()).slice(before), [['set_autostart', { enabled: true }]]);
  assert.equal((await snapshot()).open, true);
});

test('refused host commands are swallowed and the menu carries on', async () => {
  await setup();
  for (const cmd of ['show_settings', 'get_window_bounds', 'quit_app', 'open_web_page']) {
    await failHostCommand(page, cmd, '窗口不存在');
  }
  for (const act of ['secondsettings', 'winpos', 'quit', 'site']) {
    await page.evaluate(() => window.fixture.menu.open());
    await clickAct(act);
  }
  const after = await snapshot();
  assert.deepEqual(after.tabEvents, [], 'no tab switch without the settings window');
  assert.equal(after.stage.rememberedPos, null);
  assert.equal(after.stage.saves, 4);
  assert.deepEqual(errors, []);
});

test('coat chips set the coat; clicks beside the buttons do nothing', async () => {
  await setup();
  await unfold('coat');
  for (const key of ['calico', 'tuxedo']) {
    await page.click(`.mewlin-menu [data-coat="${key}"]`);
    assert.equal(await read('model.sauce'), key);
  }
  let after = await snapshot();
  assert.deepEqual([after.stage.saves, after.stage.dirty, after.open], [2, 2, true]);
  assert.deepEqual(after.host, []);

  const beside = [
    ['.menu-title', { x: 20, y: 5 }],
    ['.menu-group.expanded', { x: 100, y: 2 }],
    ['', { x: 3, y: 100 }],
  ];
  for (const [sel, position] of beside) await page.click(`.mewlin-menu ${sel}`, { position });
  after = await snapshot();
  assert.deepEqual([after.stage.saves, after.stage.dirty, after.open], [2, 2, true]);
});

test('headings fold and unfold the groups, one open at a time, and say which is open', async () => {
  await setup();
  const state = () =>
    page.evaluate(() => {
      const menu = window.fixture.menu;
      return {
        expanded: menu.expanded,
        shownRows: [...document.querySelectorAll('.mewlin-menu .menu-group-items button')].filter((b) => b.checkVisibility()).length,
        aria: [...document.querySelectorAll('.mewlin-menu .menu-group-label')].map((h) => h.getAttribute('aria-expanded') === 'true'),
        hitAreaChanges: window.fixture.stage.hitAreaChanges,
      };
    });
  const only = (i) => Array.from({ length: 8 }, (_, k) => k === i);
  // Open at the first group; the hidden download row does not show.
  let s = await state();
  assert.deepEqual([s.expanded, s.shownRows, s.aria], [0, 8, only(0)]);
  const changes = s.hitAreaChanges;

  await page.click('.mewlin-menu [data-group="2"]');
  s = await state();
  assert.deepEqual([s.expanded, s.shownRows, s.aria], [2, 9, only(2)]);
  assert.equal(s.hitAreaChanges, changes + 1, 'the panel changed height: the input shape follows');
  // The open group's heading folds it again.
  await page.click('.mewlin-menu [data-group="2"]');
  s = await state();
  assert.deepEqual([s.expanded, s.shownRows, s.aria], [-1, 0, only(-1)]);

  // Headings are no actions: nothing saved, repainted or closed; the menu reopens at the top.
  await page.click('.mewlin-menu [data-group="7"]');
  await page.evaluate(() => {
    window.fixture.menu.closeMenu();
    window.fixture.menu.open();
  });
  const after = await snapshot();
  assert.deepEqual([after.stage.saves, after.stage.dirty, after.open, after.host], [0, 0, true, []]);
  assert.equal((await state()).expanded, 0);
});

test('at every window size each heading is in reach and an unfolded group shows whole', async (t) => {
  const reach = () =>
    page.evaluate(() => {
      const { menu } = window.fixture;
      const panel = menu.panel;
      const seen = (el) => {
        const v = panel.getBoundingClientRect();
        const r = el.getBoundingClientRect();
        return r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5;
      };
      menu.expandGroup(-1);
      const folded = [...panel.querySelectorAll('.menu-group-label, .menu-quit')].every(seen);
      const groups = menu.groups.map((g, i) => {
        menu.expandGroup(i);
        return seen(g);
      });
      const r = panel.getBoundingClientRect();
      return { folded, groups, bottom: innerHeight - r.bottom };
    });
  for (const { w, h } of WindowSizePresets) {
    await t.test(`${w}×${h}`, async () => {
      await page.setViewportSize({ width: w, height: h });
      await setup();
      const r = await reach();
      assert.equal(r.folded, true, 'a heading or quit is out of sight with every group folded');
      assert.deepEqual(r.groups, MenuGroups.map(() => true), 'groups not shown whole once unfolded');
      assert.ok(r.bottom >= 10 - 0.5, `the panel reaches ${r.bottom} px from the bottom`);
    });
  }
  await page.setViewportSize({ width: 460, height: 360 });
});

test('a size change while open keeps the panel in the window and its open group in sight', async () => {
  await page.setViewportSize({ width: 800, height: 600 });
  await setup();
  await page.click('.mewlin-menu [data-group="3"]');
  await page.setViewportSize({ width: 360, height: 280 });
  await page.waitForFunction(() => innerHeight === 280);
  await settle();
  const fit = await page.evaluate(() => {
    const { menu } = window.fixture;
    const v = menu.panel.getBoundingClientRect();
    const g = menu.groups[menu.expanded].getBoundingClientRect();
    return { top: v.top, right: innerWidth - v.right, bottom: innerHeight - v.bottom, inSight: g.top >= v.top && g.bottom <= v.bottom + 0.5 };
  });
  await page.setViewportSize({ width: 460, height: 360 });
  assert.deepEqual(fit, { top: 10, right: 10, bottom: 10, inSight: true });
});

test('a press off the stage or Escape closes the open menu; presses on the stage are left to it', async () => {
  // inside: the press falls on the stage and no other window takes it.
  const cases = [
    [{ kind: 'click' }, false, true],
    [{ kind: 'rclick' }, false, true],
    [{ kind: 'click', covered: true }, false, true],
    [{ kind: 'click' }, true, false],
    [{ kind: 'rclick' }, true, false],
    [{ kind: 'key', code: 27 }, true, true],
    [{ kind: 'key', code: 27, mods: 1 }, false, true],
    [{ kind: 'key', code: 65 }, false, false],
    [{ kind: 'key', code: 115 }, false, false],
    [{ kind: 'mouse' }, false, false],
    [{ kind: 'mouseup' }, false, false],
  ];
  await setup();
  const got = await page.evaluate(
    (list) => list.map(([event, inside]) => window.fixture.menu.dismissedBy(event, inside)),
    cases,
  );
  assert.deepEqual(got, cases.map((c) => c[2]));
  // A closed menu has nothing to close.
  await page.evaluate(() => window.fixture.menu.closeMenu());
  assert.equal(await page.evaluate(() => window.fixture.menu.dismissedBy({ kind: 'key', code: 27 }, false)), false);
});
