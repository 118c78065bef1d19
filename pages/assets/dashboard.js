// @ts-check
// The data and growth window: typing statistics with the seven-day chart and the badges, the
// growth level, bond and decorations, and the library of speech lines. It only reads the
// stored records, afresh at every refresh, and can export the record as a picture.
import { invoke, emit, listen, closeWindow } from './bridge.js';
import { resolveEnv } from './env.js';
import { AchievementTable, readTelemetrySummary, isDayKey } from './telemetry.js';
import { readGrowthSnapshot, levelTitle } from './growth.js';
import { OccasionLines, DuetLines } from './speech.js';
import { readSettingsRecord } from './settingsRecord.js';

/** @typedef {'stats' | 'growth' | 'speech'} DashboardTabId */

/** @type {ReadonlyArray<Readonly<{id: DashboardTabId, label: string}>>} */
export const DashboardTabs = Object.freeze([
  Object.freeze({ id: /** @type {DashboardTabId} */ ('stats'), label: '打字统计' }),
  Object.freeze({ id: /** @type {DashboardTabId} */ ('growth'), label: '猫咪养成' }),
  Object.freeze({ id: /** @type {DashboardTabId} */ ('speech'), label: '猫咪说话' }),
]);

/**
 * Decorations the growth unlocks, in level order; `flag` names the field of `levelDecor`.
 * @type {ReadonlyArray<Readonly<{level: number, icon: string, name: string, desc: string, flag: 'scarf' | 'crown' | 'medal'}>>}
 */
export const DecorationTable = Object.freeze([
  Object.freeze({ level: 3, icon: '围', name: '暖红围巾', desc: '挂在脖子上的小围巾', flag: /** @type {const} */ ('scarf') }),
  Object.freeze({ level: 5, icon: '冠', name: '金色皇冠', desc: '头顶三尖金冠', flag: /** @type {const} */ ('crown') }),
  Object.freeze({ level: 8, icon: '章', name: '星星勋章', desc: '左胸一枚小星章', flag: /** @type {const} */ ('medal') }),
]);

/** The highest level with a title of its own. */
const TopTitleLevel = 9;
export const RefreshMs = 3000;
/** The chart's tallest bar, in CSS pixels. */
const ChartBarMax = 96;
/** How long an exported picture's object URL stays valid: the host saves it meanwhile. */
const ExportUrlLifeMs = 60000;
export const ExportW = 800;
export const ExportH = 450;
/** Saved pictures are named after this, then the day. */
export const ExportPrefix = 'Mewlin-陪伴记录-';

/**
 * Integers with "," between groups of three digits (12,345); other numbers as they are.
 * @param {number} n
 * @returns {string}
 */
