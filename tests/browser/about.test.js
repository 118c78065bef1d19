// The about and support window with the fake host: the version line, the copy
// button, the update texts and the install button, and the payment pictures with their
// uploads, clearing and errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { installFakeHost, hostCalls, hostState, sendEvent, setHostResult, failHostCommand } from './fakeHost.js';
import { OfficialSiteBase } from '../../pages/assets/site.js';

let env;
let page;
const errors = [];
before(async () => {
  env = await openBrowser();
  const context = await env.browser.newContext({ viewport: { width: 560, height: 700 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await installFakeHost(context);
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

/** Opens the window over the given stored records (objects are stored as JSON). */
async function open(records = {}) {
  await page.goto(`${env.url}/test/blank.html`);
  await page.evaluate((r) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(r)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  }, records);
  await page.goto(`${env.url}/about.html`);
  await page.waitForFunction(() => window.__about && document.querySelector('#version').textContent !== '版本读取中…');
}

const text = (sel) => page.$eval(sel, (e) => e.textContent);
const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('mewlin-support') ?? 'null'));

/** The picture box of a card: the image's source and natural size, or the placeholder text. */
const picture = (kind) =>
  page.$eval(`#card-${kind} .picture`, async (box) => {
    const img = box.querySelector('img');
    if (!img) return { text: box.textContent };
    await img.decode().catch(() => {});
    if (!box.querySelector('img')) return { text: box.textContent };
    return { src: img.src.startsWith('data:') ? img.src.slice(0, 23) : new URL(img.src).pathname, w: img.naturalWidth, h: img.naturalHeight, alt: img.alt };
  });

/**
 * A picture file made in the page: transparent, with an opaque red square in the middle.
 * @returns {Promise<{name: string, mimeType: string, buffer: Buffer}>}
 */
async function pictureFile(width, height, name = 'pay.png') {
  const b64 = await page.evaluate(
    ([w, h]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(w / 4, h / 4, w / 2, h / 2);
      return c.toDataURL('image/png').split(',')[1];
    },
    [width, height],
  );
  return { name, mimeType: 'image/png', buffer: Buffer.from(b64, 'base64') };
}

/** Size and two pixels (corner, centre) of a stored JPEG data URL. */
const decodeStored = (url) =>
  page.evaluate(async (u) => {
    const img = new Image();
    img.src = u;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const px = (x, y) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return { w: img.width, h: img.height, corner: px(1, 1), centre: px(img.width >> 1, img.height >> 1) };
  }, url);

const upload = async (kind, file) => {
  await page.setInputFiles(`#card-${kind} input[type=file]`, file);
};

test('header and author section: version, maker, mail link and site', async () => {
  await open();
  assert.equal(await text('#version'), '版本 v1.8.1');
  assert.equal(await text('#author-name'), 'Mewlin 团队');
  assert.deepEqual(await page.$eval('#author-mail', (a) => [a.textContent, a.getAttribute('href')]), [
    'hello@mewlin.example.com',
    'mailto:hello@mewlin.example.com',
  ]);
  assert.equal(await text('#site'), OfficialSiteBase);
  assert.equal(await text('#update-hint'), `更新来自官方站点 ${OfficialSiteBase}，点「检查更新」即可查看是否有新版本。`);
  // Where the images live in the source tree and how a release is packed is for builders.
  assert.doesNotMatch(await page.locator('body').innerText(), /assets\/donate|打包|部署|无需配置/);
  const avatar = await page.$eval('.avatar', (e) => [e.textContent, getComputedStyle(e).backgroundImage, e.getBoundingClientRect().width]);
  assert.deepEqual(avatar, ['喵', 'linear-gradient(140deg, rgb(243, 211, 198), rgb(231, 154, 159))', 66]);

  const context = await env.browser.newContext();
  await installFakeHost(context, { failures: { get_app_version: '命令不存在：get_app_version' } });
  const failing = await context.newPage();
  await failing.goto(`${env.url}/about.html`);
  await failing.waitForFunction(() => document.querySelector('#version').textContent === '桌面宠物小助手');
  await context.close();
});

test('复制邮箱 writes the address, says 已复制 for 1.2 s; a refused write says 请手动复制', async () => {
  await open();
  await page.click('#copy-mail');
  await page.waitForFunction(() => document.querySelector('#copy-mail').textContent === '已复制');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'hello@mewlin.example.com');
  await page.waitForFunction(() => document.querySelector('#copy-mail').textContent === '复制邮箱', null, { timeout: 3000 });

  // The clipboard API refuses: the editing command copies instead.
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    window.copied = [];
    document.addEventListener('copy', () => window.copied.push(document.getSelection().toString()));
  });
  await page.click('#copy-mail');
  await page.waitForFunction(() => document.querySelector('#copy-mail').textContent === '已复制');
  assert.deepEqual(await page.evaluate(() => window.copied), ['hello@mewlin.example.com']);

  // Both refuse.
  await page.evaluate(() => {
    document.execCommand = () => false;
  });
  await page.click('#copy-mail');
  await page.waitForFunction(() => document.querySelector('#copy-mail').textContent === '请手动复制');
});

