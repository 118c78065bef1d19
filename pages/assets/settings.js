// @ts-check
// The settings window. It edits the stage's settings record and tells the stage after every
// change through `settings-changed`; every control takes effect at once. Each change re-reads
// the stored record and changes only the edited field, so what the stage saved on its own
// meanwhile (window position and size, its menu's choices) is never written back over.
import { emit, invoke, listen, closeWindow } from './bridge.js';
import { readStored, resolveEnv, writeStored } from './env.js';
import { readGrowthSnapshot, levelTitle } from './growth.js';
import { PhotoAlbumEditor, PhotoCropEditor } from './photoEditors.js';
import { defaultSettings, readSettingsRecord, SettingsStorageKey } from './settingsRecord.js';
import {
  CoatKeys,
  CoatTable,
  CoffeeChoices,
  EyeColorCycle,
  GloveColorCycle,
  InteractionModes,
  KeyboardStyleTable,
  OpacitySteps,
  Personalities,
  RestChoices,
  WindowSizePresets,
} from './tables.js';
import {
  checkForUpdate,
  getAppVersion,
  installUpdate,
  OfficialSiteBase,
  onInstallProgress,
  onUpdateInfo,
  openWebPage,
} from './update.js';
import { VoiceCatalogue, voicePackInfo } from './voice.js';

/**
 * @typedef {import('./settingsRecord.js').SettingsRecord} SettingsRecord
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 * @typedef {import('./update.js').InstallProgress} InstallProgress
 * @typedef {import('./growth.js').GrowthSnapshot} GrowthSnapshot
 * @typedef {import('./env.js').Env} Env
 * @typedef {{label: string, value: string | number}} Choice
 */

export const TabStorageKey = 'mewlin-settings-tab';

export const SettingsTabs = Object.freeze([
  { id: 'general', label: '常规' },
  { id: 'cats', label: '双猫' },
  { id: 'photos', label: '照片' },
  { id: 'companion', label: '养成与说话' },
  { id: 'about', label: '关于与更新' },
]);

export const CustomSizeLimits = Object.freeze({ minW: 320, maxW: 1200, minH: 250, maxH: 900, step: 10 });

const StatusSaved = '已保存';
const StatusSynced = '已同步';
const StatusFailed = '保存失败：本机存储空间不足，请删掉一些照片后再试';
const SyncedMs = 900;

// ---------------------------------------------------------------------------------------------
// Decisions, kept free of the page so they can be checked on their own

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
    `语音包：${info.voices} 套中文自然音色 × ${info.lines} 句台词，已内置、离线可用（${info.generated} 生成）。` +
    '声音由神经 TTS 预先合成，WebView2 无需联网即可发声；选好音色立即生效，双猫对话会用各自的声音。'
  );
}

/**
 * The update result line for the remembered check result (none yet: null).
 * @param {UpdateInfo | null} info
 * @param {string} site
 */
export function updateResultText(info, site) {
  if (!info) return `官方服务 ${site} 已内置，部署好后自动生效，客户端无需配置。`;
  if (info.ok && info.has_update) {
    return [
      `发现新版本 v${info.latest}（当前 v${info.current}）· ${info.published}`,
      info.notes,
      '点「立即下载并安装」自动下载、校验并安装；也可打开官网下载页手动下载。',
    ].join('\n');
  }
  if (info.ok) return `已是最新版本 v${info.current}，无需更新。`;
  return `暂时无法检查更新：${info.reason}（服务部署好后自动生效）。`;
}

/**
 * Whether an install step ends the install (the button comes back).
 * @param {InstallProgress} progress
 */
export const installEnded = (progress) => progress.stage === 'error' || progress.stage === 'done';

// ---------------------------------------------------------------------------------------------
// The controls' choices

