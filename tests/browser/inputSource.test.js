// What the pages say about the host's input source: the stage tells once what is missing and
// the step that grants it, the settings window's about tab always says which source is in use
// and what it sees.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { installFakeHost, hostCalls } from './fakeHost.js';
import { openStage, shownMessage, waitMessage } from './stageHarness.js';

const refused = {
  source: 'xwayland',
  label: 'XWayland',
  sees: 'Wayland 会话：通过 XWayland 运行，只有 X11 程序获得焦点时才能看到按键和鼠标。',
  missing: '无权读取键盘设备：/dev/input 中的设备只允许 root 和 input 组读取。',
  fix: '在终端运行 sudo usermod -aG input $USER，然后注销并重新登录。',
};
const evdev = {
  source: 'evdev',
  label: '输入设备（evdev）',
  sees: 'Wayland 会话：直接从输入设备读取按键和鼠标按键，所有程序中的按键都能看到；指针位置只在 X11 程序的窗口上方才能看到。',
  missing: '',
  fix: '',
};

// The notice's 4 s wait after start, shortened.
function quick() {
  const later = window.setTimeout;
  window.setTimeout = /** @type {any} */ ((fn, ms, ...rest) => later(fn, ms === 4000 ? 10 : ms, ...rest));
}

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

test('the stage tells once what is missing and how to grant it, and nothing when nothing is', async () => {
  const { page, errors, close } = await openStage(env, {
    settings: { speechOn: false },
    host: { results: { get_input_source: refused } },
    init: quick,
  });
  await waitMessage(page, `${refused.missing}\n${refused.sees}\n${refused.fix}`);

  // The next start on the same storage asks again but tells nothing.
  await page.reload();
  await page.waitForFunction(() => window.__fakeHost?.calls('get_input_source').length === 1);
  await page.waitForTimeout(200);
  assert.equal(await shownMessage(page), null);
  assert.deepEqual(errors, []);
  await close();

  const clear = await openStage(env, {
    settings: { speechOn: false },
    host: { results: { get_input_source: evdev } },
    init: quick,
  });
  await clear.page.waitForFunction(() => window.__fakeHost.calls('get_input_source').length === 1);
  await clear.page.waitForTimeout(200);
  assert.equal(await shownMessage(clear.page), null);
  await clear.close();
});

test('the about tab says which source is in use, what it sees, and what is missing', async () => {
  for (const [answer, lines] of [
    [refused, [refused.sees, refused.missing, refused.fix]],
    [evdev, [evdev.sees]],
    [null, []],
  ]) {
    const context = await env.browser.newContext({ viewport: { width: 620, height: 720 } });
    await installFakeHost(context, answer ? { results: { get_input_source: answer } } : { failures: { get_input_source: '命令不存在：get_input_source' } });
    const page = await context.newPage();
    await page.goto(`${env.url}/settings.html`);
    await page.click('.tabs [data-tab="about"]');
    const label = answer ? answer.label : '未知';
    await page.waitForFunction((l) => document.querySelector('.input-source')?.textContent === l, label);
    assert.equal(await page.$eval('.input-sees', (e) => /** @type {HTMLElement} */ (e).innerText.trim()), lines.join('\n'));
    assert.ok((await hostCalls(page, 'get_input_source')).length >= 1);
    await context.close();
  }
});
