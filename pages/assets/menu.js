// @ts-check
// The stage's own menu: a dark panel in the window's top right corner that a right click on the
// stage opens. Every change goes into the cat model or the controller and is saved at once.
import { invoke, emit } from './bridge.js';
import { openWebPage, OfficialSiteBase } from './update.js';
import {
  CoatKeys,
  CoatTable,
  EyeColorCycle,
  GloveColorCycle,
  InteractionModes,
  KeyboardStyleTable,
  OpacitySteps,
  RestChoices,
  CoffeeChoices,
  WindowSizePresets,
} from './tables.js';

/**
 * What the menu needs from the stage controller.
 * @typedef {object} MenuStage
 * @property {import('./catModel.js').CatModel} model
 * @property {{w: number, h: number}} windowSize
 * @property {{x: number, y: number} | null} [rememberedPos]
 * @property {boolean} clickThrough
 * @property {boolean} quiet
 * @property {(on: boolean) => void} setQuiet
 * @property {import('./update.js').UpdateInfo | null} updateInfo
 * @property {() => void} saveSettings
 * @property {() => void} toggleClickThrough  sets click-through and closes the menu when it turns on
 * @property {() => void} applyHideOnFullscreen  tells the host the model's hideOnFullscreen
 * @property {(where: string) => Promise<any>} moveToCorner
 * @property {() => any} recordSnapshot
 * @property {() => Promise<any>} checkUpdateWithAlert
 * @property {() => void} nextWindowSize
 * @property {() => void} nextInteraction
 * @property {() => void} nextKeyboardStyle
 * @property {() => void} applyOpacity
 * @property {() => void} markDirty
 * @property {() => void} hitAreasChanged  the panel showed or hid: what takes clicks changed
 */

/**
 * One button of the menu. `close`: the action closes the menu.
 * @typedef {{act: string, label: string, close?: boolean, hidden?: boolean}} MenuItem
 * @typedef {{label: string, coats?: boolean, items: ReadonlyArray<MenuItem>}} MenuGroup
 */

/**
 * The groups in order; an empty label draws no label line.
 * @type {ReadonlyArray<MenuGroup>}
 */
export const MenuGroups = Object.freeze(
  /** @type {MenuGroup[]} */ ([
    {
      label: '',
      items: [
        { act: 'settings', label: '打开设置窗口…', close: true },
        { act: 'dashboard', label: '数据与养成…', close: true },
        { act: 'about', label: '关于 / 支持作者…', close: true },
        { act: 'snap', label: '拍一张动图（3 秒）', close: true },
        { act: 'stats', label: '今日小结', close: true },
        { act: 'pomodoro', label: '番茄钟 25 分钟', close: true },
        { act: 'update', label: '检查更新…', close: true },
        { act: 'download', label: '⬆ 下载新版本…', close: true, hidden: true },
        { act: 'site', label: '打开官网', close: true },
      ],
    },
    {
      label: '外观',
      coats: true,
      items: [
        { act: 'eye', label: '眼睛颜色' },
        { act: 'collar', label: '项圈' },
        { act: 'blush', label: '腮红' },
        { act: 'bigger', label: '放大' },
        { act: 'smaller', label: '缩小' },
      ],
    },
    {
      label: '桌面',
      items: [
        { act: 'pass', label: '鼠标穿透：关' },
        { act: 'second', label: '第二只猫：关' },
        { act: 'opacity', label: '透明度：100%' },
        { act: 'cup', label: '杯子：开' },
        { act: 'whiskers', label: '胡须：开' },
        { act: 'keystyle', label: '键盘风格：经典黑' },
        { act: 'glove', label: '手套颜色' },
        { act: 'autostart', label: '开机自启：关' },
        { act: 'quiet', label: '安静模式：关' },
      ],
    },
    {
      label: '窗口',
      items: [
        { act: 'winsize', label: '窗口大小：标准' },
        { act: 'winpos', label: '窗口位置：记忆' },
        { act: 'wintopleft', label: '移到：左上' },
        { act: 'wintopright', label: '移到：右上' },
        { act: 'winbottomleft', label: '移到：左下' },
        { act: 'winbottomright', label: '移到：右下' },
        { act: 'wincenter', label: '移到：中央' },
        { act: 'fullscreenhide', label: '全屏时自动隐藏：开' },
      ],
    },
    {
      label: '双猫互动',
      items: [
        { act: 'interact', label: '朝向：互相看着' },
        { act: 'resttogether', label: '依偎休息：开' },
        { act: 'coffeeshare', label: '互助咖啡：开' },
        { act: 'secondsettings', label: '第二只猫外观…', close: true },
      ],
    },
    {
      label: '节律 / 演示',
      items: [
        { act: 'restinterval', label: '趴下休息：3 分钟' },
        { act: 'coffeeinterval', label: '喝咖啡提醒：5 分钟' },
        { act: 'demoseq', label: '演示：完整动作（含间隙）', close: true },
        { act: 'demostop', label: '停止演示' },
        { act: 'demorest', label: '演示：趴下休息', close: true },
        { act: 'democoffee', label: '演示：喝咖啡', close: true },
      ],
    },
    {
      label: '行为分工（v1.6）',
      items: [
        { act: 'pawauto', label: '单猫左右爪自动分工：开' },
        { act: 'twosplit', label: '双猫左右分工：开' },
      ],
    },
    {
      label: '习性',
      items: [
        { act: 'calm', label: '性格：高冷' },
        { act: 'clingy', label: '性格：粘人' },
        { act: 'grumpy', label: '性格：暴躁' },
        { act: 'timid', label: '性格：胆小' },
        { act: 'demo', label: '演示：随机单个动作' },
      ],
    },
  ]).map((g) => Object.freeze({ ...g, items: Object.freeze(g.items.map((i) => Object.freeze(i))) })),
);

