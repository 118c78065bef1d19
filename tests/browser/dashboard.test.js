// The data and growth window with the fake host: what each tab shows for given
// records, the timer refresh of the visible tab, the keys, and the exported picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openBrowser } from './harness.js';
import { installFakeHost, hostCalls, hostState, sendEvent } from './fakeHost.js';
import { AchievementTable } from '../../pages/assets/telemetry.js';
import { OccasionLines, DuetLines } from '../../pages/assets/speech.js';

const Today = '2026-03-07';
/** Local 10:00 on the test day: every page clock starts here. */
const Start = new Date(2026, 2, 7, 10, 0, 0);

let env;
let context;
let page;
const errors = [];
before(async () => {
  env = await openBrowser();
  context = await env.browser.newContext({ viewport: { width: 680, height: 720 }, acceptDownloads: true });
  await installFakeHost(context);
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  // A paused clock: timers fire only when a test runs the clock on.
  await page.clock.install({ time: Start.getTime() - 1000 });
  await page.clock.pauseAt(Start);
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

const day = (keys, extra = {}) => ({ keys, clicks: 0, moves: 0, activeMs: 0, peakKpm: 0, pets: 0, coffee: 0, ...extra });

/**
 * Opens the dashboard over the given records (objects are stored as JSON), on a fake clock.
 * @param {Record<string, any>} records
 */
async function open(records = {}, query = '') {
  await page.goto(`${env.url}/test/blank.html`);
  await page.evaluate((r) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(r)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  }, records);
  await page.clock.setSystemTime(Start);
  await page.goto(`${env.url}/dashboard.html${query}`);
  await page.waitForFunction(() => window.__dashboard?.timer, null, { polling: 50 });
}

const texts = (sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));
const cards = (pane) =>
  page.$$eval(`[data-pane="${pane}"] .card`, (els) =>
    els.map((e) => [...e.children].map((c) => c.textContent)),
  );

test('with nothing stored every figure is zero, the chart says so and no badge is in colour', async () => {
  await open();
  assert.deepEqual(await cards('stats'), [
    ['今日按键', '0', '今日活跃 0 分钟'],
    ['累计按键', '0', '共 0 天记录'],
    ['峰值手速', '0', '键 / 分钟'],
    ['连续陪伴', '0', `天 · 始于 ${Today}`],
    ['累计活跃', '0', '0 分钟'],
    ['摸头 / 咖啡', '0 / 0', '次 / 杯'],
  ]);
  assert.deepEqual(await texts('[data-pane="stats"] .empty'), ['还没有数据，敲几下键盘再来吧。']);
  assert.equal(await page.locator('.chart').count(), 0);
  assert.deepEqual(await texts('[data-pane="stats"] h2'), ['近 7 日按键', '成就徽章（0 / 13）', '分享']);
  const badges = await page.$$eval('.badge', (els) => els.map((e) => [e.dataset.id, e.classList.contains('on'), getComputedStyle(e).opacity]));
  assert.deepEqual(badges, AchievementTable.map((a) => [a.id, false, '0.42']));
  // The growth tab of a fresh record: level 1, the first day today.
  assert.deepEqual(await texts('.level-since'), [`始于 ${Today} · 已陪伴 1 天`]);
});

test('statistics: grouped figures, durations, bars scaled to the busiest day, unlocked badges', async () => {
  await open({
    'mewlin-telemetry': {
      version: 1,
      firstDay: '2026-03-01',
      lastDay: Today,
      streak: 3,
      nightEver: false,
      days: {
        '2026-03-01': day(11200, { activeMs: 1000, peakKpm: 64, pets: 40, coffee: 2 }),
        '2026-03-05': day(0, { pets: 12 }),
        [Today]: day(500, { activeMs: 3725000, peakKpm: 59, coffee: 1 }),
      },
    },
  });
  assert.deepEqual(await cards('stats'), [
    ['今日按键', '500', '今日活跃 1 小时 2 分'],
    ['累计按键', '11,700', '共 3 天记录'],
    ['峰值手速', '64', '键 / 分钟'],
    ['连续陪伴', '3', '天 · 始于 2026-03-01'],
    ['累计活跃', '1', '1 小时 2 分'],
    ['摸头 / 咖啡', '52 / 3', '次 / 杯'],
  ]);
  const columns = await page.$$eval('.chart .day', (els) =>
    els.map((e) => {
      const bar = e.querySelector('.bar');
      return [e.querySelector('.day-keys').textContent, bar.getBoundingClientRect().height, getComputedStyle(bar).backgroundColor, e.querySelector('.day-date').textContent];
    }),
  );
  // 11,200 keys is the tallest; 500 of it is 4 px; today's bar is the dark one.
  assert.deepEqual(columns, [
    ['11200', 96, 'rgb(217, 163, 178)', '03/01'],
    ['0', 2, 'rgb(217, 163, 178)', '03/05'],
    ['500', 4, 'rgb(176, 106, 125)', '03/07'],
  ]);
  const on = await page.$$eval('.badge.on', (els) => els.map((e) => [e.dataset.id, getComputedStyle(e).opacity]));
  assert.deepEqual(on, [['first', '1'], ['k100', '1'], ['k1000', '1'], ['k10000', '1'], ['speed60', '1'], ['d3', '1'], ['pet50', '1']]);
  assert.deepEqual(await texts('[data-pane="stats"] h2'), ['近 7 日按键', '成就徽章（7 / 13）', '分享']);
});

