// The 3-second snapshot: recorded as WebM by the page where it can, else handed to the host as
// 45 PNG frames to encode. Both recordings run side by side to keep the file short.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { openBrowser, engine } from './harness.js';
import { failHostCommand, hostCalls, sendEvent } from './fakeHost.js';
import { openStage, waitMessage } from './stageHarness.js';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

/** The name a snapshot gets, with the wall-clock time it stopped in milliseconds. */
function stoppedAt(name, from, to) {
  const m = /^mewlin-(\d+)\.webm$/.exec(name);
  assert.ok(m, name);
  const ms = Number(m[1]);
  assert.ok(ms >= from + 3000 && ms <= to, `${name} stops 3 s after the start`);
}

test('snapshots: WebM from the page, or PNG frames for the host', async () => {
  // WebKitGTK on this system records no WebM (and WebDriver sees no downloads): there the
  // snapshot always goes to the host, by the engine's own choice.
  const webkit = engine() === 'webkit';
  const recorded = webkit ? Promise.resolve() : (async () => {
    const { page, close } = await openStage(env);
    const from = Date.now();
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 15000 }),
      page.evaluate(() => /** @type {any} */ (window).__stage.recordSnapshot()),
    ]);
    stoppedAt(download.suggestedFilename(), from, Date.now());
    const bytes = await readFile(/** @type {string} */ (await download.path()));
    assert.ok(bytes.length > 100, `a non-empty file (${bytes.length} bytes)`);
    assert.deepEqual([...bytes.subarray(0, 4)], [0x1a, 0x45, 0xdf, 0xa3], 'a WebM (Matroska) file');
    // The host reports where the download went; only the report of this file is the stage's.
    const name = download.suggestedFilename();
    await sendEvent(page, 'mewlin-download', { suggested: 'report.csv', file: 'report.csv', ok: true, message: '' });
    await sendEvent(page, 'mewlin-download', { suggested: name, file: name, ok: true, message: '' });
    await waitMessage(page, `3 秒录像已保存到下载文件夹：${name}`);
    await close();
  })();

  const handedOver = (async () => {
    const { page, close } = await openStage(env, webkit ? {} : {
      init: () => {
        /** @type {any} */ (window).MediaRecorder.isTypeSupported = () => false;
      },
    });
    const from = Date.now();
    await page.evaluate(() => /** @type {any} */ (window).__stage.recordSnapshot());
    await page.waitForFunction(() => /** @type {any} */ (window).__fakeHost.calls('encode_snapshot_webm').length > 0, null, {
      timeout: 15000,
    });
    const [call] = await hostCalls(page, 'encode_snapshot_webm');
    stoppedAt(call.args.name, from, Date.now());
    assert.equal(call.args.fps, 15);
    assert.equal(call.args.frames.length, 45);
    assert.ok(call.args.frames.every((f) => f.startsWith('data:image/png;base64,')));
    // The frames show the stage: keyboard and cat composed (not an empty canvas).
    assert.ok(call.args.frames[0].length > 5000);
    // The user is told where the file went, or why it did not get there.
    await waitMessage(page, `3 秒录像已保存：\n/home/u/下载/${call.args.name}`);
    await page.click('.mewlin-message .message-btn');
    await failHostCommand(page, 'encode_snapshot_webm', '下载文件夹不可写');
    await page.evaluate(() => /** @type {any} */ (window).__stage.recordSnapshot());
    await waitMessage(page, '3 秒录像保存失败：下载文件夹不可写');
    await close();
  })();

  await Promise.all([recorded, handedOver]);
});