export function formatNumber(n) {
  if (!Number.isInteger(n)) return String(n);
  const sign = n < 0 ? '-' : '';
  return sign + String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/**
 * A millisecond count as hours and minutes; `first` is the leading number of the text.
 * @param {number} ms
 * @returns {{text: string, first: number}}
 */
export function formatDuration(ms) {
  const total = Number.isFinite(ms) && ms > 0 ? ms : 0;
  const h = Math.floor(total / 3600000);
  const m = Math.floor((total % 3600000) / 60000);
  return h > 0 ? { text: `${h} 小时 ${m} 分`, first: h } : { text: `${m} 分钟`, first: m };
}

/**
 * Days of companionship since a YYYY-MM-DD day, that day counting as the first; 1 for a text
 * that names no date. Counted on calendar dates so a daylight-saving change cannot shift it.
 * @param {unknown} dayText
 * @param {Date} now
 * @returns {number}
 */
export function companionDays(dayText, now) {
  if (!isDayKey(dayText)) return 1;
  const [y, m, d] = dayText.split('-').map(Number);
  const start = Date.UTC(y, m - 1, d);
  const today = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.max(1, Math.floor((today - start) / 86400000) + 1);
}

/**
 * Height in pixels of one day's bar, given the largest day's count.
 * @param {number} keys
 * @param {number} maxKeys
 */
export function barHeight(keys, maxKeys) {
  return Math.max(2, Math.round((keys / Math.max(1, maxKeys)) * ChartBarMax));
}

/** @param {string} today YYYY-MM-DD */
export const exportFileName = (today) => `${ExportPrefix}${today}.png`;

/**
 * Names from the stored settings: empty texts and one cat when anything is missing or unreadable.
 * @param {import('./env.js').KeyValueStorage} storage
 * @returns {{catName: string, catName2: string, secondCat: boolean}}
 */
export function readCatNames(storage) {
  const { catName, catName2, secondCat } = readSettingsRecord(storage);
  return { catName, catName2, secondCat };
}

/**
 * Draws the shareable record picture: 800 × 450, texts left-aligned on their baselines.
 * @param {CanvasRenderingContext2D} ctx
 * @param {import('./telemetry.js').TelemetrySummary} t
 */
export function drawRecordPicture(ctx, t) {
  const family = '"Microsoft YaHei", "PingFang SC", sans-serif';
  /** @param {string} text @param {string} color @param {string} font @param {number} x @param {number} y */
  const text = (text, color, font, x, y) => {
    ctx.fillStyle = color;
    ctx.font = `${font} ${family}`;
    ctx.fillText(text, x, y);
  };
  ctx.save();
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = '#f7f5f1';
  ctx.fillRect(0, 0, ExportW, ExportH);
  ctx.fillStyle = '#b06a7d';
  ctx.fillRect(0, 0, ExportW, 8);
  text('我的喵趣陪伴记录', '#2f3038', '500 30px', 48, 68);
  text(`Mewlin · ${t.today}`, '#92949e', '15px', 48, 96);
  const tiles = [
    ['累计按键', formatNumber(t.totalKeys)],
    ['陪伴天数', `${t.totalDays} 天`],
    ['连续天数', `${t.streak} 天`],
    ['峰值手速', `${t.peakKpm} 键/分`],
  ];
  tiles.forEach(([label, value], i) => {
    const x = 48 + (i % 2) * 370;
    const y = 150 + Math.floor(i / 2) * 110;
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(x, y, 340, 88);
    text(label, '#92949e', '14px', x + 20, y + 28);
    text(value, '#2f3038', '500 30px', x + 20, y + 66);
  });
  text(`已解锁成就 ${t.unlocked.length} / ${AchievementTable.length}`, '#555762', '16px', 48, 392);
  text('数据仅保存在本机 · 喵趣 Mewlin', '#a5a7ae', '13px', 48, 420);
  ctx.restore();
}

/**
 * Whether typing goes into this element, so that digit keys belong to it.
 * @param {Element | null} el
 */
export function isTextField(el) {
  if (!el) return false;
  const h = /** @type {HTMLElement} */ (el);
  if (h.isContentEditable) return true;
  const tag = el.tagName;
  if (tag === 'TEXTAREA') return true;
  if (tag !== 'INPUT') return false;
  const type = (/** @type {HTMLInputElement} */ (el).type || 'text').toLowerCase();
  return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(type);
}

/**
 * @typedef {{[key: string]: any}} Attrs
 * @typedef {Node | string | number | null | undefined | false} Child
 */

/** Builds DOM elements with a small, explicit vocabulary of attributes. */
class Builder {
  /** @param {Document} doc */
  constructor(doc) {
    this.doc = doc;
  }

  /**
   * @param {string} tag
   * @param {Attrs | null} [attrs] class, style (object), dataset (object), on<Event>, or attributes
   * @param {...(Child | Child[])} children
   * @returns {HTMLElement}
   */
  el(tag, attrs, ...children) {
    const e = this.doc.createElement(tag);
    for (const [k, v] of Object.entries(attrs ?? {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') e.className = v;
      else if (k === 'style') Object.assign(e.style, v);
      else if (k === 'dataset') Object.assign(e.dataset, v);
      else if (k.startsWith('on')) e.addEventListener(k.slice(2).toLowerCase(), v);
      else e.setAttribute(k, v === true ? '' : String(v));
    }
    for (const c of children.flat()) {
      if (c === null || c === undefined || c === false) continue;
      e.append(typeof c === 'object' ? c : String(c));
    }
    return e;
  }
}

/** The page's controller. */
export class DashboardPage {
  /**
   * @param {Document} doc
   * @param {import('./env.js').Env} [env]
   */
  constructor(doc, env) {
    this.doc = doc;
    this.win = /** @type {Window & typeof globalThis} */ (doc.defaultView);
    this.envIn = env ?? {};
    this.env = resolveEnv(env);
    this.b = new Builder(doc);
    /** @type {DashboardTabId} */
    this.tab = 'stats';
    /** @type {Record<DashboardTabId, HTMLElement>} */
    this.panes = /** @type {any} */ ({});
    /** @type {Record<string, HTMLButtonElement>} */
    this.tabButtons = {};
    this.timer = 0;
    /** @type {import('./telemetry.js').TelemetrySummary | null} the statistics on show */
    this.shownSummary = null;
    /** @type {HTMLElement | null} the export line of the statistics tab */
    this.statusLine = null;
    /** The name of the picture last handed to the host, to match its report. */
    this.exportName = '';
    this.exportStatus = '';
  }

  /** Builds the page into the document body and starts the refresh timer. */
  start() {
    const root = this.doc.getElementById('dashboard') ?? this.doc.body;
    root.replaceChildren(this.buildFrame());
    for (const t of DashboardTabs) this.rebuild(t.id);
    const asked = new URL(this.win.location.href).searchParams.get('tab');
    this.showTab(DashboardTabs.some((t) => t.id === asked) ? /** @type {DashboardTabId} */ (asked) : 'stats');
    this.doc.addEventListener('keydown', (e) => this.onKey(e));
    listen('mewlin-download', (p) => this.onDownload(p));
    this.doc.addEventListener('visibilitychange', () => this.tick());
    this.timer = this.win.setInterval(() => this.tick(), RefreshMs);
  }

  /**
   * Rebuilds the tab on show when it is one that changes. A hidden window skips the work and
   * catches up the moment it is shown again.
   */
  tick() {
    if (this.doc.visibilityState === 'hidden') return;
    if (this.tab === 'stats' || this.tab === 'growth') this.rebuild(this.tab);
  }

  /** @param {KeyboardEvent} e */
  onKey(e) {
    if (e.key === 'Escape') {
      e.preventDefault();
      closeWindow();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const index = ['1', '2', '3'].indexOf(e.key);
    if (index < 0 || isTextField(this.doc.activeElement)) return;
    e.preventDefault();
    this.showTab(DashboardTabs[index].id);
  }

  /**
   * Shows a tab; its content is the one built last (the next timer tick rebuilds it).
   * @param {DashboardTabId} id
   */
  showTab(id) {
    this.tab = id;
    for (const t of DashboardTabs) {
      const on = t.id === id;
      this.tabButtons[t.id].classList.toggle('on', on);
      this.tabButtons[t.id].setAttribute('aria-selected', String(on));
      this.panes[t.id].hidden = !on;
    }
  }

  /** @param {DashboardTabId} id */
  rebuild(id) {
    const pane = this.panes[id];
    if (id === 'stats') {
      this.shownSummary = readTelemetrySummary(this.envIn);
      pane.replaceChildren(...this.buildStats(this.shownSummary));
    }
    else if (id === 'growth') pane.replaceChildren(...this.buildGrowth(readGrowthSnapshot(this.envIn), readCatNames(this.env.storage)));
    else pane.replaceChildren(...this.buildSpeech());
  }

  buildFrame() {
    const { el } = this.b;
    const e = el.bind(this.b);
    const tabs = e('nav', { class: 'tabs', role: 'tablist' });
    for (const t of DashboardTabs) {
      const button = /** @type {HTMLButtonElement} */ (
        e('button', { type: 'button', class: 'tab', role: 'tab', dataset: { tab: t.id }, onclick: () => this.showTab(t.id) }, t.label)
      );
      this.tabButtons[t.id] = button;
      tabs.append(button);
    }
    const panes = DashboardTabs.map((t) => {
      const pane = e('section', { class: 'pane', role: 'tabpanel', dataset: { pane: t.id } });
      this.panes[t.id] = pane;
      return pane;
    });
    return e(
      'main',
      { class: 'page' },
      e('header', { class: 'head' }, e('h1', null, '喵趣 · 数据与养成'), e('p', { class: 'sub' }, '打字统计、成就徽章与猫咪成长记录')),
      tabs,
      ...panes,
      e('footer', { class: 'foot' }, '数据仅保存在本机 · 喵趣 Mewlin'),
    );
  }

  /**
   * A white section with its heading.
   * @param {string} title
   * @param {...(Child | Child[])} children
   */
  section(title, ...children) {
    const e = this.b.el.bind(this.b);
    return e('div', { class: 'section' }, e('h2', null, title), ...children);
  }

  /**
   * @param {string} label
   * @param {Child | Child[]} value
   * @param {string} small
   */
  card(label, value, small) {
    const e = this.b.el.bind(this.b);
    return e('div', { class: 'card' }, e('div', { class: 'card-label' }, label), e('div', { class: 'card-value' }, value), e('div', { class: 'card-small' }, small));
  }

  /** @param {string} text @param {() => void} onclick @param {boolean} [primary] @param {string} [act] */
  button(text, onclick, primary = false, act) {
    return this.b.el('button', { type: 'button', class: primary ? 'btn primary' : 'btn', dataset: act ? { act } : undefined, onclick }, text);
  }

  /** @param {string} text */
  hint(text) {
    return this.b.el('p', { class: 'hint' }, text);
  }

  /**
   * @param {import('./telemetry.js').TelemetrySummary} t
   * @returns {HTMLElement[]}
   */
  buildStats(t) {
    const e = this.b.el.bind(this.b);
    const active = formatDuration(t.totalActiveMs);
    const cards = e(
      'div',
      { class: 'cards' },
      this.card('今日按键', formatNumber(t.todayRec.keys), `今日活跃 ${formatDuration(t.todayRec.activeMs).text}`),
      this.card('累计按键', formatNumber(t.totalKeys), `共 ${t.totalDays} 天记录`),
      this.card('峰值手速', String(t.peakKpm), '键 / 分钟'),
      this.card('连续陪伴', String(t.streak), `天 · 始于 ${t.firstDay}`),
      this.card('累计活跃', String(active.first), active.text),
      this.card('摸头 / 咖啡', [String(t.totalPets), e('span', { class: 'card-minor' }, ` / ${t.totalCoffee}`)], '次 / 杯'),
    );

    let chart;
    if (t.recent.length === 0) {
      chart = e('p', { class: 'empty' }, '还没有数据，敲几下键盘再来吧。');
    } else {
      const max = Math.max(1, ...t.recent.map((d) => d.keys));
      chart = e(
        'div',
        { class: 'chart' },
        t.recent.map((d) =>
          e(
            'div',
            { class: 'day', dataset: { date: d.date } },
            e('span', { class: 'day-keys' }, String(d.keys)),
            e('div', { class: d.date === t.today ? 'bar today' : 'bar', style: { height: `${barHeight(d.keys, max)}px` } }),
            e('span', { class: 'day-date' }, `${d.date.slice(5, 7)}/${d.date.slice(8, 10)}`),
          ),
        ),
      );
    }

    const unlocked = new Set(t.unlocked);
    const badges = e(
      'div',
      { class: 'badges' },
      AchievementTable.map((a) =>
        e(
          'div',
          { class: unlocked.has(a.id) ? 'badge on' : 'badge', dataset: { id: a.id }, title: a.desc },
          e('div', { class: 'icon' }, a.icon),
          e('div', { class: 'badge-name' }, a.name),
          e('div', { class: 'badge-desc' }, a.desc),
        ),
      ),
    );

    const status = e('p', { class: 'export-status', role: 'status' }, this.exportStatus);
    this.statusLine = status;
    return [
      cards,
      this.section('近 7 日按键', chart),
      this.section(`成就徽章（${unlocked.size} / ${AchievementTable.length}）`, badges),
      this.section(
        '分享',
        e('p', { class: 'text' }, '把陪伴记录导出成图片，发给朋友或发到社交平台。'),
        e('div', { class: 'actions' }, this.button('导出成就图', () => this.exportPicture(), true, 'export')),
        this.hint('导出图包含累计按键、陪伴天数、峰值手速与已解锁徽章数量。'),
        status,
      ),
    ];
  }

  /**
   * A thin bar filled to a percentage.
   * @param {number} percent 0..100
   * @param {string} kind
   */
  meter(percent, kind) {
    const e = this.b.el.bind(this.b);
    return e('div', { class: `meter ${kind}` }, e('div', { class: 'meter-fill', style: { width: `${percent}%` } }));
  }

  /**
   * @param {import('./growth.js').GrowthSnapshot} g
   * @param {{catName: string, catName2: string, secondCat: boolean}} names
   * @returns {HTMLElement[]}
   */
  buildGrowth(g, names) {
    const e = this.b.el.bind(this.b);
    const strong = (/** @type {string} */ s) => e('b', { class: 'em' }, s);
    const days = companionDays(g.firstDay, this.env.date());

    let nameText = '';
    if (names.catName !== '' || names.catName2 !== '') {
      nameText = names.catName !== '' ? names.catName : '第一只';
      if (names.secondCat && names.catName2 !== '') nameText += ` ／ ${names.catName2}`;
    }
    const head = e(
      'div',
      { class: 'level-head' },
      e('div', { class: 'level-badge' }, e('span', { class: 'lv' }, 'Lv'), e('span', { class: 'lv-num' }, String(g.level))),
      e(
        'div',
        { class: 'level-text' },
        e('div', { class: 'level-title' }, g.title, nameText && e('span', { class: 'names' }, nameText)),
        e('div', { class: 'level-since' }, `始于 ${g.firstDay} · 已陪伴 ${days} 天`),
      ),
    );

    const progress = Math.round(g.progress * 100);
    const levelLine = e(
      'p',
      { class: 'text level-line' },
      '称号 ',
      strong(g.title),
      '，累计经验 ',
      strong(formatNumber(g.exp)),
      ...(g.level < TopTitleLevel
        ? ['，距「', strong(levelTitle(g.level + 1)), '」还差 ', strong(formatNumber(g.expToNext)), ' 经验']
        : ['，已达最高称号']),
      '。',
    );
    const bond = Math.round(g.bond);
    const decorations = e(
      'div',
      { class: 'decors' },
      DecorationTable.map((d) => {
        const on = g.decor[d.flag] === true;
        return e(
          'div',
          { class: on ? 'decor on' : 'decor', dataset: { flag: d.flag } },
          e('div', { class: 'icon' }, d.icon),
          e('div', { class: 'decor-name' }, d.name),
          e('div', { class: 'decor-state' }, on ? '已解锁' : `Lv${d.level} 解锁`),
          e('div', { class: 'decor-desc' }, d.desc),
        );
      }),
    );
    return [
      head,
      this.section(
        '等级成长',
        levelLine,
        this.meter(progress, 'exp'),
        this.hint(`本级进度 ${progress}% · 每 10 次按键 +1、摸头 +3、喝咖啡 +5、每天首次陪伴 +20。`),
      ),
      this.section(
        '亲密度',
        e('p', { class: 'text bond-line' }, '与猫咪的亲密值 ', e('b', null, `${bond} / 100`), '，摸头与每天陪伴都会慢慢提升。'),
        this.meter(Math.min(100, Math.max(0, bond)), 'bond'),
      ),
      this.section(
        '陪伴记录',
        e(
          'div',
          { class: 'cards' },
          this.card('累计摸头', formatNumber(g.totalPets), '次'),
          this.card('一起喝咖啡', formatNumber(g.totalCoffee), '杯'),
          this.card('陪伴天数', formatNumber(days), '天'),
        ),
      ),
      this.section('专属装饰（成长解锁）', decorations, this.hint('装饰会直接画在猫咪身上，等级越高解锁越多。')),
      this.section(
        '设置',
        e('p', { class: 'text' }, '给两只猫起名、查看当前等级，都在设置窗口的「猫咪养成与说话」分区。'),
        e('div', { class: 'actions' }, this.button('打开设置', () => this.openSettings(), true, 'settings')),
      ),
    ];
  }

  /** @returns {HTMLElement[]} */
  buildSpeech() {
    const e = this.b.el.bind(this.b);
    const quoted = (/** @type {string} */ s) => `\u201c${s}\u201d`;
    return [
      this.section(
        '怎么让它说话',
        e('p', { class: 'text' }, '猫咪会在见面、早安 / 深夜、连续打字、手速爆发、发呆、喝咖啡、被摸头、趴下休息、升级、第二只猫登场时冒出气泡台词；也会按设定间隔随机闲聊。'),
        e('p', { class: 'text' }, '开启第二只猫后，登台时会触发一唱一和的', e('b', null, '双猫对话'), '。可开启语音朗读（TTS），气泡左上角会显示你给它起的名字。'),
      ),
      this.section(
        '试一句',
        e('p', { class: 'text' }, '点一下会让桌面上的猫咪立刻冒一句台词，方便确认气泡与朗读效果。'),
        e(
          'div',
          { class: 'actions' },
          this.button('试说一句', () => void emit('mewlin-speech-test'), true, 'speak'),
          this.button('打开设置', () => this.openSettings(), false, 'settings'),
        ),
      ),
      this.section(
        `台词库（${OccasionLines.length} 类）`,
        OccasionLines.map((o) =>
          e(
            'div',
            { class: 'lines', dataset: { occasion: o.occasion } },
            e('div', { class: 'lines-label' }, o.label),
            e('div', { class: 'chips' }, o.lines.map((line) => e('span', { class: 'chip' }, quoted(line)))),
          ),
        ),
      ),
      this.section(
        '双猫对话示例',
        e(
          'div',
          { class: 'duets' },
          DuetLines.map(([a, b]) =>
            e(
              'div',
              { class: 'duet' },
              e('span', { class: 'tag a' }, '猫 A'),
              e('span', { class: 'duet-line' }, quoted(a)),
              e('span', { class: 'tag b' }, '猫 B'),
              e('span', { class: 'duet-line' }, quoted(b)),
            ),
          ),
        ),
        this.hint('开关、语音朗读与闲聊间隔在设置窗口的「猫咪养成与说话」分区调整。'),
      ),
    ];
  }

  openSettings() {
    invoke('show_settings').catch(() => {});
  }

  /** @param {string} text */
  setExportStatus(text) {
    this.exportStatus = text;
    if (this.statusLine) this.statusLine.textContent = text;
  }

  /**
   * Draws the record picture of the statistics on show and hands it to the web view's download
   * handling, which saves it in the user's download folder.
   */
  exportPicture() {
    const t = this.shownSummary ?? readTelemetrySummary(this.envIn);
    const canvas = this.doc.createElement('canvas');
    canvas.width = ExportW;
    canvas.height = ExportH;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    drawRecordPicture(ctx, t);
    const name = exportFileName(t.today);
    canvas.toBlob((blob) => {
      if (!blob) return;
      const url = this.win.URL.createObjectURL(blob);
      const a = this.doc.createElement('a');
      a.href = url;
      a.download = name;
      a.hidden = true;
      this.doc.body.append(a);
      a.click();
      a.remove();
      this.exportName = name;
      this.setExportStatus(`已导出「${name}」，保存在下载文件夹。`);
      this.win.setTimeout(() => this.win.URL.revokeObjectURL(url), ExportUrlLifeMs);
    }, 'image/png');
  }

  /**
   * The host's word on a saved download: the file it became, or why it failed. Only the
   * picture this page handed over last is reported here.
   * @param {any} p {suggested, file, ok, message}
   */
  onDownload(p) {
    if (!p || typeof p !== 'object' || this.exportName === '' || p.suggested !== this.exportName) return;
    if (p.ok === true) this.setExportStatus(`已导出「${typeof p.file === 'string' && p.file ? p.file : this.exportName}」，保存在下载文件夹。`);
    else this.setExportStatus(`导出失败：${typeof p.message === 'string' ? p.message : ''}`);
  }
}