test('bars of 0 and 500 keys are 2 px and 96 px', async () => {
  await open({ 'mewlin-telemetry': { firstDay: '2026-03-06', days: { '2026-03-06': day(0), [Today]: day(500) } } });
  assert.deepEqual(await page.$$eval('.bar', (els) => els.map((e) => e.getBoundingClientRect().height)), [2, 96]);
});

test('growth: level line, bars, names, companion days and decorations', async () => {
  const cases = [
    {
      name: 'level 2 with two named cats',
      growth: { exp: 150, bond: 57.4, firstDay: '2026-03-01', totalPets: 1234, totalCoffee: 5 },
      settings: { catName: '团子', catName2: '汤圆', secondCat: true },
      title: '混个脸熟团子 ／ 汤圆',
      since: '始于 2026-03-01 · 已陪伴 7 天',
      line: '称号 混个脸熟，累计经验 150，距「有点黏人」还差 150 经验。',
      bold: ['混个脸熟', '150', '有点黏人', '150'],
      progress: 25,
      bond: ['与猫咪的亲密值 57 / 100，摸头与每天陪伴都会慢慢提升。', 57],
      records: [['累计摸头', '1,234', '次'], ['一起喝咖啡', '5', '杯'], ['陪伴天数', '7', '天']],
      decor: [['scarf', 'Lv3 解锁'], ['crown', 'Lv5 解锁'], ['medal', 'Lv8 解锁']],
    },
    {
      name: 'level 9, a second name without the second cat, an unreadable first day',
      growth: { exp: 3600, bond: 100, firstDay: 'yesterday' },
      settings: { catName: '', catName2: '汤圆', secondCat: false },
      title: '一辈子第一只',
      since: `始于 ${Today} · 已陪伴 1 天`,
      line: '称号 一辈子，累计经验 3,600，已达最高称号。',
      bold: ['一辈子', '3,600'],
      progress: 0,
      bond: ['与猫咪的亲密值 100 / 100，摸头与每天陪伴都会慢慢提升。', 100],
      records: [['累计摸头', '0', '次'], ['一起喝咖啡', '0', '杯'], ['陪伴天数', '1', '天']],
      decor: [['scarf', '已解锁'], ['crown', '已解锁'], ['medal', '已解锁']],
    },
    {
      name: 'unreadable settings: no names',
      growth: { exp: 0 },
      settings: '{"catName": "团子"',
      title: '初来乍到',
      since: `始于 ${Today} · 已陪伴 1 天`,
      line: '称号 初来乍到，累计经验 0，距「混个脸熟」还差 100 经验。',
      bold: ['初来乍到', '0', '混个脸熟', '100'],
      progress: 0,
      bond: ['与猫咪的亲密值 0 / 100，摸头与每天陪伴都会慢慢提升。', 0],
      records: [['累计摸头', '0', '次'], ['一起喝咖啡', '0', '杯'], ['陪伴天数', '1', '天']],
      decor: [['scarf', 'Lv3 解锁'], ['crown', 'Lv5 解锁'], ['medal', 'Lv8 解锁']],
    },
  ];
  for (const c of cases) {
    await open({ 'mewlin-growth': c.growth, 'mewlin-settings': c.settings }, '?tab=growth');
    const got = await page.evaluate(() => {
      const q = (s) => document.querySelector(`[data-pane="growth"] ${s}`);
      const widthPct = (s) => Math.round((q(s).getBoundingClientRect().width / q(s).parentElement.getBoundingClientRect().width) * 100);
      return {
        level: q('.lv-num').textContent,
        title: q('.level-title').textContent,
        since: q('.level-since').textContent,
        line: q('.level-line').textContent,
        bold: [...q('.level-line').querySelectorAll('b')].map((b) => b.textContent),
        progress: [widthPct('.meter.exp .meter-fill'), q('.hint').textContent],
        bond: [q('.bond-line').textContent, widthPct('.meter.bond .meter-fill')],
        records: [...document.querySelectorAll('[data-pane="growth"] .card')].map((e) => [...e.children].map((x) => x.textContent)),
        decor: [...document.querySelectorAll('.decor')].map((e) => [e.dataset.flag, e.querySelector('.decor-state').textContent]),
      };
    });
    assert.equal(got.title, c.title, c.name);
    assert.equal(got.since, c.since, c.name);
    assert.equal(got.line, c.line, c.name);
    assert.deepEqual(got.bold, c.bold, c.name);
    assert.deepEqual(got.progress, [c.progress, `本级进度 ${c.progress}% · 每 10 次按键 +1、摸头 +3、喝咖啡 +5、每天首次陪伴 +20。`], c.name);
    assert.deepEqual(got.bond, c.bond, c.name);
    assert.deepEqual(got.records, c.records, c.name);
    assert.deepEqual(got.decor, c.decor, c.name);
  }
  const locked = await page.$eval('.decor:not(.on)', (e) => getComputedStyle(e).opacity);
  assert.equal(locked, '0.45');
});