/** The heading of the first group, which has no label of its own. */
export const FirstGroupHeading = '常用';

/** Escape's virtual-key code, as the host reports keys. */
const EscapeCode = 27;

/** The button outside the groups, last. */
export const QuitItem = Object.freeze({ act: 'quit', label: '退出' });

/** Corner moves by action id. */
const CornerActs = Object.freeze({
  wintopleft: 'topleft',
  wintopright: 'topright',
  winbottomleft: 'bottomleft',
  winbottomright: 'bottomright',
  wincenter: 'center',
});

/** Plain on/off toggles of model fields by action id. */
const ToggleActs = Object.freeze({
  collar: 'collar',
  blush: 'blush',
  second: 'secondCat',
  cup: 'showCup',
  whiskers: 'whiskers',
  resttogether: 'restTogether',
  coffeeshare: 'coffeeShare',
  pawauto: 'pawAuto',
  twosplit: 'twoCatSplit',
});

const PersonalityActs = Object.freeze(['calm', 'clingy', 'grumpy', 'timid']);

const CloseActs = new Set(MenuGroups.flatMap((g) => g.items.filter((i) => i.close).map((i) => i.act)));

/** @param {boolean} on */
const onOff = (on) => (on ? '开' : '关');

/**
 * "关" for 0, else whole minutes.
 * @param {number} ms
 */
export function durationLabel(ms) {
  return ms === 0 ? '关' : `${Math.round(ms / 60000)} 分钟`;
}

/**
 * The entry after `current` in a cycle; the first entry when `current` is not in it.
 * @template T @param {readonly T[]} list @param {T} current @returns {T}
 */
function nextInCycle(list, current) {
  const i = list.indexOf(current);
  return list[(i + 1) % list.length];
}

/**
 * The minutes choice after the one whose × 60000 equals `ms`; `fallback` counts as current when
 * none does.
 * @param {readonly number[]} choices @param {number} ms @param {number} fallback
 */
function nextMinutes(choices, ms, fallback) {
  let i = choices.findIndex((m) => m * 60000 === ms);
  if (i < 0) i = choices.indexOf(fallback);
  return choices[(i + 1) % choices.length] * 60000;
}

/**
 * The opacity step after the one within 0.01 of `opacity`; the first step when none is.
 * @param {number} opacity
 */
export function nextOpacity(opacity) {
  const i = OpacitySteps.findIndex((v) => Math.abs(v - opacity) <= 0.01 + 1e-9);
  return i < 0 ? OpacitySteps[0] : OpacitySteps[(i + 1) % OpacitySteps.length];
}

/**
 * One scale step of ±0.1, rounded to one decimal and kept within 0.5–2.
 * @param {number} scale @param {1 | -1} direction
 */
export function stepScale(scale, direction) {
  const v = Math.round((scale + 0.1 * direction) * 10) / 10;
  return direction > 0 ? Math.min(2, v) : Math.max(0.5, v);
}