test('update texts follow the remembered result; the site buttons open the right pages', async () => {
  await open();
  const info = (over) => ({
    ok: true, current: '1.8.1', latest: '1.8.1', has_update: false, force: false, notes: '',
    download_url: '', published: '', sha256: '', reason: '已是最新版本', ...over,
  });
  const cases = [
    [info({}), '已是最新版本 v1.8.1，无需更新。'],
    [
      info({ latest: '1.9.0', has_update: true, notes: '新增番茄钟。', published: '2026-03-01', download_url: `${OfficialSiteBase}/d/1.9.0` }),
      '发现新版本 v1.9.0（当前 v1.8.1）· 2026-03-01。新增番茄钟。 点「立即下载并安装」可自动下载、校验并安装。',
    ],
    [info({ ok: false, latest: '', reason: '更新服务返回 HTTP 404' }), '暂时无法检查更新：更新服务返回 HTTP 404。请检查网络连接后稍后再试，也可以打开官网下载页手动下载。'],
  ];
  for (const [payload, hint] of cases) {
    await sendEvent(page, 'mewlin-update', payload);
    await page.waitForFunction((h) => document.querySelector('#update-hint').textContent === h, hint);
  }

  await sendEvent(page, 'mewlin-update', cases[1][0]);
  await page.waitForFunction(() => window.__about.updateInfo?.has_update);
  await page.click('#download-page');
  await page.click('#open-site');
  await page.click('#site');
  await page.waitForFunction(() => window.__fakeHost.calls('open_web_page').length === 3);
  assert.deepEqual((await hostCalls(page, 'open_web_page')).map((c) => c.args.url), [
    `${OfficialSiteBase}/d/1.9.0`,
    OfficialSiteBase,
    OfficialSiteBase,
  ]);
  assert.equal(page.url(), `${env.url}/about.html`, 'the site link does not navigate the window');

  // 检查更新 asks the host and shows the answer; a refused check shows its reason.
  await page.click('#check-update');
  await page.waitForFunction(() => document.querySelector('#update-hint').textContent === '已是最新版本 v1.8.1，无需更新。');
  await failHostCommand(page, 'check_update', '连接更新服务失败：超时');
  await page.click('#check-update');
  await page.waitForFunction(() => document.querySelector('#update-hint').textContent.startsWith('暂时无法检查更新：连接更新服务失败：超时'));
  await setHostResult(page, 'check_update', info({}));
});