/** @type {Choice[]} */
const coatChoices = CoatKeys.map((k) => ({ label: CoatTable[k].label, value: k }));
/** @type {Choice[]} */
const eyeChoices = EyeColorCycle.map((c) => ({ label: c.name, value: c.color }));
/** @type {Choice[]} */
const scaleChoices = [0.5, 0.65, 0.75, 0.85, 1, 1.15, 1.3, 1.5, 1.75, 2].map((v) => ({ label: percentLabel(v), value: v }));
/** @type {Choice[]} */
const gloveChoices = GloveColorCycle.map((c) => ({ label: c.name, value: c.color }));
/** @type {Choice[]} */
const personalityChoices = Personalities.map((p) => ({ label: p.label, value: p.id }));
/** @type {Choice[]} */
const keyboardChoices = KeyboardStyleTable.map((s, i) => ({ label: s.name, value: i }));
/** @type {Choice[]} */
const restChoices = RestChoices.map((n) => ({ label: `${n} 分钟`, value: n * 60000 }));
/** @type {Choice[]} */
const coffeeChoices = CoffeeChoices.map((n) => ({ label: n === 0 ? '关闭' : `${n} 分钟`, value: n * 60000 }));
/** @type {Choice[]} */
const opacityChoices = OpacitySteps.map((v) => ({ label: percentLabel(v), value: v }));
/** @type {Choice[]} */
const sizeChoices = WindowSizePresets.map((p) => ({ label: `${p.label} ${p.w}×${p.h}`, value: sizeValue(p.w, p.h) }));
/** @type {Choice[]} */
const interactionChoices = InteractionModes.map((m) => ({ label: m.label, value: m.id }));
/** @type {Choice[]} */
const voiceChoices = VoiceCatalogue.map((v) => ({ label: `${v.name} · ${v.desc}`, value: v.id }));
/** @type {Choice[]} */
const rateChoices = [
  { label: '慢 0.8×', value: 0.8 },
  { label: '稍慢 0.9×', value: 0.9 },
  { label: '正常 1.0×', value: 1 },
  { label: '稍快 1.1×', value: 1.1 },
  { label: '快 1.25×', value: 1.25 },
];
/** @type {Choice[]} */
const chatChoices = [
  { label: '关闭随机闲聊', value: 0 },
  { label: '30 秒', value: 30000 },
  { label: '1 分钟', value: 60000 },
  { label: '2 分钟', value: 120000 },
  { label: '5 分钟', value: 300000 },
  { label: '10 分钟', value: 600000 },
];

const Hints = Object.freeze({
  window: '也可以直接在桌面上拖动猫身体移动、拖动窗口四边缩放。',
  secondOff: '需先启用第二只猫；这里只影响右边那只。',
  secondOn: '这里只影响右边那只；第一只猫的外观在上面设置。',
  interaction: '对视 / 背对 / 都看屏幕 / 各自随意；依偎时两猫靠拢并冒爱心；互助咖啡时一只举杯、另一只来倒。',
  duties:
    '单猫时按键落在键盘左半区用左爪、右半区用右爪，鼠标同理（符合盲打左右手习惯）；双猫分工开启后，左猫固定左爪负责左半区，右猫固定右爪负责右半区。完整动作演示带间隙，演示期间鼠标 / 键盘输入不会打断。',
  photos: '上传自己的宠物照片，按 1:1 方形裁剪后作为猫咪头像。拖动图片调整位置，滑杆缩放；照片只保存在本机，不会上传。',
  photoStyle:
    '滤镜改变照片色调，相框描在头像外圈；相册里放 2 张以上照片并选一个轮换间隔，猫咪会按时间自动换脸。两只猫分别设置。',
  growth:
    '给猫咪起个名字，会显示在气泡旁。猫咪在见面、打字、喝咖啡、被摸头、升级、休息时都会冒出台词；开启第二只猫后还会一唱一和。等级装饰（Lv3 围巾 / Lv5 皇冠 / Lv8 勋章）随陪伴自动解锁。',
});

// ---------------------------------------------------------------------------------------------
// The page