export class StageMenu {
  /**
   * Builds the panel into `container`; it stays hidden until opened.
   * @param {HTMLElement} container
   * @param {MenuStage} stage
   */
  constructor(container, stage) {
    this.stage = stage;
    this.shown = false;
    const doc = container.ownerDocument;
    /** @type {Record<string, HTMLButtonElement>} */
    this.buttons = {};

    /** @param {string} tag @param {string} cls @param {string} [text] */
    const el = (tag, cls, text) => {
      const e = doc.createElement(tag);
      e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    };
    /** @param {{act: string, label: string, hidden?: boolean}} item */
    const button = (item) => {
      const b = /** @type {HTMLButtonElement} */ (el('button', 'menu-btn', item.label));
      b.type = 'button';
      b.dataset.act = item.act;
      if (item.hidden) b.hidden = true;
      this.buttons[item.act] = b;
      return b;
    };

    const panel = el('div', 'mewlin-menu');
    // Catches clicks whenever shown, though the stage lets clicks through its empty pixels.
    panel.setAttribute('data-hit-area', '');
    panel.appendChild(el('div', 'menu-title', '喵趣 Mewlin'));
    /** @type {HTMLElement[]} */
    this.groups = [];
    MenuGroups.forEach((group, index) => {
      const g = el('div', 'menu-group');
      // Every group folds under a heading of its own: with one unfolded at a time, every
      // heading stays a click (or a short scroll) away, and an unfolded group fits the panel.
      const head = /** @type {HTMLButtonElement} */ (el('button', 'menu-group-label', group.label || FirstGroupHeading));
      head.type = 'button';
      head.dataset.group = String(index);
      const body = el('div', 'menu-group-items');
      body.id = `mewlin-menu-group-${index}`;
      head.setAttribute('aria-controls', body.id);
      g.appendChild(head);
      if (group.coats) {
        const row = el('div', 'coat-row');
        for (const key of CoatKeys) {
          const chip = el('button', 'menu-btn coat-chip', CoatTable[key].label);
          /** @type {HTMLButtonElement} */ (chip).type = 'button';
          chip.dataset.coat = key;
          row.appendChild(chip);
        }
        body.appendChild(row);
      }
      for (const item of group.items) body.appendChild(button(item));
      g.appendChild(body);
      panel.appendChild(g);
      this.groups.push(g);
    });
    const quit = button(QuitItem);
    quit.classList.add('menu-quit');
    panel.appendChild(quit);

    panel.addEventListener('click', (e) => this.onPanelClick(e));
    // A size change (F4, the menu's own size row, a resize by the edges) keeps the open group
    // in sight.
    doc.defaultView?.addEventListener('resize', () => {
      if (this.shown) this.revealGroup();
    });
    // The panel's own right clicks never reach the web view's context menu.
    panel.addEventListener('contextmenu', (e) => e.preventDefault());
    this.panel = panel;
    container.appendChild(panel);
    /** Index of the unfolded group; -1 when all are folded. */
    this.expanded = -1;
    this.expandGroup(0);
  }

  /**
   * Unfolds one group and folds the others; -1 folds them all.
   * @param {number} index
   */
  expandGroup(index) {
    this.expanded = index >= 0 && index < this.groups.length ? index : -1;
    this.groups.forEach((g, i) => {
      const open = i === this.expanded;
      g.classList.toggle('expanded', open);
      g.querySelector('.menu-group-label')?.setAttribute('aria-expanded', String(open));
    });
    if (!this.shown) return;
    this.revealGroup();
    // The panel's height follows its content: what takes clicks may have changed.
    this.stage.hitAreasChanged();
  }

  /** Scrolls the panel so the unfolded group shows whole, or from its heading when it cannot. */
  revealGroup() {
    const g = this.groups[this.expanded];
    if (!g) return;
    const panel = this.panel;
    const view = panel.getBoundingClientRect();
    const box = g.getBoundingClientRect();
    const top = box.top - view.top + panel.scrollTop - panel.clientTop;
    const bottom = top + box.height;
    if (bottom > panel.scrollTop + panel.clientHeight) panel.scrollTop = Math.min(top, bottom - panel.clientHeight);
    else if (top < panel.scrollTop) panel.scrollTop = top;
  }