test('the install button: checks first, refuses without an update, stays off while installing', async () => {
  await open();
  const button = () => page.$eval('#install-update', (b) => b.disabled);
  const hint = (h) => page.waitForFunction((t) => document.querySelector('#update-hint').textContent === t, h);

  // A check that fails says so, never "up to date"; the next click checks again.
  await failHostCommand(page, 'check_update', '连接更新服务失败：超时');
  await page.click('#install-update');
  await hint('检查更新失败：连接更新服务失败：超时。请稍后点「检查更新」或「立即下载并安装」重试。');
  await setHostResult(page, 'check_update', {
    ok: true, current: '1.8.1', latest: '1.8.1', has_update: false, force: false, notes: '',
    download_url: '', published: '', sha256: '', reason: '已是最新版本',
  });
  // Nothing newer: it says there is nothing to install.
  await page.click('#install-update');
  await hint('当前已是最新版本，无需安装。');
  assert.equal((await hostCalls(page, 'check_update')).length, 2);
  assert.equal((await hostCalls(page, 'start_install_update')).length, 0);

  const update = {
    ok: true, current: '1.8.1', latest: '1.9.0', has_update: true, force: false, notes: 'n', published: 'p',
    download_url: `${OfficialSiteBase}/d/1.9.0`, sha256: 'ab'.repeat(32), signature: 'c2ln', reason: '发现新版本',
  };
  await sendEvent(page, 'mewlin-update', update);
  await page.waitForFunction(() => window.__about.updateInfo?.has_update);
  await page.click('#install-update');
  await hint('正在准备下载新版本…');
  assert.equal(await button(), true);
  await page.click('#install-update', { force: true });
  await page.waitForFunction(() => window.__fakeHost.calls('start_install_update').length === 1);
  assert.deepEqual((await hostCalls(page, 'start_install_update')).map((c) => c.args), [
    { url: update.download_url, sha256: update.sha256, version: '1.9.0', signature: 'c2ln' },
  ]);

  await sendEvent(page, 'mewlin-install', { stage: 'downloading', message: '正在从官网下载新版本安装包…', percent: 5 });
  await hint('正在从官网下载新版本安装包…');
  assert.equal(await button(), true);
  await sendEvent(page, 'mewlin-install', { stage: 'error', message: '下载失败：HTTP 404', percent: 0 });
  await hint('下载失败：HTTP 404');
  assert.equal(await button(), false);

  // A refused hand-off comes back as an error record and frees the button.
  await failHostCommand(page, 'start_install_update', '更新地址不是官方站点，已拒绝下载');
  await page.click('#install-update');
  await hint('更新地址不是官方站点，已拒绝下载');
  assert.equal(await button(), false);
  await setHostResult(page, 'start_install_update', null);
  await page.click('#install-update');
  await sendEvent(page, 'mewlin-install', { stage: 'done', message: '安装程序已启动，Mewlin 即将退出以完成更新', percent: 100 });
  await hint('安装程序已启动，Mewlin 即将退出以完成更新');
  assert.equal(await button(), false);
});

test('payment pictures: built-in ones, uploads scaled onto white, clearing, errors', async () => {
  await open();
  assert.deepEqual(await picture('wechat'), { src: '/donate/wechat.png', w: 232, h: 232, alt: '收款码' });
  assert.deepEqual(await picture('alipay'), { src: '/donate/alipay.png', w: 232, h: 232, alt: '收款码' });

  for (const [w, h, sw, sh] of [
    [3000, 1500, 600, 300],
    [400, 300, 400, 300],
    [700, 2100, 200, 600],
  ]) {
    await upload('wechat', await pictureFile(w, h));
    await page.waitForFunction((size) => {
      const img = document.querySelector('#card-wechat .picture img');
      return img?.src.startsWith('data:image/jpeg') && img.naturalWidth === size;
    }, sw);
    const s = await stored();
    assert.equal(s.alipay, '');
    assert.ok(s.wechat.startsWith('data:image/jpeg;base64,'));
    // Transparent corners become white; the red middle stays red (JPEG keeps it close).
    const got = await decodeStored(s.wechat);
    assert.deepEqual([got.w, got.h], [sw, sh], `${w}×${h}`);
    assert.ok(got.corner.every((v) => v > 245), `white corner ${got.corner}`);
    assert.ok(got.centre[0] > 230 && got.centre[1] < 30 && got.centre[2] < 30, `red centre ${got.centre}`);
  }
  const kept = (await stored()).wechat;

  // A file that is not a picture: the error in the box, the stored picture untouched.
  await upload('wechat', { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('not a picture at all') });
  await page.waitForFunction(() => document.querySelector('#card-wechat .picture .placeholder'));
  assert.deepEqual(await picture('wechat'), { text: '上传失败：Error: 图片格式不支持' });
  assert.equal((await stored()).wechat, kept);

  // A cut-off picture (the engine loads it at full size and draws it blank): the same error,
  // nothing stored. The box is reset in between so each error is seen afresh.
  const whole = await pictureFile(400, 300);
  for (const part of [0.5, 0.9]) {
    await page.click('#card-wechat [data-act="clear"]');
    await page.evaluate((k) => localStorage.setItem('mewlin-support', JSON.stringify({ wechat: k, alipay: '' })), kept);
    await upload('wechat', { ...whole, buffer: whole.buffer.subarray(0, Math.floor(whole.buffer.length * part)) });
    await page.waitForFunction(() => document.querySelector('#card-wechat .picture .placeholder'));
    assert.deepEqual(await picture('wechat'), { text: '上传失败：Error: 图片格式不支持' }, `cut at ${part}`);
    assert.equal((await stored()).wechat, kept, `cut at ${part}`);
  }

  // The upload survives a reload; clearing brings the built-in picture back.
  await page.reload();
  await page.waitForFunction(() => window.__about);
  assert.equal((await picture('wechat')).src, 'data:image/jpeg;base64,');
  await page.click('#card-wechat [data-act="clear"]');
  assert.deepEqual(await picture('wechat'), { src: '/donate/wechat.png', w: 232, h: 232, alt: '收款码' });
  assert.deepEqual(await stored(), { wechat: '', alipay: '' });
});

