// @ts-check
// The settings window's decisions, kept free of the page so they can be checked on their own.
import { writeStored } from './env.js';
import { levelTitle } from './growth.js';
import { defaultSettings, readSettingsRecord, SettingsStorageKey } from './settingsRecord.js';
import { WindowSizeLimits } from './tables.js';
import { UpdateRetryHint } from './update.js';

/**
 * @typedef {import('./settingsRecord.js').SettingsRecord} SettingsRecord
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 * @typedef {import('./update.js').InstallProgress} InstallProgress
 * @typedef {import('./growth.js').GrowthSnapshot} GrowthSnapshot
 */

export const TabStorageKey = 'mewlin-settings-tab';

export const SettingsTabs = Object.freeze([
  { id: 'general', label: '常规' },
  { id: 'cats', label: '双猫' },
  { id: 'photos', label: '照片' },
  { id: 'companion', label: '养成与说话' },
  { id: 'about', label: '关于与更新' },
]);

export const CustomSizeLimits = Object.freeze({ ...WindowSizeLimits, step: 10 });


/**
 * A known tab id, else "general".
 * @param {unknown} id
 * @returns {string}
 */
export function normalizeTabId(id) {
  return SettingsTabs.some((t) => t.id === id) ? /** @type {string} */ (id) : 'general';
}

/**
 * The tab shown at start: the address's `tab` parameter, else the remembered one, else general.
 * @param {string} search  the page address's query part
 * @param {string | null} stored
 */
export function startTab(search, stored) {
  const asked = new URLSearchParams(search).get('tab');
  return normalizeTabId(asked ?? stored);
}

/** @param {number} v e.g. 0.35 → "35%" */
export const percentLabel = (v) => `${Math.round(v * 100)}%`;

/** @param {number} w @param {number} h the size list's option value */
export const sizeValue = (w, h) => `${w}x${h}`;

/** @param {number} w @param {number} h */
export const customSizeLabel = (w, h) => `自定义 ${w}×${h}`;

/**
 * The custom size as applied: a field that is not a number (or 0) counts as the standard size,
 * then both are limited to what the stage supports.
 * @param {string | number} wText
 * @param {string | number} hText
 * @returns {{w: number, h: number}}
 */
export function clampCustomSize(wText, hText) {
  const read = (/** @type {string | number} */ v, fallback) => {
    const n = Math.round(Number(v));
    return Number.isFinite(n) && n !== 0 && String(v).trim() !== '' ? n : fallback;
  };
  const L = CustomSizeLimits;
  return {
    w: Math.min(L.maxW, Math.max(L.minW, read(wText, 460))),
    h: Math.min(L.maxH, Math.max(L.minH, read(hText, 360))),
  };
}

/**
 * @param {Record<string, any>} record
 * @param {string} path  a field, or "secondLook.<field>"
 * @returns {any}
 */
export function getField(record, path) {
  /** @type {any} */
  let value = record;
  for (const k of path.split('.')) value = value == null ? undefined : value[k];
  return value;
}

/**
 * @param {Record<string, any>} record
 * @param {string} path
 * @param {any} value
 */
export function setField(record, path, value) {
  const keys = path.split('.');
  const last = /** @type {string} */ (keys.pop());
  let target = record;
  for (const k of keys) {
    if (target[k] === null || typeof target[k] !== 'object') target[k] = {};
    target = target[k];
  }
  target[last] = value;
}

/**
 * Applies one edit to the record as it is stored now and writes it whole.
 * @param {import('./env.js').KeyValueStorage} storage
 * @param {(record: SettingsRecord) => void} edit
 * @returns {{record: SettingsRecord, saved: boolean}} the edited record and whether it was stored
 */
export function commitEdit(storage, edit) {
  const record = readSettingsRecord(storage);
  edit(record);
  return { record, saved: writeStored(storage, SettingsStorageKey, JSON.stringify(record)) };
}

/**
 * What "恢复默认" takes that the user made and cannot pick again from a list, as the lines the
 * question names: the photos, the albums, the names and a window size other than the default.
 * @param {SettingsRecord} record  as stored now (read through readSettingsRecord, so checked)
 * @returns {string[]}
 */