  /**
   * Whether a global input event ends the open menu before the stage handles it: a press off
   * the stage (on the desktop, on another window, on one lying over the stage) or Escape,
   * whichever program has the focus. Presses on the stage keep their own handling.
   * @param {{kind?: string, code?: unknown}} event @param {boolean} inside the press is the stage's
   */
  dismissedBy(event, inside) {
    if (!this.shown) return false;
    if (event.kind === 'key') return Number(event.code) === EscapeCode;
    return (event.kind === 'click' || event.kind === 'rclick') && !inside;
  }

  get menuOpen() {
    return this.shown;
  }

  open() {
    const was = this.shown;
    this.shown = true;
    this.panel.classList.add('open');
    // Every opening starts alike, at the top with the first group unfolded.
    if (!was) {
      this.panel.scrollTop = 0;
      this.expandGroup(0);
    }
  }

  /** Every way of closing the menu goes through here. */
  closeMenu() {
    const was = this.shown;
    this.shown = false;
    this.panel.classList.remove('open');
    if (was) this.stage.hitAreasChanged();
  }

  toggle() {
    if (this.shown) this.closeMenu();
    else this.open();
  }

  /**
   * Whether a point in stage logical pixels lies on the open panel.
   * @param {number} lx @param {number} ly
   */
  containsPoint(lx, ly) {
    if (!this.shown) return false;
    const r = this.panel.getBoundingClientRect();
    return lx >= r.left && lx <= r.right && ly >= r.top && ly <= r.bottom;
  }

  /** @param {Event} e */
  onPanelClick(e) {
    const target = /** @type {Element | null} */ (e.target);
    const b = target && typeof target.closest === 'function' ? target.closest('button') : null;
    if (!b || !this.panel.contains(b)) return;
    if (b.dataset.group !== undefined) {
      const index = Number(b.dataset.group);
      this.expandGroup(index === this.expanded ? -1 : index);
      return;
    }
    const coat = b.dataset.coat;
    const act = b.dataset.act;
    if (coat) this.stage.model.sauce = coat;
    else if (act) this.perform(act);
    else return;
    this.refreshMenuLabels();
    this.stage.saveSettings();
    this.stage.markDirty();
  }

  /**
   * Runs one action; the caller refreshes the labels and saves.
   * @param {string} act
   */
  perform(act) {
    const stage = this.stage;
    const m = stage.model;
    const quietly = (/** @type {Promise<any> | any} */ p) => {
      Promise.resolve(p).catch(() => {});
    };

    if (act in ToggleActs) {
      const field = ToggleActs[/** @type {keyof typeof ToggleActs} */ (act)];
      /** @type {any} */ (m)[field] = !(/** @type {any} */ (m)[field]);
    } else if (act in CornerActs) {
      quietly(stage.moveToCorner(CornerActs[/** @type {keyof typeof CornerActs} */ (act)]));
    } else if (PersonalityActs.includes(act)) {
      m.personality = act;
    } else {
      switch (act) {
        case 'settings':
          quietly(invoke('show_settings'));
          break;
        case 'dashboard':
        case 'stats':
          quietly(invoke('show_dashboard'));
          break;
        case 'about':
          quietly(invoke('show_about'));
          break;
        case 'snap':
          quietly(stage.recordSnapshot());
          break;
        case 'pomodoro':
          m.pomodoroLeft = 1500;
          break;
        case 'update':
          quietly(stage.checkUpdateWithAlert());
          break;
        case 'download':
          quietly(openWebPage(stage.updateInfo?.download_url || OfficialSiteBase));
          break;
        case 'site':
          quietly(openWebPage(OfficialSiteBase));
          break;
        case 'eye':
          m.eyeColor = nextInCycle(EyeColorCycle.map((c) => c.color), m.eyeColor);
          break;
        case 'glove':
          m.gloveColor = nextInCycle(GloveColorCycle.map((c) => c.color), m.gloveColor);
          break;
        case 'bigger':
          m.scale = stepScale(m.scale, 1);
          break;
        case 'smaller':
          m.scale = stepScale(m.scale, -1);
          break;
        case 'pass':
          stage.toggleClickThrough();
          break;
        case 'fullscreenhide':
          m.hideOnFullscreen = !m.hideOnFullscreen;
          stage.applyHideOnFullscreen();
          break;
        case 'quiet':
          stage.setQuiet(!stage.quiet);
          break;
        case 'opacity':
          m.opacity = nextOpacity(m.opacity);
          stage.applyOpacity();
          break;
        case 'keystyle':
          stage.nextKeyboardStyle();
          break;
        case 'autostart':
          this.toggleAutostart();
          break;
        case 'winsize':
          stage.nextWindowSize();
          break;
        case 'winpos':
          quietly(
            invoke('get_window_bounds').then((b) => {
              stage.rememberedPos = { x: b.x, y: b.y };
              stage.saveSettings();
            }),
          );
          break;
        case 'interact':
          stage.nextInteraction();
          break;
        case 'secondsettings':
          if (!m.secondCat) m.secondCat = true;
          quietly(invoke('show_settings').then(() => emit('open-settings-tab', 'cats')));
          break;
        case 'restinterval':
          m.idleRestMs = nextMinutes(RestChoices, m.idleRestMs, 3);
          break;
        case 'coffeeinterval':
          m.coffeeAfterMs = nextMinutes(CoffeeChoices, m.coffeeAfterMs, 5);
          m.continuousMs = 0;
          m.coffeeFired = false;
          break;
        case 'demoseq':
          m.startDemoSequence();
          break;
        case 'demostop':
          m.stopDemo();
          break;
        case 'demorest':
          m.demoRest();
          break;
        case 'democoffee':
          m.demoCoffee();
          break;
        case 'demo':
          m.setDemo();
          break;
        case 'quit':
          quietly(invoke('quit_app'));
          break;
        default:
          return;
      }
    }
    if (CloseActs.has(act)) this.closeMenu();
  }

