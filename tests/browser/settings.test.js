// The settings window beside the real stage page, both on one fake host: they share
// storage and events as the native windows do. Every control's field and payload, the custom
// size, tabs, the growth line, the update and install texts, and that the stage's own saves
// survive the window's edits.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { installFakeHost, sendEvent, hostCalls, hostState, setHostResult, failHostCommand } from './fakeHost.js';
import { defaultSettings } from '../../pages/assets/settingsRecord.js';
import { OfficialSiteBase } from '../../pages/assets/site.js';

let env;
let context;
let stage;
let settings;
const errors = [];

before(async () => {
  env = await openBrowser();
  context = await env.browser.newContext({ viewport: { width: 620, height: 720 } });
  await installFakeHost(context);
  await context.addInitScript(spyOnSettingsWrites);
  stage = await context.newPage();
  await stage.goto(`${env.url}/index.html`);
  // Opened by the stage so that both share one renderer, as the native windows share one web
  // process: a record written by one is what the other reads on the announcement.
  [settings] = await Promise.all([
    context.waitForEvent('page'),
    stage.evaluate((u) => void window.open(u), `${env.url}/settings.html`),
  ]);
  await settings.waitForLoadState('load');
  for (const p of [stage, settings]) p.on('pageerror', (e) => errors.push(String(e)));
  await fresh();
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

/**
 * In the settings page: records each write of the settings record with the text it replaced,
 * and every system dialog the page opens (in WebKitGTK each is a GTK window in English).
 */
function spyOnSettingsWrites() {
  if (!location.pathname.endsWith('/settings.html')) return;
  const w = /** @type {any} */ (window);
  w.__settingsWrites = [];
  w.__nativeDialogs = [];
  for (const name of ['alert', 'confirm', 'prompt']) {
    w[name] = (...args) => {
      w.__nativeDialogs.push([name, ...args.map(String)]);
      return name === 'confirm' ? false : null;
    };
  }
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'mewlin-settings') w.__settingsWrites.push([this.getItem(key), String(value)]);
    return setItem.call(this, key, value);
  };
}

/**
 * The settings window starts again over the given stored records (nothing else stored), and
 * the stage too unless it is only there to send events.
 * @param {Record<string, any>} [stored] key → record (objects are stored as JSON)
 * @param {string} [query] the settings page's query part
 * @param {{stage?: boolean}} [options]
 */
async function fresh(stored = {}, query = '', { stage: restartStage = true } = {}) {
  await stage.evaluate((items) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  }, stored);
  await Promise.all([
    restartStage && stage.reload().then(() => stage.waitForFunction(() => window.__stage?.frames > 1)),
    settings.goto(`${env.url}/settings.html${query}`).then(() => settings.waitForFunction(() => !!window.__settings)),
  ]);
}
const SenderOnly = { stage: false };

const storedRecord = () => settings.evaluate(() => JSON.parse(localStorage.getItem('mewlin-settings') || 'null'));
const emitted = async (page, name) => (await hostState(page)).emitted.filter((e) => e.name === name).map((e) => e.payload);
const text = (selector) => settings.locator(selector).innerText();
const openTab = (id) => settings.click(`.tabs [data-tab="${id}"]`);
/** Resolves when the stage has taken the settings window's latest announcement. */
const stageSettled = () => stage.evaluate(() => new Promise((ok) => setTimeout(ok, 50)));

/** Keys whose values differ between two records, with the new values. */
function changes(before, after) {
  const out = {};
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (JSON.stringify(before[key]) !== JSON.stringify(after[key])) out[key] = after[key];
  }
  return out;
}