test('speech tab: every occasion and duet, the test line and the settings button', async () => {
  await open({}, '?tab=speech');
  const blocks = await page.$$eval('.lines', (els) => els.map((e) => [e.querySelector('.lines-label').textContent, [...e.querySelectorAll('.chip')].map((c) => c.textContent)]));
  assert.deepEqual(blocks, OccasionLines.map((o) => [o.label, o.lines.map((l) => `\u201c${l}\u201d`)]));
  const duets = await page.$$eval('.duet', (els) => els.map((e) => [...e.children].map((c) => c.textContent)));
  assert.deepEqual(duets, DuetLines.map(([a, b]) => ['猫 A', `\u201c${a}\u201d`, '猫 B', `\u201c${b}\u201d`]));
  assert.ok((await texts('[data-pane="speech"] h2')).includes('台词库（12 类）'));

  await page.click('[data-pane="speech"] [data-act="speak"]');
  await page.click('[data-pane="speech"] [data-act="settings"]');
  await page.clock.runFor(10);
  const state = await hostState(page);
  assert.deepEqual(state.emitted.filter((e) => e.name === 'mewlin-speech-test'), [{ name: 'mewlin-speech-test', payload: null }]);
  assert.equal((await hostCalls(page, 'show_settings')).length, 1);
});

test('tabs: the address picks the first, 1/2/3 switch except in a text field, Escape closes', async () => {
  await open({}, '?tab=growth');
  const showing = () => page.evaluate(() => [window.__dashboard.tab, document.querySelector('.tab.on').textContent, [...document.querySelectorAll('.pane')].filter((p) => !p.hidden).map((p) => p.dataset.pane)]);
  assert.deepEqual(await showing(), ['growth', '猫咪养成', ['growth']]);
  await page.keyboard.press('3');
  assert.deepEqual(await showing(), ['speech', '猫咪说话', ['speech']]);
  await page.keyboard.press('1');
  assert.deepEqual(await showing(), ['stats', '打字统计', ['stats']]);

  await page.evaluate(() => {
    const field = document.createElement('input');
    field.id = 'typing';
    document.body.append(field);
  });
  await page.focus('#typing');
  await page.keyboard.press('2');
  assert.deepEqual(await showing(), ['stats', '打字统计', ['stats']]);
  assert.equal(await page.inputValue('#typing'), '2');
  await page.click('.tab[data-tab="growth"]');
  assert.equal(await page.evaluate(() => window.__dashboard.tab), 'growth');

  await open({}, '?tab=nonsense');
  assert.deepEqual(await showing(), ['stats', '打字统计', ['stats']]);
  await page.keyboard.press('Escape');
  assert.equal((await hostState(page)).closed, 1);
});

