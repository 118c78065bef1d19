import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  getInputSource,
  InputNoticeStorageKey,
  inputNoticeText,
  takeInputNotice,
} from '../../pages/assets/inputSource.js';

const refused = Object.freeze({
  source: 'xwayland',
  label: 'XWayland',
  sees: 'Wayland 会话：通过 XWayland 运行，只有 X11 程序获得焦点时才能看到按键和鼠标。',
  missing: '无权读取键盘设备：/dev/input 中的设备只允许 root 和 input 组读取。',
  fix: '在终端运行 sudo usermod -aG input $USER，然后注销并重新登录。',
});

/** @param {(cmd: string) => Promise<any>} invoke */
function host(invoke) {
  globalThis.__mewlin = { invoke, emit: () => Promise.resolve(), close() {}, dispatch() {} };
}

function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => void items.set(k, String(v)),
  };
}

test('the host\'s answer is read as it is; a host that cannot say gives nothing', async () => {
  host(async () => ({ ...refused }));
  assert.deepEqual(await getInputSource(), refused);
  for (const answer of [null, 'x11', {}, { source: 3 }]) {
    host(async () => answer);
    assert.equal(await getInputSource(), null, JSON.stringify(answer));
  }
  host(async (cmd) => {
    throw new Error(`命令不存在：${cmd}`);
  });
  assert.equal(await getInputSource(), null);
});

test('what is missing is told once with the step that grants it, and again when something else is', () => {
  const storage = memoryStorage();
  assert.equal(takeInputNotice({ ...refused, missing: '', fix: '' }, storage), '', 'nothing missing');
  assert.equal(takeInputNotice(null, storage), '');

  const first = takeInputNotice(refused, storage);
  assert.equal(first, inputNoticeText(refused));
  assert.deepEqual(first.split('\n'), [refused.missing, refused.sees, refused.fix]);
  assert.equal(takeInputNotice(refused, storage), '', 'told twice');

  const noKeyboard = { ...refused, missing: '找不到键盘设备：/dev/input 中没有可读取的键盘。', fix: '' };
  assert.deepEqual(takeInputNotice(noKeyboard, storage).split('\n'), [noKeyboard.missing, noKeyboard.sees]);
  assert.match(storage.items.get(InputNoticeStorageKey), /^xwayland:/);
});