/** The settings window's page: builds the controls once and keeps them in step with the record. */
export class SettingsPage {
  /**
   * @param {Document} doc
   * @param {Env} [env]
   */
  constructor(doc, env = {}) {
    this.doc = doc;
    this.env = resolveEnv(env);
    this.storage = this.env.storage;
    /** The window's copy of the record, refreshed before every change and on every announcement. */
    this.record = readSettingsRecord(this.storage);
    this.tab = 'general';
    /** @type {UpdateInfo | null} */
    this.updateInfo = null;
    this.installing = false;
    /** @type {string | null} */
    this.version = null;
    /** @type {any} */
    this.statusTimer = null;
    /** Controls bound to a record field, re-shown when another window changes the record. */
    /** @type {Array<() => void>} */
    this.syncers = [];
    /** @type {Array<PhotoCropEditor | PhotoAlbumEditor>} */
    this.editors = [];
    // Elements, set while the page is built in start().
    const none = /** @type {any} */ (null);
    /** @type {HTMLElement} */ this.tabBar = none;
    /** @type {HTMLElement} */ this.pagesEl = none;
    /** @type {HTMLElement} */ this.statusEl = none;
    /** @type {Record<string, HTMLElement>} */ this.pages = {};
    /** @type {HTMLElement} */ this.swatches = none;
    /** @type {HTMLInputElement} */ this.autostart = none;
    /** @type {HTMLSelectElement} */ this.sizeList = none;
    /** @type {HTMLOptionElement | null} */ this.customOption = null;
    /** @type {HTMLInputElement} */ this.customW = none;
    /** @type {HTMLInputElement} */ this.customH = none;
    /** @type {HTMLFieldSetElement | null} */ this.secondSection = null;
    /** @type {HTMLElement} */ this.secondHint = none;
    /** @type {HTMLElement | null} */ this.growthLine = null;
    /** @type {HTMLElement} */ this.versionEl = none;
    /** @type {HTMLButtonElement} */ this.installButton = none;
    /** @type {HTMLElement} */ this.updateText = none;
  }