describe('settings window', () => {
  test('every control writes its field, and only it, then announces the change', async () => {
    await fresh();
    const defaults = defaultSettings();
    const second = (fields) => ({ secondLook: { ...defaults.secondLook, ...fields } });
    // [tab, control, action, changed fields, payload]
    const rows = [
      ['general', 'sauce', '橘座', { sauce: 'orange' }],
      ['general', 'eyeColor', '蓝', { eyeColor: '#5aa7d8' }],
      ['general', 'scale', '150%', { scale: 1.5 }],
      ['general', 'gloveColor', '棕', { gloveColor: '#8b6b52' }],
      ['general', 'collar', true, { collar: true }],
      ['general', 'blush', true, { blush: true }],
      ['general', 'whiskers', false, { whiskers: false }],
      ['general', 'showCup', false, { showCup: false }],
      ['general', 'secondCat', true, { secondCat: true }],
      ['general', 'keyboardStyle', '深海蓝', { keyboardStyle: 4, keyboardColor: 'rgba(26,44,78,0.86)' }],
      ['general', 'idleRestMs', '10 分钟', { idleRestMs: 600000 }],
      ['general', 'coffeeAfterMs', '关闭', { coffeeAfterMs: 0 }],
      ['general', 'personality', '暴躁', { personality: 'grumpy' }],
      ['general', 'winW,winH', '宽屏 800×600', { winW: 800, winH: 600 }, { windowSize: { w: 800, h: 600 } }],
      ['general', 'opacity', '35%', { opacity: 0.35 }, { opacity: 0.35 }],
      ['general', '[data-control="clickThrough"]', true, {}, { clickThrough: true }],
      ['general', 'hideOnFullscreen', false, { hideOnFullscreen: false }],
      ['general', 'displayMonitor', 'DUMMY0 1280×800', { displayMonitor: 'DUMMY0' }],
      ['general', 'shortcutKeys', '关闭', { shortcutKeys: 'off', globalShortcuts: false }],
      ['general', 'shortcutKeys', '任何时候', { shortcutKeys: 'always', globalShortcuts: true }],
      ['general', '[data-control="quiet"]', true, {}, { quiet: true }],
      ['general', 'quietOnStart', true, { quietOnStart: true }],
      ['general', '[data-move-to="bottomright"]', 'click', {}, { moveTo: 'bottomright' }],
      ['cats', 'secondLook.sauce', '雪白', second({ sauce: 'white' })],
      ['cats', 'secondLook.eyeColor', '紫', second({ sauce: 'white', eyeColor: '#9a7bc4' })],
      ['cats', 'secondLook.scale', '200%', second({ sauce: 'white', eyeColor: '#9a7bc4', scale: 2 })],
      ['cats', 'secondLook.collar', false, second({ sauce: 'white', eyeColor: '#9a7bc4', scale: 2, collar: false })],
      ['cats', 'interaction', '背对着', { interaction: 'back' }],
      ['cats', 'restTogether', false, { restTogether: false }],
      ['cats', 'coffeeShare', false, { coffeeShare: false }],
      ['cats', 'pawAuto', false, { pawAuto: false }],
      ['cats', 'twoCatSplit', false, { twoCatSplit: false }],
      ['companion', 'photoStyle', ['filter', '黑白'], { photoStyle: { ...defaults.photoStyle, filter: 'gray' } }],
      ['companion', 'photoStyle', ['rotateMs', '每 5 分钟'], { photoStyle: { ...defaults.photoStyle, filter: 'gray', rotateMs: 300000 } }],
      ['companion', 'catName', '  团子大王  ', { catName: '团子大王' }],
      ['companion', 'speechOn', false, { speechOn: false }],
      ['companion', 'speechTts', true, { speechTts: true }],
      ['companion', 'speechVoice', '云希 · 阳光少年 · 清亮少年感', { speechVoice: 'yunxi' }],
      ['companion', 'speechVoice2', '曉曼 · 粤语腔 · 温柔粤语腔', { speechVoice2: 'hiumaan' }],
      ['companion', 'speechRate', '快 1.25×', { speechRate: 1.25 }],
      ['companion', 'speechEveryMs', '关闭随机闲聊', { speechEveryMs: 0 }],
    ];
    for (const [tab, control, action, changed, payload = {}] of rows) {
      await openTab(tab);
      const announced = (await emitted(settings, 'settings-changed')).length;
      const writes = await settings.evaluate(() => window.__settingsWrites.length);
      const sel = control.startsWith('[') ? control : `[data-field="${control}"]`;
      const where = `${tab} ${control} ${JSON.stringify(action)}`;
      if (action === 'click') await settings.click(sel);
      else if (typeof action === 'boolean') await settings.locator(sel).setChecked(action);
      else if (Array.isArray(action)) {
        await settings.locator(`${sel} [data-style-key="${action[0]}"]`).first().selectOption({ label: action[1] });
      } else if (control.startsWith('catName')) {
        await settings.fill(sel, action);
        await settings.press(sel, 'Enter');
      } else await settings.selectOption(sel, { label: action });
      await settings.waitForFunction((n) => window.__fakeHost.state.emitted.filter((e) => e.name === 'settings-changed').length > n, announced);
      const written = await settings.evaluate((n) => window.__settingsWrites.slice(n), writes);
      assert.equal(written.length, 1, `one write for ${where}`);
      const [before, after] = written[0].map((t) => (t === null ? defaults : JSON.parse(t)));
      assert.deepEqual(changes(before, after), changed, `record change of ${where}`);
      assert.deepEqual((await emitted(settings, 'settings-changed')).at(-1), payload, `payload of ${where}`);
    }
    assert.equal(await text('#status'), '已同步');
    await settings.waitForFunction(() => document.getElementById('status').textContent === '已保存');
    assert.equal(await settings.inputValue('#f-catName'), '团子大王');
    // The stage took every announcement: its look and window follow the record.
    await stageSettled();
    const seen = await stage.evaluate(() => ({
      sauce: window.__stage.model.sauce,
      second: window.__stage.model.secondLook.sauce,
      size: window.__stage.windowSize,
    }));
    assert.deepEqual(seen, { sauce: 'orange', second: 'white', size: { w: 800, h: 600 } });
    const stageCalls = await hostCalls(stage);
    assert.ok(stageCalls.some((c) => c.cmd === 'set_window_size' && c.args.width === 800 && c.args.height === 600));
    assert.ok(stageCalls.some((c) => c.cmd === 'set_click_through' && c.args.enabled === true));
    assert.deepEqual(stageCalls.filter((c) => c.cmd === 'set_display_monitor').map((c) => c.args.name), ['', 'DUMMY0']);
  });

  test('lists: picking a size fills the custom fields; a value off the list marks nothing', async () => {
    await fresh({ 'mewlin-settings': { ...defaultSettings(), scale: 1.1, opacity: 0.5 } }, '', SenderOnly);
    assert.equal(await settings.$eval('[data-field="scale"]', (s) => s.selectedIndex), -1);
    assert.equal(await settings.$eval('[data-field="opacity"] option:checked', (o) => o.textContent), '50%');
    await settings.selectOption('[data-field="winW,winH"]', { label: '小巧 400×320' });
    assert.deepEqual([await settings.inputValue('#f-customW'), await settings.inputValue('#f-customH')], ['400', '320']);
    const swatches = await settings.$$eval('.swatch', (s) => s.map((e) => e.textContent));
    assert.deepEqual(swatches, ['底板', '键帽', '字符', '高亮']);
  });

  test('custom size: limited, written back, one relabelled "自定义" option', async () => {
    await fresh({}, '', SenderOnly);
    const apply = async (w, h) => {
      await settings.fill('#f-customW', w);
      await settings.fill('#f-customH', h);
      await settings.click('.custom-size .btn');
    };
    const customOptions = () =>
      settings.$$eval('[data-field="winW,winH"] option', (os) => os.filter((o) => o.textContent.startsWith('自定义')).map((o) => [o.textContent, o.selected]));
    // [width, height] typed → applied
    const cases = [
      ['2000', '100', 1200, 250],
      ['', '', 460, 360],
      ['0', '901', 460, 900],
      ['321', '500', 321, 500],
    ];
    for (const [w, h, ew, eh] of cases) {
      await apply(w, h);
      assert.deepEqual([await settings.inputValue('#f-customW'), await settings.inputValue('#f-customH')], [String(ew), String(eh)]);
      assert.deepEqual(await customOptions(), [[`自定义 ${ew}×${eh}`, true]]);
      const r = await storedRecord();
      assert.deepEqual([r.winW, r.winH], [ew, eh]);
      assert.deepEqual((await emitted(settings, 'settings-changed')).at(-1), { windowSize: { w: ew, h: eh } });
    }
  });

  test('the stage\'s own saves survive a later edit here', async () => {
    await fresh();
    // The stage saves these itself, without telling this window.
    await sendEvent(stage, 'tray-command', 'toggle-split');
    await stage.evaluate(() => {
      window.__stage.rememberedPos = { x: 77, y: 88 };
      window.__stage.saveSettings();
    });
    await settings.selectOption('[data-field="sauce"]', { label: '三花' });
    const r = await storedRecord();
    assert.deepEqual([r.sauce, r.twoCatSplit, r.winX, r.winY], ['calico', false, 77, 88]);
    // ...and are shown here when they land.
    await stage.evaluate(() => {
      window.__stage.model.sauce = 'gray';
      window.__stage.saveSettings();
    });
    await settings.waitForFunction(() => document.querySelector('[data-field="sauce"] option:checked')?.textContent === '烟灰');
    assert.equal(await settings.isChecked('[data-field="twoCatSplit"]'), false);
  });

  describe('"恢复默认"', () => {
    const Pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    const made = () => {
      const d = defaultSettings();
      return {
        ...d,
        sauce: 'orange',
        photo: Pixel,
        photoStyle: { ...d.photoStyle, photos: [Pixel, Pixel] },
        secondLook: { ...d.secondLook, photo: Pixel },
        catName: '团子',
        winW: 640,
        winH: 480,
      };
    };
    const panel = () =>
      settings.evaluate(() => {
        const p = document.getElementById('reset-panel');
        const focus = document.activeElement;
        return {
          open: p.open,
          title: p.querySelector('h2').textContent,
          items: [...p.querySelectorAll('li')].map((li) => li.textContent),
          answers: [...p.querySelectorAll('button')].map((b) => b.textContent),
          focus: focus && p.contains(focus) ? `panel ${focus.textContent}` : focus?.id,
          // In the page's own look: a white card, not the engine's default dialog box.
          look: [getComputedStyle(p).backgroundColor, getComputedStyle(p).borderRadius],
        };
      });
    const nativeDialogs = () => settings.evaluate(() => window.__nativeDialogs);

    test('asks first, naming the photos, album, name and size; cancel, Escape and hiding keep everything', async () => {
      await fresh({ 'mewlin-settings': made() }, '', SenderOnly);
      const stored = await settings.evaluate(() => localStorage.getItem('mewlin-settings'));
      await settings.evaluate(() => (window.__samePage = true));
      // [how the question is left]
      const ways = [
        ['取消', () => settings.click('#reset-panel [data-answer="cancel"]')],
        ['Escape', () => settings.keyboard.press('Escape')],
        [
          'window hidden',
          () =>
            settings.evaluate(() => {
              Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
              document.dispatchEvent(new Event('visibilitychange'));
              delete document.visibilityState;
            }),
        ],
      ];
      const kept = async (when) =>
        assert.equal(await settings.evaluate(() => localStorage.getItem('mewlin-settings')), stored, `record kept ${when}`);
      for (const [how, leave] of ways) {
        await settings.click('#reset');
        await kept('while asking');
        assert.deepEqual(
          await panel(),
          {
            open: true,
            title: '恢复默认设置？',
            items: ['第一只猫的照片', '第二只猫的照片', '第一只猫的相册（2 张）', '第一只猫的名字「团子」', '窗口大小 640×480（恢复为 460×360）'],
            answers: ['取消', '恢复默认'],
            focus: 'panel 取消',
            look: ['rgb(255, 255, 255)', '10px'],
          },
          `asked before ${how}`,
        );
        await leave();
        await settings.waitForFunction(() => !document.getElementById('reset-panel').open);
        assert.equal((await panel()).focus, 'reset', `focus back on the button after ${how}`);
        await kept(`after ${how}`);
      }
      assert.equal(await settings.evaluate(() => window.__samePage), true, 'not reloaded');
      assert.deepEqual(await emitted(settings, 'settings-changed'), []);
      assert.equal((await hostState(settings)).closed, 0, 'Escape answered the question, not the window');
      assert.equal(await settings.$eval('[data-field="photo"] .photo-state', (e) => e.textContent), '已设置 · 480×480');
      assert.deepEqual(await nativeDialogs(), []);
    });

    test('confirmed from the keyboard: writes the defaults, reaches the stage and reloads the window', async () => {
      await fresh({ 'mewlin-settings': made() });
      await stage.waitForFunction(() => window.__stage.model.sauce === 'orange');
      await settings.focus('#reset');
      await settings.keyboard.press('Enter');
      await settings.waitForFunction(() => document.getElementById('reset-panel').open);
      assert.equal(await storedRecord().then((r) => r.photo), Pixel, 'nothing changed while asking');
      await settings.keyboard.press('Tab');
      assert.equal((await panel()).focus, 'panel 恢复默认');
      await Promise.all([settings.waitForEvent('load'), settings.keyboard.press('Enter')]);
      await settings.waitForFunction(() => !!window.__settings);
      assert.deepEqual(await storedRecord(), defaultSettings());
      await stage.waitForFunction(() => window.__stage.model.sauce === 'black');
      assert.deepEqual(await stage.evaluate(() => window.__stage.windowSize), { w: 460, h: 360 });
      // The stage's next own save keeps the defaults.
      await sendEvent(stage, 'tray-command', 'toggle-split');
      await stage.waitForFunction(() => JSON.parse(localStorage.getItem('mewlin-settings')).twoCatSplit === false);
      assert.equal((await storedRecord()).sauce, 'black');
      assert.equal(await settings.$eval('[data-field="sauce"] option:checked', (o) => o.textContent), '墨黑');
      // With nothing of the user's own left, the question names only the settings.
      await settings.click('#reset');
      assert.deepEqual((await panel()).items, []);
      await settings.keyboard.press('Escape');
      assert.deepEqual(await nativeDialogs(), []);
    });
  });

  test('second cat section follows the second cat, also when the stage switches it', async () => {
    await fresh();
    await openTab('cats');
    const section = () =>
      settings.$eval('fieldset.second-look', (f) => ({ disabled: f.disabled, opacity: getComputedStyle(f).opacity, hint: f.querySelector('.hint').textContent }));
    assert.deepEqual(await section(), { disabled: true, opacity: '0.5', hint: '需先启用第二只猫；这里只影响右边那只。' });
    await sendEvent(stage, 'tray-command', 'toggle-second');
    await sendEvent(stage, 'settings-changed', {});
    await settings.waitForFunction(() => !document.querySelector('fieldset.second-look').disabled);
    assert.deepEqual(await section(), { disabled: false, opacity: '1', hint: '这里只影响右边那只；第一只猫的外观在上面设置。' });
  });

  test('tabs: address, memory and open-settings-tab', async () => {
    const shown = () =>
      settings.evaluate(() => ({
        on: [...document.querySelectorAll('.tab.on')].map((b) => b.textContent),
        pages: [...document.querySelectorAll('.tab-page:not([hidden])')].map((p) => p.dataset.page),
        stored: localStorage.getItem('mewlin-settings-tab'),
      }));
    await fresh({ 'mewlin-settings-tab': 'photos' }, '', SenderOnly);
    assert.deepEqual(await shown(), { on: ['照片'], pages: ['photos'], stored: 'photos' });
    await fresh({ 'mewlin-settings-tab': 'photos' }, '?tab=about', SenderOnly);
    assert.deepEqual(await shown(), { on: ['关于与更新'], pages: ['about'], stored: 'photos' });
    await fresh({ 'mewlin-settings-tab': 'nonsense' }, '', SenderOnly);
    assert.deepEqual(await shown(), { on: ['常规'], pages: ['general'], stored: 'nonsense' });
    // [payload, tab shown and stored]
    for (const [payload, id, label] of [['cats', 'cats', '双猫'], ['nope', 'general', '常规'], ['companion', 'companion', '养成与说话'], ['', 'general', '常规']]) {
      await sendEvent(stage, 'open-settings-tab', payload);
      await settings.waitForFunction((t) => localStorage.getItem('mewlin-settings-tab') === t && document.querySelector('.tab.on').dataset.tab === t, id);
      assert.deepEqual(await shown(), { on: [label], pages: [id], stored: id });
    }
    await openTab('about');
    assert.equal((await shown()).stored, 'about');
  });

  test('growth line at level 1 and level 9, refreshed on settings-changed', async () => {
    await fresh();
    await openTab('companion');
    const cases = [
      [null, '当前 Lv1 · 初来乍到 · 亲密度 0/100 · 经验 0（下一级「混个脸熟」还差 100 经验）'],
      [{ exp: 2850, bond: 64 }, '当前 Lv8 · 命中注定 · 亲密度 64/100 · 经验 2850（下一级「一辈子」还差 750 经验）'],
      [{ exp: 3600, bond: 100 }, '当前 Lv9 · 一辈子 · 亲密度 100/100 · 经验 3600（已达最高称号）'],
      [{ exp: 20000, bond: 100 }, '当前 Lv20 · 一辈子 · 亲密度 100/100 · 经验 20000（已达最高称号）'],
    ];
    for (const [growth, line] of cases) {
      await settings.evaluate((g) => (g ? localStorage.setItem('mewlin-growth', JSON.stringify(g)) : localStorage.removeItem('mewlin-growth')), growth);
      await sendEvent(stage, 'settings-changed', {});
      await settings.waitForFunction((t) => document.querySelector('.growth-line').textContent === t, line).catch(() => {});
      assert.equal(await text('.growth-line'), line);
    }
  });

  test('speech test buttons, dashboard, autostart and Escape', async () => {
    await fresh({}, '', SenderOnly);
    assert.equal(await settings.isChecked('#f-autostart'), false);
    await setHostResult(settings, 'get_autostart', true);
    await settings.evaluate(() => window.__settings.readAutostart());
    assert.equal(await settings.isChecked('#f-autostart'), true);
    await settings.locator('#f-autostart').setChecked(false);
    await openTab('companion');
    await settings.click('text=试听第一只');
    await settings.click('text=试听第二只');
    await settings.click('text=查看养成数据');
    await settings.keyboard.press('Escape');
    await settings.waitForFunction(() => window.__fakeHost.state.closed === 1);
    assert.deepEqual(await emitted(settings, 'mewlin-speech-test'), [{ who: 0 }, { who: 1 }]);
    assert.deepEqual(await emitted(settings, 'settings-changed'), [], 'autostart is no settings change');
    const calls = (await hostCalls(settings))
      .map((c) => [c.cmd, c.args])
      .filter(([c]) => !['get_app_version', 'get_autostart', 'get_click_through', 'get_update_support', 'get_input_source', 'get_input_paused', 'get_monitors'].includes(c));
    assert.deepEqual(calls, [['set_autostart', { enabled: false }], ['show_dashboard', {}]]);
  });

  test('click-through and start at login show the host\'s state, follow its changes, and one click turns them off', async () => {
    await fresh({}, '', SenderOnly);
    const through = '[data-control="clickThrough"]';
    const ticks = async () => [await settings.isChecked(through), await settings.isChecked('#f-autostart')];
    assert.deepEqual(await ticks(), [false, false]);
    // On while the window was hidden: asked afresh when it is shown again.
    await setHostResult(settings, 'get_click_through', true);
    await setHostResult(settings, 'get_autostart', true);
    await settings.evaluate(() => window.dispatchEvent(new Event('focus')));
    await settings.waitForFunction(() => document.querySelector('#f-autostart').checked);
    assert.deepEqual(await ticks(), [true, true]);
    // The stage's menu follows a change made here.
    await sendEvent(stage, 'autostart-changed', { enabled: true });
    await stage.waitForFunction(() => document.querySelector('[data-act="autostart"]').textContent === '开机自启：开');
    // Changed elsewhere (the tray, the stage's menu): the host's announcements are followed.
    await sendEvent(stage, 'click-through-changed', { enabled: false });
    await sendEvent(stage, 'autostart-changed', { enabled: false });
    await settings.waitForFunction(() => !document.querySelector('#f-autostart').checked);
    assert.deepEqual(await ticks(), [false, false]);
    // One click turns click-through off.
    await sendEvent(stage, 'click-through-changed', { enabled: true });
    await settings.waitForFunction((t) => document.querySelector(t).checked, through);
    await settings.locator(through).setChecked(false);
    assert.deepEqual((await emitted(settings, 'settings-changed')).at(-1), { clickThrough: false });
  });

  test('the quiet mode box shows the stage\'s quiet mode, switched from the tray or from here', async () => {
    await fresh();
    const box = '[data-control="quiet"]';
    assert.equal(await settings.isChecked(box), false);
    await sendEvent(stage, 'tray-command', 'toggle-quiet');
    await settings.waitForFunction((b) => document.querySelector(b).checked, box);
    await settings.locator(box).setChecked(false);
    await stage.waitForFunction(() => document.querySelector('[data-act="quiet"]').textContent === '安静模式：关');
    assert.deepEqual((await hostCalls(stage, 'set_input_paused')).map((c) => c.args), [{ paused: true }, { paused: false }]);
  });

  test('"显示在" lists the host\'s monitors, keeps a chosen one that is not connected, and follows changes', async () => {
    const monitor = (name, width, height, x = 0, scale = 1) => ({ name, x, y: 0, width, height, area_x: x, area_y: 0, area_w: width, area_h: height, primary: x === 0, scale });
    await fresh({ 'mewlin-settings': { ...defaultSettings(), displayMonitor: 'DP-2' } }, '', SenderOnly);
    await setHostResult(settings, 'get_monitors', [monitor('DUMMY0', 1280, 800), monitor('HDMI-1', 1920, 1080, 1280, 2)]);
    await sendEvent(settings, 'monitors-changed', null);
    const options = () => settings.$$eval('#f-displayMonitor option', (os) => os.map((o) => `${o.selected ? '*' : ''}${o.textContent}`));
    await settings.waitForFunction(() => document.querySelectorAll('#f-displayMonitor option').length === 4);
    // Sizes in the monitor's own pixels, whatever the scale.
    assert.deepEqual(await options(), ['自动', 'DUMMY0 1280×800', 'HDMI-1 3840×2160', '*DP-2（未连接）']);
    // A monitor unplugged while the window is open: the list follows the host's event.
    await setHostResult(settings, 'get_monitors', [monitor('DUMMY0', 1280, 800)]);
    await sendEvent(settings, 'monitors-changed', null);
    await settings.waitForFunction(() => document.querySelectorAll('#f-displayMonitor option').length === 3);
    assert.deepEqual(await options(), ['自动', 'DUMMY0 1280×800', '*DP-2（未连接）']);
    // Back to 自动: the unconnected one leaves the list.
    await settings.selectOption('#f-displayMonitor', { label: '自动' });
    assert.equal((await storedRecord()).displayMonitor, '');
    assert.deepEqual(await options(), ['*自动', 'DUMMY0 1280×800']);
  });

  test('the custom size fields follow a size the stage takes on its own (F4), not other saves', async () => {
    await fresh();
    await sendEvent(stage, 'input-event', { kind: 'key', code: 115, x: 0, y: 0, lx: 0, ly: 0, speed: 0, over: true });
    await settings.waitForFunction(() => document.querySelector('#f-customW').value === '520');
    assert.equal(await settings.inputValue('#f-customH'), '400');
    // What the user is typing stays while the size stays.
    await settings.fill('#f-customW', '999');
    await sendEvent(stage, 'tray-command', 'toggle-split');
    await settings.waitForFunction(() => !document.querySelector('[data-field="twoCatSplit"]').checked);
    assert.equal(await settings.inputValue('#f-customW'), '999');
  });

  test('the voice pack hint says what the voices are', async () => {
    await fresh({}, '?tab=companion', SenderOnly);
    const hint = await settings.$$eval('.hint', (hs) => hs.map((h) => h.textContent).find((t) => t.startsWith('语音包')));
    assert.match(hint, /espeak-ng/);
    assert.match(hint, /系统自带的语音合成/);
    assert.doesNotMatch(hint, /神经|WebView2/);
  });
});