export function resetLosses(record) {
  const defaults = defaultSettings();
  const lines = [];
  const cats = [
    { cat: '第一只猫', photo: record.photo, album: record.photoStyle.photos, name: record.catName },
    { cat: '第二只猫', photo: record.secondLook.photo, album: record.secondLook.photoStyle.photos, name: record.catName2 },
  ];
  for (const { cat, photo } of cats) if (photo) lines.push(`${cat}的照片`);
  for (const { cat, album } of cats) {
    const n = album.filter(Boolean).length;
    if (n > 0) lines.push(`${cat}的相册（${n} 张）`);
  }
  for (const { cat, name } of cats) if (name) lines.push(`${cat}的名字「${name}」`);
  if (record.winW !== defaults.winW || record.winH !== defaults.winH) {
    lines.push(`窗口大小 ${record.winW}×${record.winH}（恢复为 ${defaults.winW}×${defaults.winH}）`);
  }
  return lines;
}

/**
 * The growth summary line under the speech options.
 * @param {GrowthSnapshot} snap
 */
export function growthSummaryLine(snap) {
  const exp = Math.floor(snap.exp);
  const head = `当前 Lv${snap.level} · ${snap.title} · 亲密度 ${Math.round(snap.bond)}/100 · 经验 ${exp}`;
  if (snap.level >= 9) return `${head}（已达最高称号）`;
  return `${head}（下一级「${levelTitle(snap.level + 1)}」还差 ${Math.ceil(snap.expToNext)} 经验）`;
}

/** @param {{voices: number, lines: number, generated: string}} info */
export function voicePackLine(info) {
  return (
    `语音包：${info.voices} 套中文音色 × ${info.lines} 句台词，已内置、离线可用（${info.generated} 生成）。` +
    '声音由 espeak-ng 共振峰合成器（普通话与粤语）预先生成，无需联网即可发声；没有录音或无法播放的台词改由系统自带的语音合成朗读。' +
    '选好音色立即生效，双猫对话会用各自的声音。'
  );
}

/**
 * The update result line for the remembered check result (none yet: null).
 * @param {UpdateInfo | null} info
 * @param {string} site
 */
export function updateResultText(info, site) {
  if (!info) return `更新来自官方站点 ${site}，点「检查更新」即可查看是否有新版本。`;
  if (info.ok && info.has_update) {
    return [
      `发现新版本 v${info.latest}（当前 v${info.current}）· ${info.published}`,
      info.notes,
      '点「立即下载并安装」自动下载、校验并安装；也可打开官网下载页手动下载。',
    ].join('\n');
  }
  if (info.ok) return `已是最新版本 v${info.current}，无需更新。`;
  return `暂时无法检查更新：${info.reason}。${UpdateRetryHint}`;
}

/**
 * Whether an install step ends the install (the button comes back).
 * @param {InstallProgress} progress
 */
export const installEnded = (progress) =>
  progress.stage === 'error' || progress.stage === 'done' || progress.stage === 'cancelled';


/**
 * @typedef {{name: string, width: number, height: number, scale?: number}} MonitorInfo  as the
 *   host lists them: logical pixels, and physical ones per logical one
 */

/**
 * The "显示在" list: 自动, then each connected monitor by name and its size in its own pixels
 * (what the user set it to), then a chosen monitor that is not connected now, which stays
 * chosen until the user picks another.
 * @param {unknown} monitors the host's list; anything else counts as none
 * @param {string} chosen the stored choice ('' for 自动)
 * @returns {{label: string, value: string}[]}
 */
export function monitorChoices(monitors, chosen) {
  const list = [{ label: '自动', value: '' }];
  for (const m of Array.isArray(monitors) ? monitors : []) {
    if (!m || typeof m.name !== 'string' || m.name === '' || list.some((c) => c.value === m.name)) continue;
    const scale = Number.isInteger(m.scale) && m.scale > 0 ? m.scale : 1;
    list.push({ label: `${m.name} ${m.width * scale}×${m.height * scale}`, value: m.name });
  }
  if (chosen && !list.some((c) => c.value === chosen)) list.push({ label: `${chosen}（未连接）`, value: chosen });
  return list;
}
