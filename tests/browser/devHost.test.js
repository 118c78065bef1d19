// The development preview's host: the browser's own input becomes the host's input events,
// and the commands answer as the native host would where a browser can.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { ChromiumFlags } from './harness.js';
import { DevHostTag, projectRoot, startServer } from '../../tools/serve.mjs';

let server;
let url;
let browser;
let context;
before(async () => {
  ({ server, url } = await startServer(
    [
      ['/test/', join(projectRoot, 'tests/browser/fixtures')],
      ['/preview/', join(projectRoot, 'tools/preview')],
      ['/', join(projectRoot, 'pages')],
    ],
    0,
    { inject: DevHostTag },
  ));
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ChromiumFlags,
  });
  context = await browser.newContext({ viewport: { width: 460, height: 360 } });
});
after(async () => {
  await browser?.close();
  if (server) await new Promise((ok) => server.close(ok));
});

async function openFixture() {
  const page = await context.newPage();
  await page.goto(`${url}/test/devHost.html`);
  await page.waitForFunction(() => Array.isArray(/** @type {any} */ (window).got));
  return page;
}

const received = (page, count) =>
  page
    .waitForFunction((n) => /** @type {any} */ (window).got.length >= n, count)
    .then(() => page.evaluate(() => /** @type {any} */ (window).got));

test('keys and the mouse become input events, in order, on every page of the preview', async () => {
  const stage = await openFixture();
  const other = await openFixture();
  await stage.bringToFront();
  await stage.keyboard.press('a');
  await stage.keyboard.down('ShiftRight');
  await stage.keyboard.down('ShiftRight'); // held: the browser repeats, the poller does not
  await stage.keyboard.up('ShiftRight');
  await stage.keyboard.press('ControlLeft');
  await stage.keyboard.press('F5');
  await stage.mouse.move(100, 50);
  await stage.mouse.move(130, 90);
  await stage.mouse.down();
  await stage.mouse.up();
  await stage.mouse.down({ button: 'right' });
  await stage.mouse.up({ button: 'right' });

  // A key typed into a preview window is the stage's, as one the host takes over the stage.
  const key = (code) => ({ kind: 'key', code, x: 0, y: 0, lx: 0, ly: 0, speed: 0, over: true });
  const expected = [
    key(65), key(16), key(161), key(17), key(162), key(116),
    { kind: 'mouse', lx: 100, ly: 50 },
    { kind: 'mouse', lx: 130, ly: 90 },
    { kind: 'click', code: 1, lx: 130, ly: 90, speed: 0 },
    { kind: 'mouseup', code: 1, lx: 130, ly: 90, speed: 0 },
    { kind: 'rclick', code: 2, lx: 130, ly: 90, speed: 0 },
  ];
  for (const page of [stage, other]) {
    const got = await received(page, expected.length);
    assert.equal(got.length, expected.length, JSON.stringify(got));
    got.forEach((event, i) => {
      const keys = ['kind', 'code', 'x', 'y', 'lx', 'ly', 'speed', ...(event.kind === 'key' ? ['over'] : [])];
      assert.deepEqual(Object.keys(event), keys);
      assert.deepEqual({ ...event, ...expected[i] }, event, `event ${i}: ${JSON.stringify(event)}`);
    });
    const [first, second] = got.filter((e) => e.kind === 'mouse');
    assert.equal(first.code, 0);
    assert.ok(second.speed > 0, 'a movement has a speed');
    assert.ok(Number.isInteger(second.x) && Number.isInteger(second.y));
  }
  await stage.close();
  await other.close();
});

test('commands answer as the host does, refusals with a text', async () => {
  const page = await openFixture();
  const out = await page.evaluate(async () => {
    const { invoke } = await import('/assets/bridge.js');
    const result = (cmd, args) => invoke(cmd, args).then((v) => v, (e) => `refused: ${e.message}`);
    const version = await result('get_app_version');
    const update = await result('check_update', {});
    await result('set_autostart', { enabled: true });
    const autostart = await result('get_autostart');
    await result('set_click_through', { enabled: true });
    const clickThrough = await result('get_click_through');
    await result('set_window_size', { width: 500, height: 400 });
    const bounds = await result('get_window_bounds');
    const badSize = await result('set_window_size', { width: 12.5, height: 400 });
    const install = await result('start_install_update', { url: 'http://elsewhere.example/x.exe', sha256: '', version: '2.0' });
    const unknown = await result('no_such_command');
    return { version, update, autostart, clickThrough, bounds, badSize, install, unknown };
  });
  assert.equal(out.version, '1.8.1');
  assert.deepEqual(out.update, {
    ok: false, current: '1.8.1', latest: '', has_update: false, force: false, notes: '',
    download_url: '', published: '', sha256: '', signature: '', reason: '开发预览：无更新服务',
  });
  assert.equal(out.autostart, true);
  assert.equal(out.clickThrough, true);
  assert.deepEqual(Object.keys(out.bounds), ['x', 'y', 'width', 'height', 'area_x', 'area_y', 'area_w', 'area_h', 'scale']);
  assert.deepEqual([out.bounds.width, out.bounds.height], [500, 400]);
  assert.match(out.badSize, /^refused: .*width/);
  assert.equal(out.install, 'refused: 更新地址不是官方站点，已拒绝下载');
  assert.equal(out.unknown, 'refused: 命令不存在：no_such_command');
  await page.close();
});