test('stored records: unreadable text is ignored; a broken picture or missing built-in shows a placeholder', async () => {
  await open({ 'mewlin-support': '{"wechat": "data:image/jpeg;base64,' });
  assert.equal((await picture('wechat')).src, '/donate/wechat.png');

  await open({ 'mewlin-support': { wechat: 'data:image/jpeg;base64,AAAA', alipay: 42 } });
  assert.deepEqual(await picture('wechat'), { text: '尚未设置收款码' });
  assert.equal((await picture('alipay')).src, '/donate/alipay.png');

  await page.route('**/donate/alipay.png', (route) => route.fulfill({ status: 404, body: '' }));
  await open();
  assert.deepEqual(await picture('alipay'), { text: '尚未设置收款码' });
  await page.unroute('**/donate/alipay.png');
});

test('a full storage does not pass for a kept picture', async () => {
  await open();
  await page.evaluate(() => {
    const real = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (k === 'mewlin-support') throw new DOMException('full', 'QuotaExceededError');
      return real.call(this, k, v);
    };
  });
  await upload('alipay', await pictureFile(100, 100));
  await page.waitForFunction(() => document.querySelector('#card-alipay .picture .placeholder'));
  assert.deepEqual(await picture('alipay'), { text: '上传失败：Error: 图片保存失败，本机存储空间不足' });
  assert.equal(await stored(), null);
});

test('Escape closes the window', async () => {
  await open();
  await page.keyboard.press('Escape');
  assert.equal((await hostState(page)).closed, 1);
});

test('the about window and the settings say whether updates must carry the publisher\'s signature', async () => {
  for (const signed of [true, false]) {
    const context = await env.browser.newContext({ viewport: { width: 560, height: 700 } });
    await installFakeHost(context, { results: { get_update_support: { updater: true, signed } } });
    const p = await context.newPage();
    p.on('pageerror', (e) => errors.push(String(e)));
    const want = signed ? '已启用：只安装发布者签名的更新包' : '更新未签名：安装前只核对 SHA256，无法确认安装包出自发布者';

    await p.goto(`${env.url}/about.html`);
    await p.waitForFunction(() => document.querySelector('#update-signing').textContent !== '');
    assert.equal(await p.$eval('#update-signing', (e) => e.textContent), want);
    assert.equal(await p.isVisible('#update-signing'), true);

    await p.goto(`${env.url}/settings.html?tab=about`);
    await p.waitForFunction(() => document.querySelector('.update-signing')?.textContent);
    assert.equal(await p.$eval('.update-signing', (e) => e.textContent), want);
    assert.equal(await p.isVisible('.update-signing'), true);
    await context.close();
  }
});

test('a build whose updates come from the distribution shows so here and in the settings, without update buttons', async () => {
  const context = await env.browser.newContext({ viewport: { width: 560, height: 700 } });
  await installFakeHost(context, { results: { get_update_support: { updater: false } } });
  const off = await context.newPage();
  off.on('pageerror', (e) => errors.push(String(e)));
  const text = '此版本不自带自动更新：请通过安装喵趣的途径（例如系统的软件包管理器）获取新版本。';

  await off.goto(`${env.url}/about.html`);
  await off.waitForFunction((t) => document.querySelector('#update-hint').textContent === t, text);
  for (const id of ['check-update', 'install-update', 'download-page', 'cancel-install', 'update-signing'])
    assert.equal(await off.isVisible(`#${id}`), false, id);
  assert.equal(await off.isVisible('#open-site'), true);

  await off.goto(`${env.url}/settings.html?tab=about`);
  await off.waitForFunction((t) => document.querySelector('.update-result')?.textContent === t, text);
  const shown = await off.evaluate(() =>
    [...document.querySelectorAll('[data-page="about"] button, [data-page="about"] label')]
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => e.textContent),
  );
  for (const label of ['检查更新', '立即下载并安装', '取消下载', '官网下载页', '自动检查更新', '更新签名']) assert.ok(!shown.includes(label), label);
  assert.ok(shown.includes('打开官网'), String(shown));
  await context.close();
});
