import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { installFakeHost, failHostCommand, sendEvent } from './fakeHost.js';

let env;
let context;
before(async () => {
  env = await openBrowser();
  context = await env.browser.newContext();
  await installFakeHost(context);
});
after(async () => {
  await env?.close();
});

async function bridgePage() {
  const page = await context.newPage();
  await page.goto(`${env.url}/test/blank.html`);
  await page.evaluate(async () => {
    const bridge = await import('/assets/bridge.js');
    const w = /** @type {any} */ (window);
    w.bridge = bridge;
    w.got = [];
    bridge.listen('ping', (p) => w.got.push(p));
    bridge.listen('ping', () => {
      throw new Error('a faulty listener');
    });
  });
  return page;
}

test('commands answer results and refusals with the host text', async () => {
  const page = await bridgePage();
  await failHostCommand(page, 'show_about', '窗口不存在');
  const out = await page.evaluate(async () => {
    const { invoke } = /** @type {any} */ (window).bridge;
    const version = await invoke('get_app_version');
    const refused = await invoke('show_about').then(() => 'ok', (e) => [e instanceof Error, e.message]);
    const unknown = await invoke('no_such_command').then(() => 'ok', (e) => e.message);
    return { version, refused, unknown };
  });
  assert.deepEqual(out, { version: '1.8.1', refused: [true, '窗口不存在'], unknown: '命令不存在：no_such_command' });
  await page.close();
});

test('events reach every page in order, the sender included; unlisten stops delivery', async () => {
  const a = await bridgePage();
  const b = await bridgePage();
  await a.evaluate(() => /** @type {any} */ (window).bridge.emit('ping', 1));
  await sendEvent(b, 'ping', { n: 2 });
  await a.evaluate(() => /** @type {any} */ (window).bridge.emit('ping', 'three'));
  const expected = [1, { n: 2 }, 'three'];
  for (const page of [a, b]) {
    await page.waitForFunction(() => /** @type {any} */ (window).got.length >= 3);
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).got), expected);
  }
  await b.evaluate(() => {
    const w = /** @type {any} */ (window);
    w.stop = w.bridge.listen('pong', (p) => w.got.push(p));
    w.stop();
  });
  await sendEvent(a, 'pong', 4);
  await a.waitForTimeout(100);
  assert.equal((await b.evaluate(() => /** @type {any} */ (window).got)).length, 3);
});
