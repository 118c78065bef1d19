import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  defaultUpdateInfo,
  getAppVersion,
  checkForUpdate,
  onUpdateInfo,
  openWebPage,
  installUpdate,
  onInstallProgress,
  OfficialSiteBase,
} from '../../pages/assets/update.js';
import { OfficialSiteBase as SiteBase } from '../../pages/assets/site.js';

const InfoKeys = [
  'ok', 'current', 'latest', 'has_update', 'force', 'notes', 'download_url', 'published', 'sha256', 'signature',
  'reason',
];

const newer = Object.freeze({
  ok: true, current: '1.8.1', latest: '1.9.0', has_update: true, force: false, notes: '修复',
  download_url: `${SiteBase}/download/Mewlin-1.9.0-setup.exe`, published: '2025-01-02',
  sha256: 'ab'.repeat(32), signature: `${'Zm9v'.repeat(21)}YQ==`, reason: '发现新版本',
});

/**
 * A host that records commands and broadcasts; results and failures per command. Emitted
 * events come back to this page through dispatch, as the host's broadcast does.
 */
function fakeHost({ results = {}, failures = {} } = {}) {
  const host = {
    calls: [],
    emitted: [],
    closed: 0,
    invoke(cmd, args) {
      host.calls.push({ cmd, args });
      if (cmd in failures) return Promise.reject(new Error(failures[cmd]));
      return Promise.resolve(cmd in results ? results[cmd] : null);
    },
    emit(name, payload) {
      host.emitted.push({ name, payload });
      host.dispatch(name, payload);
      return Promise.resolve();
    },
    close() {
      host.closed += 1;
    },
    dispatch() {},
  };
  globalThis.__mewlin = host;
  return host;
}

beforeEach(() => fakeHost());

test('the default record has every field in order, empty but for the reason', () => {
  for (const [args, reason] of [[[], '尚未检查更新'], [['连接失败'], '连接失败']]) {
    const info = defaultUpdateInfo(...args);
    assert.deepEqual(Object.keys(info), InfoKeys);
    assert.deepEqual(info, {
      ok: false, current: '', latest: '', has_update: false, force: false, notes: '',
      download_url: '', published: '', sha256: '', signature: '', reason,
    });
  }
  assert.notEqual(defaultUpdateInfo(), defaultUpdateInfo(), 'each caller gets its own record');
  assert.equal(OfficialSiteBase, SiteBase);
});

test('the version comes from the host, "0.0.0" when it cannot answer', async () => {
  fakeHost({ results: { get_app_version: '1.8.1' } });
  assert.equal(await getAppVersion(), '1.8.1');
  fakeHost({ failures: { get_app_version: '宿主忙' } });
  assert.equal(await getAppVersion(), '0.0.0');
  delete globalThis.__mewlin;
  assert.equal(await getAppVersion(), '0.0.0');
});

test('a check broadcasts its record to every page, this one too, and returns it', async () => {
  const host = fakeHost({ results: { check_update: newer } });
  const seen = [];
  const stop = onUpdateInfo((info) => seen.push(info));
  try {
    assert.deepEqual(await checkForUpdate(), newer);
    await checkForUpdate('beta');
  } finally {
    stop();
  }
  assert.deepEqual(host.calls, [
    { cmd: 'check_update', args: { channel: 'stable' } },
    { cmd: 'check_update', args: { channel: 'beta' } },
  ]);
  assert.deepEqual(host.emitted.map((e) => e.name), ['mewlin-update', 'mewlin-update']);
  assert.deepEqual(seen, [newer, newer]);
});

test('a refused check returns the default record with the refusal and the version, unbroadcast', async () => {
  const cases = [
    { version: { results: { get_app_version: '1.8.1' } }, current: '1.8.1' },
    { version: { failures: { get_app_version: '没有版本' } }, current: '0.0.0' },
  ];
  for (const { version, current } of cases) {
    const host = fakeHost({
      results: version.results ?? {},
      failures: { check_update: '命令不存在：check_update', ...(version.failures ?? {}) },
    });
    const info = await checkForUpdate();
    assert.deepEqual(info, { ...defaultUpdateInfo('命令不存在：check_update'), current });
    assert.deepEqual(Object.keys(info), InfoKeys);
    assert.deepEqual(host.emitted, []);
  }
});

test('a web page opens at the given address, or at the official site; refusals reject', async () => {
  const host = fakeHost();
  await openWebPage('https://example.org/x');
  await openWebPage('');
  await openWebPage();
  assert.deepEqual(host.calls.map((c) => c.args.url), ['https://example.org/x', SiteBase, SiteBase]);
  assert.ok(host.calls.every((c) => c.cmd === 'open_web_page'));
  fakeHost({ failures: { open_web_page: '无法打开网页' } });
  await assert.rejects(openWebPage(), { message: '无法打开网页' });
});

test('nothing to install is reported as an error record without asking the host', async () => {
  const cases = [
    ['not ok', { ...newer, ok: false }],
    ['no update', { ...newer, has_update: false }],
    ['no download address', { ...newer, download_url: '' }],
    ['no record', null],
  ];
  for (const [label, info] of cases) {
    const host = fakeHost();
    const seen = [];
    const stop = onInstallProgress((p) => seen.push(p));
    await installUpdate(info);
    stop();
    assert.deepEqual(host.calls, [], label);
    const refusal = { stage: 'error', message: '当前没有可安装的新版本', percent: 0 };
    assert.deepEqual(host.emitted, [{ name: 'mewlin-install', payload: refusal }], label);
    assert.deepEqual(Object.keys(host.emitted[0].payload), ['stage', 'message', 'percent']);
    assert.deepEqual(seen, [refusal], label);
  }
});

test('an install hands the address, digest, version and signature to the host; its refusal is broadcast', async () => {
  const cases = [
    [newer, newer.sha256, newer.signature],
    // A record from an older host: missing fields go as empty texts, for the host to judge.
    [{ ...newer, sha256: undefined, signature: undefined }, '', ''],
  ];
  for (const [info, sha256, signature] of cases) {
    const host = fakeHost();
    await installUpdate(info);
    assert.deepEqual(host.calls, [
      { cmd: 'start_install_update', args: { url: newer.download_url, sha256, version: '1.9.0', signature } },
    ]);
    assert.deepEqual(host.emitted, [], 'progress is the host\'s to report');
  }
  const host = fakeHost({ failures: { start_install_update: '更新地址不是官方站点，已拒绝下载' } });
  await installUpdate(newer);
  assert.deepEqual(host.emitted, [{
    name: 'mewlin-install',
    payload: { stage: 'error', message: '更新地址不是官方站点，已拒绝下载', percent: 0 },
  }]);
});

test('update and install listeners skip empty payloads and stop when unsubscribed', () => {
  const host = fakeHost();
  const updates = [];
  const steps = [];
  const stops = [onUpdateInfo((p) => updates.push(p)), onInstallProgress((p) => steps.push(p))];
  const step = { stage: 'downloading', message: '正在从官网下载新版本安装包…', percent: 5 };
  for (const empty of [null, undefined, '', {}]) {
    host.dispatch('mewlin-update', empty);
    host.dispatch('mewlin-install', empty);
  }
  host.dispatch('mewlin-update', newer);
  host.dispatch('mewlin-install', step);
  for (const stop of stops) stop();
  host.dispatch('mewlin-update', newer);
  host.dispatch('mewlin-install', step);
  assert.deepEqual(updates, [newer]);
  assert.deepEqual(steps, [step]);
});