  /** Builds the page and subscribes to the host's events. */
  start() {
    const doc = this.doc;
    this.tabBar = /** @type {HTMLElement} */ (doc.getElementById('tabs'));
    this.pagesEl = /** @type {HTMLElement} */ (doc.getElementById('pages'));
    this.statusEl = /** @type {HTMLElement} */ (doc.getElementById('status'));
    this.statusEl.textContent = StatusSaved;

    for (const t of SettingsTabs) {
      const button = this.el('button', 'tab', t.label);
      button.type = 'button';
      button.dataset.tab = t.id;
      button.addEventListener('click', () => this.selectTab(t.id, true));
      this.tabBar.append(button);
      const page = this.el('section', 'tab-page');
      page.dataset.page = t.id;
      this.pagesEl.append(page);
      this.pages[t.id] = page;
    }
    this.buildGeneral(this.pages.general);
    this.buildCats(this.pages.cats);
    this.buildPhotos(this.pages.photos);
    this.buildCompanion(this.pages.companion);
    this.buildAbout(this.pages.about);
    this.refreshSecondSection();

    const reset = /** @type {HTMLButtonElement} */ (doc.getElementById('reset'));
    reset.addEventListener('click', () => this.resetDefaults());

    listen('settings-changed', () => {
      this.record = readSettingsRecord(this.storage);
      this.refreshSecondSection();
      this.refreshGrowth();
    });
    listen('open-settings-tab', (id) => this.selectTab(normalizeTabId(id || 'general'), true));
    onUpdateInfo((info) => {
      // The echo of this window's own check brings nothing new; it must not replace a later
      // text such as the install button's answer.
      const known = JSON.stringify(info) === JSON.stringify(this.updateInfo);
      this.updateInfo = info;
      if (this.tab === 'about' && !known) this.showUpdateResult();
    });
    onInstallProgress((p) => {
      if (typeof p.message === 'string') this.setUpdateText(p.message);
      if (installEnded(p)) {
        this.installing = false;
        this.installButton.disabled = false;
      }
    });
    // The stage saves its own changes without announcing them; show them when they land.
    doc.defaultView?.addEventListener('storage', (e) => {
      if (e.key !== SettingsStorageKey) return;
      this.record = readSettingsRecord(this.storage);
      this.syncControls();
    });
    doc.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') closeWindow();
    });

    const search = doc.defaultView?.location.search ?? '';
    this.selectTab(startTab(search, readStored(this.storage, TabStorageKey)), false);
    this.refreshGrowth();
    this.readAutostart();
  }

  // -------------------------------------------------------------------------------------------
  // Saving

  /**
   * The save step of every control: apply the edit to the stored record, write it whole,
   * announce it with the control's payload and show "已同步" briefly.
   * @param {(record: SettingsRecord) => void} edit
   * @param {Record<string, any>} [payload]
   */
  commit(edit, payload = {}) {
    const { record, saved } = commitEdit(this.storage, edit);
    if (!saved) {
      // Refused (the storage is full, most likely of photos): say so, and show what is stored.
      this.record = readSettingsRecord(this.storage);
      this.syncControls();
      this.setStatus(StatusFailed, true);
      return;
    }
    this.record = record;
    emit('settings-changed', payload);
    this.flashStatus();
  }

  /**
   * @param {string} text
   * @param {boolean} [failed]
   */
  setStatus(text, failed = false) {
    if (this.statusTimer !== null) clearTimeout(this.statusTimer);
    this.statusTimer = null;
    this.statusEl.textContent = text;
    this.statusEl.classList.toggle('failed', failed);
  }

  flashStatus() {
    this.setStatus(StatusSynced);
    this.statusTimer = this.env.setTimeout(() => {
      this.statusTimer = null;
      this.statusEl.textContent = StatusSaved;
    }, SyncedMs);
  }

  /** "恢复默认": the defaults, announced so the stage does not write its old settings back. */
  resetDefaults() {
    const record = defaultSettings();
    writeStored(this.storage, SettingsStorageKey, JSON.stringify(record));
    // The stage also takes the standard window size back.
    emit('settings-changed', { windowSize: { w: record.winW, h: record.winH } }).finally(() =>
      this.doc.defaultView?.location.reload(),
    );
  }

  syncControls() {
    for (const sync of this.syncers) sync();
    this.refreshSecondSection();
    for (const editor of this.editors) {
      if (editor instanceof PhotoAlbumEditor) editor.refresh();
      else editor.refreshState();
    }
  }

  // -------------------------------------------------------------------------------------------
  // Tabs

  /**
   * @param {string} id
   * @param {boolean} remember
   */
  selectTab(id, remember) {
    const tab = normalizeTabId(id);
    this.tab = tab;
    for (const b of this.tabBar.querySelectorAll('[data-tab]')) {
      b.classList.toggle('on', /** @type {HTMLElement} */ (b).dataset.tab === tab);
    }
    for (const [pid, page] of Object.entries(this.pages)) page.hidden = pid !== tab;
    if (tab === 'companion') this.refreshGrowth();
    if (tab === 'about') this.refreshAbout();
    if (remember) writeStored(this.storage, TabStorageKey, tab);
  }

  // -------------------------------------------------------------------------------------------
  // Building blocks

  /**
   * @param {string} tag
   * @param {string} [cls]
   * @param {string} [text]
   * @returns {any}
   */
  el(tag, cls, text) {
    const e = this.doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  /**
   * A white card with a heading.
   * @param {HTMLElement} parent
   * @param {string} title
   * @param {string} [tag]
   * @returns {HTMLElement}
   */
  card(parent, title, tag = 'div') {
    const card = this.el(tag, 'card');
    card.append(this.el('h2', 'card-title', title));
    parent.append(card);
    return card;
  }

  /**
   * @param {HTMLElement} parent
   * @param {string} text
   */
  hint(parent, text) {
    const p = this.el('p', 'hint', text);
    parent.append(p);
    return p;
  }

  /**
   * A row: label left, control right.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {HTMLElement} control
   */
  row(parent, label, control) {
    const row = this.el('div', 'row');
    const l = this.el('label', 'row-label', label);
    if (control.id) l.htmlFor = control.id;
    row.append(l, control);
    parent.append(row);
    return row;
  }

  /**
   * A list bound to a record field. The option whose value, as text, equals the record's value
   * is marked; when none is equal none is.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {string} field
   * @param {Choice[]} choices
   * @param {{
   *   payload?: (value: any) => Record<string, any>,
   *   edit?: (record: SettingsRecord, value: any) => void,
   *   after?: (value: any) => void,
   * }} [opts]
   */
  list(parent, label, field, choices, opts = {}) {
    const select = this.select(choices);
    select.id = `f-${field.replace('.', '-')}`;
    select.dataset.field = field;
    const show = () => this.showValue(select, getField(this.record, field));
    show();
    this.syncers.push(show);
    select.addEventListener('change', () => {
      const choice = choices[select.selectedIndex];
      if (!choice) return;
      const value = choice.value;
      this.commit((r) => (opts.edit ? opts.edit(r, value) : setField(r, field, value)), opts.payload?.(value));
      opts.after?.(value);
    });
    this.row(parent, label, select);
    return select;
  }

  /**
   * @param {Choice[]} choices
   * @returns {HTMLSelectElement}
   */
  select(choices) {
    const select = this.el('select', 'control');
    for (const c of choices) {
      const o = this.el('option', undefined, c.label);
      o.value = String(c.value);
      select.append(o);
    }
    return select;
  }

  /**
   * @param {HTMLSelectElement} select
   * @param {unknown} value
   */
  showValue(select, value) {
    select.selectedIndex = [...select.options].findIndex((o) => o.value === String(value));
  }

  /**
   * A tick box bound to a record field.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {string} field
   * @param {{before?: (on: boolean) => void}} [opts]
   */
  tick(parent, label, field, opts = {}) {
    const box = this.checkbox(`f-${field.replace('.', '-')}`);
    box.dataset.field = field;
    const show = () => {
      box.checked = getField(this.record, field) === true;
    };
    show();
    this.syncers.push(show);
    box.addEventListener('change', () => {
      opts.before?.(box.checked);
      this.commit((r) => setField(r, field, box.checked));
    });
    this.row(parent, label, box);
    return box;
  }

  /** @param {string} id @returns {HTMLInputElement} */
  checkbox(id) {
    const box = this.el('input', 'tickbox');
    box.type = 'checkbox';
    box.id = id;
    return box;
  }

  /**
   * @param {string} label
   * @param {() => void} onClick
   * @param {string} [cls]
   * @returns {HTMLButtonElement}
   */
  button(label, onClick, cls = 'btn') {
    const b = this.el('button', cls, label);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
  }

  // -------------------------------------------------------------------------------------------
  // 常规

  /** @param {HTMLElement} page */
  buildGeneral(page) {
    const look = this.card(page, '外观');
    this.list(look, '毛色', 'sauce', coatChoices);
    this.list(look, '眼睛颜色', 'eyeColor', eyeChoices);
    this.list(look, '体型', 'scale', scaleChoices);
    this.list(look, '手套颜色', 'gloveColor', gloveChoices);
    this.tick(look, '项圈', 'collar');
    this.tick(look, '腮红', 'blush');
    this.tick(look, '胡须', 'whiskers');
    this.tick(look, '咖啡杯', 'showCup');
    this.tick(look, '启用第二只猫', 'secondCat', {
      before: (on) => this.refreshSecondSection(on),
    });

    const keys = this.card(page, '键盘风格');
    this.list(keys, '风格', 'keyboardStyle', keyboardChoices, {
      edit: (r, i) => {
        r.keyboardStyle = i;
        r.keyboardColor = KeyboardStyleTable[i].base;
      },
      after: () => this.refreshSwatches(),
    });
    this.swatches = this.el('div', 'swatches');
    keys.append(this.swatches);
    this.syncers.push(() => this.refreshSwatches());
    this.refreshSwatches();

    const rhythm = this.card(page, '节律');
    this.list(rhythm, '无操作多久趴下休息', 'idleRestMs', restChoices);
    this.list(rhythm, '连续输入多久喝咖啡', 'coffeeAfterMs', coffeeChoices);
    this.list(rhythm, '性格', 'personality', personalityChoices);

    const win = this.card(page, '窗口');
    this.buildWindowSize(win);
    this.list(win, '透明度', 'opacity', opacityChoices, { payload: (v) => ({ opacity: v }) });

    const through = this.checkbox('f-clickThrough');
    through.dataset.control = 'clickThrough';
    through.addEventListener('change', () => this.commit(() => {}, { clickThrough: through.checked }));
    this.row(win, '鼠标穿透', through);

    this.autostart = this.checkbox('f-autostart');
    this.autostart.dataset.control = 'autostart';
    this.autostart.addEventListener('change', () => {
      invoke('set_autostart', { enabled: this.autostart.checked }).catch(() => {});
    });
    this.row(win, '开机自启', this.autostart);

    const corners = this.el('div', 'control buttons');
    for (const [label, where] of [
      ['左上', 'topleft'],
      ['右上', 'topright'],
      ['左下', 'bottomleft'],
      ['右下', 'bottomright'],
      ['中央', 'center'],
    ]) {
      const b = this.button(label, () => this.commit(() => {}, { moveTo: where }));
      b.dataset.moveTo = where;
      corners.append(b);
    }
    this.row(win, '位置', corners);
    this.hint(win, Hints.window);
  }

  /** @param {HTMLElement} card */
  buildWindowSize(card) {
    const size = this.select(sizeChoices);
    size.id = 'f-size';
    size.dataset.field = 'winW,winH';
    const showSize = () => this.showValue(size, sizeValue(this.record.winW, this.record.winH));
    showSize();
    this.syncers.push(showSize);
    size.addEventListener('change', () => {
      const preset = WindowSizePresets[size.selectedIndex];
      if (!preset) return; // the custom option is only ever selected by "应用"
      this.customW.value = String(preset.w);
      this.customH.value = String(preset.h);
      this.commit(
        (r) => {
          r.winW = preset.w;
          r.winH = preset.h;
        },
        { windowSize: { w: preset.w, h: preset.h } },
      );
    });
    this.sizeList = size;
    this.row(card, '大小', size);

    const L = CustomSizeLimits;
    const field = (/** @type {string} */ id, min, max, value) => {
      const f = this.el('input', 'number');
      f.type = 'number';
      f.id = id;
      f.min = String(min);
      f.max = String(max);
      f.step = String(L.step);
      f.value = String(value);
      return f;
    };
    this.customW = field('f-customW', L.minW, L.maxW, this.record.winW);
    this.customH = field('f-customH', L.minH, L.maxH, this.record.winH);
    const custom = this.el('div', 'control custom-size');
    custom.append(this.customW, this.el('span', 'times', '×'), this.customH, this.button('应用', () => this.applyCustomSize()));
    this.row(card, '自定义大小', custom);
  }

  applyCustomSize() {
    const { w, h } = clampCustomSize(this.customW.value, this.customH.value);
    this.customW.value = String(w);
    this.customH.value = String(h);
    if (!this.customOption) {
      this.customOption = /** @type {HTMLOptionElement} */ (this.el('option'));
      this.sizeList.append(this.customOption);
    }
    const option = this.customOption;
    option.textContent = customSizeLabel(w, h);
    option.value = `custom:${sizeValue(w, h)}`;
    option.selected = true;
    this.commit(
      (r) => {
        r.winW = w;
        r.winH = h;
      },
      { windowSize: { w, h } },
    );
  }

  refreshSwatches() {
    const i = Number(this.record.keyboardStyle);
    const style = KeyboardStyleTable[Number.isInteger(i) && i >= 0 && i < KeyboardStyleTable.length ? i : 0];
    this.swatches.replaceChildren();
    for (const [label, color] of [
      ['底板', style.base],
      ['键帽', style.key],
      ['字符', style.keyText],
      ['高亮', style.hi],
    ]) {
      const s = this.el('span', 'swatch');
      const box = this.el('span', 'swatch-box');
      // Key colours are translucent: shown over the plate, as on the stage.
      box.style.background = color === style.base ? color : `linear-gradient(${color}, ${color}), ${style.base}`;
      s.append(this.el('span', 'swatch-label', label), box);
      this.swatches.append(s);
    }
  }

  async readAutostart() {
    try {
      this.autostart.checked = (await invoke('get_autostart')) === true;
    } catch {
      // Unknown: shown unticked.
    }
  }

  // -------------------------------------------------------------------------------------------
  // 双猫

  /** @param {HTMLElement} page */
  buildCats(page) {
    const second = /** @type {HTMLFieldSetElement} */ (this.card(page, '第二只猫 · 单独外观', 'fieldset'));
    second.classList.add('second-look');
    this.secondSection = second;
    this.secondHint = this.hint(second, '');
    this.list(second, '毛色', 'secondLook.sauce', coatChoices);
    this.list(second, '眼睛颜色', 'secondLook.eyeColor', eyeChoices);
    this.list(second, '体型', 'secondLook.scale', scaleChoices);
    this.list(second, '手套颜色', 'secondLook.gloveColor', gloveChoices);
    this.list(second, '性格', 'secondLook.personality', personalityChoices);
    this.tick(second, '项圈', 'secondLook.collar');
    this.tick(second, '腮红', 'secondLook.blush');
    this.tick(second, '胡须', 'secondLook.whiskers');

    const together = this.card(page, '双猫互动');
    this.list(together, '朝向', 'interaction', interactionChoices);
    this.tick(together, '休息时依偎到一起', 'restTogether');
    this.tick(together, '喝咖啡时互相倒咖啡', 'coffeeShare');
    this.hint(together, Hints.interaction);

    const duties = this.card(page, '按键与鼠标分工');
    this.tick(duties, '单猫按按键位置自动用左 / 右爪', 'pawAuto');
    this.tick(duties, '双猫左右分工（左猫左半 / 右猫右半）', 'twoCatSplit');
    this.hint(duties, Hints.duties);
  }

  /** @param {boolean} [on] the second cat's state; the record's when not given */
  refreshSecondSection(on = this.record.secondCat === true) {
    if (!this.secondSection) return;
    this.secondSection.disabled = !on;
    this.secondSection.classList.toggle('off', !on);
    this.secondHint.textContent = on ? Hints.secondOn : Hints.secondOff;
  }

  // -------------------------------------------------------------------------------------------
  // 照片 and 养成与说话

  /**
   * The binding of an editor to one field.
   * @param {string} title
   * @param {string} field
   */
  binding(title, field) {
    return {
      title,
      read: () => getField(this.record, field),
      store: (/** @type {any} */ value) => this.commit((r) => setField(r, field, value)),
    };
  }

  /** @param {HTMLElement} page */
  buildPhotos(page) {
    const card = this.card(page, '自定义猫咪照片');
    this.hint(card, Hints.photos);
    for (const [title, field] of [
      ['第一只猫', 'photo'],
      ['第二只猫', 'secondLook.photo'],
    ]) {
      const editor = new PhotoCropEditor(this.doc, this.binding(title, field));
      editor.element.dataset.field = field;
      card.append(editor.element);
      this.editors.push(editor);
    }
  }

  /** @param {HTMLElement} page */
  buildCompanion(page) {
    const style = this.card(page, '照片高级编辑');
    this.hint(style, Hints.photoStyle);
    for (const [title, field] of [
      ['第一只猫', 'photoStyle'],
      ['第二只猫', 'secondLook.photoStyle'],
    ]) {
      const editor = new PhotoAlbumEditor(this.doc, this.binding(title, field));
      editor.element.dataset.field = field;
      style.append(editor.element);
      this.editors.push(editor);
    }

    const talk = this.card(page, '猫咪养成与说话');
    this.hint(talk, Hints.growth);
    this.nameField(talk, '第一只猫名字', 'catName', '例如：团子');
    this.nameField(talk, '第二只猫名字', 'catName2', '例如：汤圆');
    this.tick(talk, '开启猫咪说话（气泡台词）', 'speechOn');
    this.tick(talk, '同时语音朗读（TTS）', 'speechTts');
    this.list(talk, '第一只猫音色', 'speechVoice', voiceChoices);
    this.list(talk, '第二只猫音色', 'speechVoice2', [{ label: '跟随第一只', value: '' }, ...voiceChoices]);
    this.list(talk, '语速', 'speechRate', rateChoices);
    this.list(talk, '随机闲聊间隔', 'speechEveryMs', chatChoices);
    this.hint(talk, voicePackLine(voicePackInfo()));
    const buttons = this.el('div', 'buttons');
    buttons.append(
      this.button('试听第一只', () => emit('mewlin-speech-test', { who: 0 })),
      this.button('试听第二只', () => emit('mewlin-speech-test', { who: 1 })),
      this.button('查看养成数据', () => invoke('show_dashboard').catch(() => {})),
    );
    talk.append(buttons);
    const line = this.el('p', 'growth-line');
    this.growthLine = line;
    talk.append(line);
  }

  /**
   * A name of at most ten characters, saved trimmed when the field is committed.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {'catName' | 'catName2'} field
   * @param {string} placeholder
   */
  nameField(parent, label, field, placeholder) {
    const input = this.el('input', 'text');
    input.type = 'text';
    input.id = `f-${field}`;
    input.dataset.field = field;
    input.maxLength = 10;
    input.placeholder = placeholder;
    const show = () => {
      if (this.doc.activeElement !== input) input.value = String(this.record[field] ?? '');
    };
    show();
    this.syncers.push(show);
    input.addEventListener('change', () => {
      const name = [...input.value.trim()].slice(0, 10).join('').trim();
      input.value = name;
      this.commit((r) => (r[field] = name));
    });
    this.row(parent, label, input);
  }

  refreshGrowth() {
    if (!this.growthLine) return;
    this.growthLine.textContent = growthSummaryLine(readGrowthSnapshot({ storage: this.storage }));
  }

  // -------------------------------------------------------------------------------------------
  // 关于与更新

  /** @param {HTMLElement} page */
  buildAbout(page) {
    const card = this.card(page, '关于与更新');
    this.versionEl = this.el('span', 'value', '读取中…');
    this.row(card, '当前版本', this.versionEl);
    this.row(card, '官方站点', this.el('span', 'value site', OfficialSiteBase));

    const buttons = this.el('div', 'buttons');
    this.installButton = this.button('立即下载并安装', () => this.install(), 'btn primary');
    buttons.append(
      this.button('检查更新', () => this.checkUpdate()),
      this.installButton,
      this.button('打开官网', () => openWebPage(OfficialSiteBase).catch(() => {})),
      this.button('官网下载页', () => openWebPage(this.updateInfo?.download_url || OfficialSiteBase).catch(() => {})),
    );
    card.append(buttons);
    this.updateText = this.el('p', 'update-result');
    card.append(this.updateText);
    this.showUpdateResult();

    const donate = this.el('p', 'hint');
    donate.append(
      '支付宝 / 微信收款码放在项目 ',
      this.el('code', undefined, 'assets/donate/'),
      ' 下，打包时自动替换到关于窗口与官网，无需改代码。',
    );
    card.append(donate);
  }

  refreshAbout() {
    this.showUpdateResult();
    getAppVersion().then((v) => {
      this.version = v;
      this.versionEl.textContent = `v${v}`;
    });
  }

  /** @param {string} text */
  setUpdateText(text) {
    this.updateText.textContent = text;
  }

  showUpdateResult() {
    this.setUpdateText(updateResultText(this.updateInfo, OfficialSiteBase));
  }

  async checkUpdate() {
    this.setUpdateText('正在检查更新…');
    this.updateInfo = await checkForUpdate('stable');
    this.showUpdateResult();
  }

  async install() {
    if (this.installing) return;
    // Taken at once, so a second click during the check does nothing.
    this.installing = true;
    let info = this.updateInfo;
    if (!info) {
      this.setUpdateText('正在检查更新…');
      info = await checkForUpdate('stable');
      this.updateInfo = info;
      this.showUpdateResult();
    }
    if (!info.ok || !info.has_update) {
      this.installing = false;
      this.setUpdateText('当前已是最新版本，无需安装。');
      return;
    }
    this.installButton.disabled = true;
    this.setUpdateText('正在准备下载新版本…');
    await installUpdate(info);
  }
}