describe('settings window: about and update', () => {
  const newer = {
    ok: true, current: '1.8.1', latest: '1.9.0', has_update: true, force: false, notes: '修复若干问题\n更稳了',
    download_url: `${OfficialSiteBase}/download/Mewlin-1.9.0.bin`, published: '2026-12-01', sha256: 'a'.repeat(64), signature: 'c2ln', reason: '发现新版本',
  };
  // The text as set: WebKitGTK's innerText gives the shown line breaks of this pre-line box
  // as spaces.
  const result = () => settings.locator('.update-result').textContent();

  test('the update result line for each kind of record', async () => {
    await fresh({}, '?tab=about', SenderOnly);
    await settings.waitForFunction(() => document.querySelector('[data-page="about"] .value').textContent === 'v1.8.1');
    assert.equal(await result(), `更新来自官方站点 ${OfficialSiteBase}，点「检查更新」即可查看是否有新版本。`);
    assert.doesNotMatch(await settings.locator('[data-page="about"]').innerText(), /assets\/donate|打包|部署|无需配置|改代码/);
    const cases = [
      [newer, `发现新版本 v1.9.0（当前 v1.8.1）· 2026-12-01\n修复若干问题\n更稳了\n点「立即下载并安装」自动下载、校验并安装；也可打开官网下载页手动下载。`],
      [{ ...newer, latest: '1.8.1', has_update: false, reason: '已是最新版本' }, '已是最新版本 v1.8.1，无需更新。'],
      [{ ...newer, ok: false, has_update: false, reason: '更新服务返回 HTTP 404' }, '暂时无法检查更新：更新服务返回 HTTP 404。请检查网络连接后稍后再试，也可以打开官网下载页手动下载。'],
    ];
    for (const [info, line] of cases) {
      await sendEvent(stage, 'mewlin-update', info);
      await settings.waitForFunction((t) => document.querySelector('.update-result').textContent === t, line).catch(() => {});
      assert.equal(await result(), line);
    }
    // A failing check shows the host's text; the version row falls back to 0.0.0.
    await failHostCommand(settings, 'check_update', '宿主忙');
    await failHostCommand(settings, 'get_app_version', '宿主忙');
    await settings.click('text="检查更新"');
    await settings.waitForFunction(() => document.querySelector('.update-result').textContent.includes('宿主忙'));
    assert.equal(await result(), '暂时无法检查更新：宿主忙。请检查网络连接后稍后再试，也可以打开官网下载页手动下载。');
    await openTab('general');
    await openTab('about');
    await settings.waitForFunction(() => document.querySelector('[data-page="about"] .value').textContent === 'v0.0.0');
  });

  test('site buttons open the official site or the download page', async () => {
    await fresh({}, '?tab=about', SenderOnly);
    await settings.click('text=打开官网');
    await settings.click('text=官网下载页');
    await sendEvent(stage, 'mewlin-update', newer);
    await settings.waitForFunction(() => document.querySelector('.update-result').textContent.startsWith('发现新版本'));
    await settings.click('text=官网下载页');
    await settings.waitForFunction(() => window.__fakeHost.calls('open_web_page').length === 3);
    const urls = (await hostCalls(settings, 'open_web_page')).map((c) => c.args.url);
    assert.deepEqual(urls, [OfficialSiteBase, OfficialSiteBase, newer.download_url]);
  });

  test('install button: checks first, disabled while installing, back on error and done', async () => {
    await fresh({}, '?tab=about', SenderOnly);
    const button = settings.locator('.btn.primary');
    const starts = async () => (await hostCalls(settings, 'start_install_update')).length;

    // Nothing newer: no install.
    await button.click();
    await settings.waitForFunction(() => document.querySelector('.update-result').textContent === '当前已是最新版本，无需安装。');
    assert.equal(await starts(), 0);
    assert.equal(await button.isEnabled(), true);

    await setHostResult(settings, 'check_update', newer);
    await settings.click('text="检查更新"');
    await settings.waitForFunction(() => document.querySelector('.update-result').textContent.startsWith('发现新版本'));
    await button.click();
    await settings.waitForFunction(() => window.__fakeHost.calls('start_install_update').length === 1);
    assert.equal(await button.isEnabled(), false);
    assert.equal(await result(), '正在准备下载新版本…');
    assert.deepEqual((await hostCalls(settings, 'start_install_update'))[0].args, { url: newer.download_url, sha256: newer.sha256, version: '1.9.0', signature: 'c2ln' });
    await button.click({ force: true });
    // [progress from the host, button enabled afterwards]
    const steps = [
      [{ stage: 'downloading', message: '正在从官网下载新版本安装包…', percent: 5 }, false],
      [{ stage: 'error', message: '下载失败：HTTP 404', percent: 0 }, true],
    ];
    for (const [progress, enabled] of steps) {
      await sendEvent(stage, 'mewlin-install', progress);
      await settings.waitForFunction((m) => document.querySelector('.update-result').textContent === m, progress.message);
      assert.equal(await button.isEnabled(), enabled, progress.stage);
    }
    assert.equal(await starts(), 1, 'no second install while one runs');
    await button.click();
    await settings.waitForFunction(() => window.__fakeHost.calls('start_install_update').length === 2);
    await sendEvent(stage, 'mewlin-install', { stage: 'done', message: '安装程序已启动，Mewlin 即将退出以完成更新', percent: 100 });
    await settings.waitForFunction(() => !document.querySelector('.btn.primary').disabled);

    // A refusal by the host comes back as an error record and frees the button.
    await failHostCommand(settings, 'start_install_update', '更新地址不是官方站点，已拒绝下载');
    await button.click();
    await settings.waitForFunction(() => document.querySelector('.update-result').textContent === '更新地址不是官方站点，已拒绝下载');
    assert.equal(await button.isEnabled(), true);
  });

  test('a failed check is told as one and retried; a download shows its progress and can be cancelled', async () => {
    await fresh({}, '?tab=about', SenderOnly);
    const button = settings.locator('.btn.primary');
    const cancel = settings.locator('.cancel-install');
    const shows = (t) => settings.waitForFunction((m) => document.querySelector('.update-result').textContent === m, t);

    await setHostResult(settings, 'check_update', { ...newer, ok: false, has_update: false, latest: '', reason: '更新服务返回 HTTP 500' });
    await button.click();
    await shows('检查更新失败：更新服务返回 HTTP 500。请稍后点「检查更新」或「立即下载并安装」重试。');
    assert.equal(await button.isEnabled(), true);
    // The next click checks again rather than trusting the failed answer.
    await setHostResult(settings, 'check_update', newer);
    await button.click();
    await settings.waitForFunction(() => window.__fakeHost.calls('start_install_update').length === 1);
    assert.equal((await hostCalls(settings, 'check_update')).length, 2);
    assert.equal(await cancel.isVisible(), false);

    await sendEvent(stage, 'mewlin-install', { stage: 'downloading', message: '正在下载：3.2 MB / 12.5 MB（25%）', percent: 24 });
    await shows('正在下载：3.2 MB / 12.5 MB（25%）');
    assert.equal(await cancel.isVisible(), true);
    await cancel.click();
    await settings.waitForFunction(() => window.__fakeHost.calls('cancel_install_update').length === 1);
    await sendEvent(stage, 'mewlin-install', { stage: 'cancelled', message: '已取消下载，没有留下任何文件', percent: 0 });
    await shows('已取消下载，没有留下任何文件');
    assert.equal(await cancel.isVisible(), false);
    assert.equal(await button.isEnabled(), true);
  });

  test('the automatic check at start is a setting of the about tab', async () => {
    await fresh({}, '?tab=about', SenderOnly);
    const box = settings.locator('#f-autoUpdateCheck');
    assert.equal(await box.isChecked(), true);
    await box.click();
    await settings.waitForFunction(() => JSON.parse(localStorage.getItem('mewlin-settings') || '{}').autoUpdateCheck === false);
  });
});