test('the timer rebuilds only the visible tab, every 3 s', async () => {
  await open({ 'mewlin-telemetry': { firstDay: Today, days: { [Today]: day(5) } }, 'mewlin-growth': { exp: 10 } });
  const todayKeys = () => page.$eval('[data-pane="stats"] .card-value', (e) => e.textContent);
  const exp = () => page.$eval('[data-pane="growth"] .level-line b:nth-of-type(2)', (e) => e.textContent);
  await page.evaluate(() => {
    localStorage.setItem('mewlin-telemetry', JSON.stringify({ firstDay: '2026-03-07', days: { '2026-03-07': { keys: 1234 } } }));
    localStorage.setItem('mewlin-growth', JSON.stringify({ exp: 2000 }));
  });
  await page.clock.runFor(2900);
  assert.equal(await todayKeys(), '5');
  await page.clock.runFor(200);
  assert.equal(await todayKeys(), '1,234');
  assert.equal(await exp(), '10', 'the hidden growth tab is not rebuilt');
  await page.keyboard.press('2');
  assert.equal(await exp(), '10', 'showing a tab does not rebuild it');
  await page.clock.runFor(3000);
  assert.equal(await exp(), '2,000');

  // A hidden window does no work; shown again, it catches up at once.
  const visibility = (state) =>
    page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  await visibility('hidden');
  await page.evaluate(() => localStorage.setItem('mewlin-growth', JSON.stringify({ exp: 2500 })));
  await page.clock.runFor(6000);
  assert.equal(await exp(), '2,000');
  await visibility('visible');
  assert.equal(await exp(), '2,500');
});

test('the exported picture: 800 × 450 PNG named after the day, with its title, saved and reported', async () => {
  await open({ 'mewlin-telemetry': { firstDay: Today, streak: 2, days: { [Today]: day(12345, { peakKpm: 88 }) } } });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="export"]')]);
  assert.equal(download.suggestedFilename(), `Mewlin-陪伴记录-${Today}.png`);
  const png = await readFile(await download.path());
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [800, 450]);

  const look = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(img, 0, 0);
    const px = (x, y) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
    /** Pixels within a box that are close to a colour. */
    const count = (x0, y0, x1, y1, rgb) => {
      const d = ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - rgb[0]) + Math.abs(d[i + 1] - rgb[1]) + Math.abs(d[i + 2] - rgb[2]) < 30) n++;
      return n;
    };
    return {
      strip: px(400, 4),
      paper: px(790, 440),
      tile: px(48 + 370 + 330, 150 + 80),
      title: count(48, 38, 300, 72, [0x2f, 0x30, 0x38]),
      aboveTitle: count(48, 12, 300, 36, [0x2f, 0x30, 0x38]),
      tileValue: count(68, 186, 300, 220, [0x2f, 0x30, 0x38]),
    };
  }, png.toString('base64'));
  assert.deepEqual(look.strip, [0xb0, 0x6a, 0x7d]);
  assert.deepEqual(look.paper, [0xf7, 0xf5, 0xf1]);
  assert.deepEqual(look.tile, [255, 255, 255]);
  assert.ok(look.title > 300, `title pixels: ${look.title}`);
  assert.equal(look.aboveTitle, 0);
  assert.ok(look.tileValue > 100, `tile value pixels: ${look.tileValue}`);

  const status = () => page.$eval('.export-status', (e) => e.textContent);
  assert.equal(await status(), `已导出「Mewlin-陪伴记录-${Today}.png」，保存在下载文件夹。`);
  // The host reports the name the file got, or why it failed; other pages' downloads are not ours.
  await sendEvent(page, 'mewlin-download', { suggested: 'mewlin-1.webm', file: 'mewlin-1.webm', ok: true, message: '' });
  await sendEvent(page, 'mewlin-download', { suggested: `Mewlin-陪伴记录-${Today}.png`, file: `Mewlin-陪伴记录-${Today} (1).png`, ok: true, message: '' });
  await page.clock.runFor(10);
  assert.equal(await status(), `已导出「Mewlin-陪伴记录-${Today} (1).png」，保存在下载文件夹。`);
  await sendEvent(page, 'mewlin-download', { suggested: `Mewlin-陪伴记录-${Today}.png`, file: '', ok: false, message: '无法创建下载文件夹：只读' });
  await page.clock.runFor(10);
  assert.equal(await status(), '导出失败：无法创建下载文件夹：只读');
  // The report survives the next rebuild of the tab.
  await page.clock.runFor(3000);
  assert.equal(await status(), '导出失败：无法创建下载文件夹：只读');
});
