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

test('a page tells the host once which events it has no listener for, and when it listens again', async () => {
  const page = await bridgePage();
  const log = () => page.evaluate(() => /** @type {any} */ (window).__fakeHost.listening());
  for (let i = 0; i < 3; i++) await sendEvent(page, 'input-event', { kind: 'mouse', n: i });
  await sendEvent(page, 'ping', 'heard');
  await page.waitForFunction(() => /** @type {any} */ (window).got.length >= 1);
  // Listened for from the start: never ignored.
  assert.deepEqual(await log(), [['ignore', 'input-event']]);
  const later = await page.evaluate(() => {
    const w = /** @type {any} */ (window);
    w.moves = [];
    w.bridge.listen('input-event', (p) => w.moves.push(p.n));
    return w.__fakeHost.listening();
  });
  assert.deepEqual(later, [['ignore', 'input-event'], ['listen', 'input-event']]);
  await sendEvent(page, 'input-event', { kind: 'mouse', n: 7 });
  await page.waitForFunction(() => /** @type {any} */ (window).moves.length >= 1);
  assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).moves), [7]);
  await page.close();
});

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