  /** Rewrites every state label from the current state. */
  refreshMenuLabels() {
    const stage = this.stage;
    const m = stage.model;
    /** @param {string} act @param {string} text */
    const set = (act, text) => {
      this.buttons[act].textContent = text;
    };
    set('pass', `鼠标穿透：${onOff(stage.clickThrough)}`);
    set('fullscreenhide', `全屏时自动隐藏：${onOff(m.hideOnFullscreen)}`);
    set('quiet', `安静模式：${onOff(stage.quiet)}`);
    set('second', `第二只猫：${onOff(m.secondCat)}`);
    set('opacity', `透明度：${Math.round(m.opacity * 100)}%`);
    set('cup', `杯子：${onOff(m.showCup)}`);
    set('whiskers', `胡须：${onOff(m.whiskers)}`);
    const style = KeyboardStyleTable[m.keyboardStyle] ?? KeyboardStyleTable[0];
    set('keystyle', `键盘风格：${style.name}`);
    const { w, h } = stage.windowSize;
    const preset = WindowSizePresets.find((p) => p.w === w && p.h === h);
    set('winsize', `窗口大小：${preset ? preset.label : `${w}×${h}`}`);
    const mode = InteractionModes.find((i) => i.id === m.interaction) ?? InteractionModes[0];
    set('interact', `朝向：${mode.label}`);
    set('resttogether', `依偎休息：${onOff(m.restTogether)}`);
    set('coffeeshare', `互助咖啡：${onOff(m.coffeeShare)}`);
    set('restinterval', `趴下休息：${durationLabel(m.idleRestMs)}`);
    set('coffeeinterval', `喝咖啡提醒：${durationLabel(m.coffeeAfterMs)}`);
    set('pawauto', `单猫左右爪自动分工：${onOff(m.pawAuto)}`);
    set('twosplit', `双猫左右分工：${onOff(m.twoCatSplit)}`);

    const info = stage.updateInfo;
    const known = !!(info && info.has_update);
    set('update', known ? `⬆ 发现新版本 v${info?.latest}（点击查看详情）` : '检查更新…');
    this.buttons.download.hidden = !known;
    if (known) set('download', `⬆ 下载新版本 v${info?.latest}…`);
  }

  /** Start with Windows: the label shows the request at once, then what the host reports. */
  toggleAutostart() {
    const enable = (this.buttons.autostart.textContent ?? '').includes('关');
    this.setAutostartLabel(enable);
    invoke('set_autostart', { enabled: enable }).then(
      () => this.refreshAutostart(),
      () => {},
    );
  }

  /** Takes the start-with-Windows label from the host; a refusal leaves it as it is. */
  refreshAutostart() {
    return invoke('get_autostart').then(
      (on) => this.setAutostartLabel(on === true),
      () => {},
    );
  }

  /** @param {boolean} on */
  setAutostartLabel(on) {
    this.buttons.autostart.textContent = `开机自启：${onOff(on)}`;
  }
}
