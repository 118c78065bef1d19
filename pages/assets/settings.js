// @ts-check
// The settings window. It edits the stage's settings record and tells the stage after every
// change through `settings-changed`; every control takes effect at once. Each change re-reads
// the stored record and changes only the edited field, so what the stage saved on its own
// meanwhile (window position and size, its menu's choices) is never written back over.
import { emit, invoke, listen, closeWindow } from './bridge.js';
import { readStored, resolveEnv, writeStored } from './env.js';
import { readGrowthSnapshot } from './growth.js';
import { PhotoAlbumEditor, PhotoCropEditor } from './photoEditors.js';
import {
  chatChoices,
  coatChoices,
  coffeeChoices,
  eyeChoices,
  gloveChoices,
  Hints,
  interactionChoices,
  keyboardChoices,
  opacityChoices,
  personalityChoices,
  rateChoices,
  restChoices,
  scaleChoices,
  shortcutChoices,
  sizeChoices,
  voiceChoices,
} from './settingsChoices.js';
import { ConfirmPanel, SettingsForm } from './settingsForm.js';
import { defaultSettings, readSettingsRecord, setShortcutKeys, SettingsStorageKey } from './settingsRecord.js';
import {
  clampCustomSize,
  commitEdit,
  customSizeLabel,
  CustomSizeLimits,
  getField,
  growthSummaryLine,
  installEnded,
  monitorChoices,
  normalizeTabId,
  resetLosses,
  setField,
  SettingsTabs,
  sizeValue,
  startTab,
  TabStorageKey,
  updateResultText,
  voicePackLine,
} from './settingsRules.js';
import { KeyboardStyleTable, WindowSizePresets } from './tables.js';
import {
  cancelInstall,
  checkForUpdate,
  FromDistributionText,
  getAppVersion,
  installUpdate,
  nothingToInstallText,
  OfficialSiteBase,
  onInstallProgress,
  onUpdateInfo,
  openWebPage,
  updateSigningText,
  updateSupport,
} from './update.js';
import { voicePackInfo } from './voice.js';
import { getInputSource } from './inputSource.js';

/**
 * @typedef {import('./settingsRecord.js').SettingsRecord} SettingsRecord
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 * @typedef {import('./env.js').Env} Env
 */

const StatusSaved = '已保存';
const StatusSynced = '已同步';
const StatusFailed = '保存失败：本机存储空间不足，请删掉一些照片后再试';
const SyncedMs = 900;

const ResetTitle = '恢复默认设置？';
const ResetConfirm = '恢复默认';
const ResetCancel = '取消';
const ResetAll = '所有设置都将恢复为默认值，包括外观、键盘风格、节律、双猫与说话选项。';
const ResetAlso = '以下内容也会一并清除：';
const ResetFinal = '此操作无法撤销。';

/** The settings window's page: builds the controls once and keeps them in step with the record. */
export class SettingsPage extends SettingsForm {
  /**
   * @param {Document} doc
   * @param {Env} [env]
   */
  constructor(doc, env = {}) {
    const resolved = resolveEnv(env);
    // The window's copy of the record, refreshed before every change and on every announcement.
    super(doc, readSettingsRecord(resolved.storage));
    this.env = resolved;
    this.storage = this.env.storage;
    this.tab = 'general';
    /** @type {UpdateInfo | null} */
    this.updateInfo = null;
    this.installing = false;
    /** @type {string | null} */
    this.version = null;
    /** @type {any} */
    this.statusTimer = null;
    /** @type {Array<PhotoCropEditor | PhotoAlbumEditor>} */
    this.editors = [];
    /** @type {ConfirmPanel | null} the question before "恢复默认" */
    this.resetPanel = null;
    // Elements, set while the page is built in start().
    const none = /** @type {any} */ (null);
    /** @type {HTMLElement} */ this.tabBar = none;
    /** @type {HTMLElement} */ this.pagesEl = none;
    /** @type {HTMLElement} */ this.statusEl = none;
    /** @type {Record<string, HTMLElement>} */ this.pages = {};
    /** @type {HTMLElement} */ this.swatches = none;
    /** @type {HTMLInputElement} */ this.autostart = none;
    /** @type {HTMLInputElement} */ this.clickThrough = none;
    /** @type {HTMLInputElement} */ this.quiet = none;
    /** @type {HTMLSelectElement} */ this.displayMonitor = none;
    /** @type {unknown} the host's last list of monitors */
    this.monitors = [];
    /** Re-shows "显示在" from the list and the record. */
    this.showMonitors = () => {};
    /** @type {HTMLSelectElement} */ this.sizeList = none;
    /** @type {HTMLOptionElement | null} */ this.customOption = null;
    /** @type {HTMLInputElement} */ this.customW = none;
    /** @type {HTMLInputElement} */ this.customH = none;
    /** @type {HTMLFieldSetElement | null} */ this.secondSection = null;
    /** @type {HTMLElement} */ this.secondHint = none;
    /** @type {HTMLElement | null} */ this.growthLine = null;
    /** @type {HTMLElement} */ this.versionEl = none;
    /** @type {HTMLButtonElement} */ this.installButton = none;
    /** @type {HTMLButtonElement} */ this.cancelButton = none;
    /** @type {HTMLElement} */ this.updateText = none;
    /** @type {HTMLElement} */ this.inputLabel = none;
    /** @type {HTMLElement} */ this.inputText = none;
    // Until the host says otherwise, as every build did before the option.
    this.updaterBuiltIn = true;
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
    this.resetPanel = new ConfirmPanel(doc, {
      id: 'reset-panel',
      title: ResetTitle,
      confirmLabel: ResetConfirm,
      cancelLabel: ResetCancel,
      onConfirm: () => this.resetDefaults(),
    });
    reset.addEventListener('click', () => this.askReset(reset));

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
      const ended = installEnded(p);
      if (ended) {
        this.installing = false;
        this.installButton.disabled = false;
      }
      // Stopping makes sense only while the installer is being fetched.
      this.cancelButton.hidden = ended || p.stage !== 'downloading';
    });
    // The stage saves its own changes without announcing them; show them when they land.
    doc.defaultView?.addEventListener('storage', (e) => {
      if (e.key !== SettingsStorageKey) return;
      this.record = readSettingsRecord(this.storage);
      this.syncControls();
    });
    doc.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      // An open question is answered first: Escape cancels it, the next one closes the window.
      if (this.resetPanel?.open) {
        e.preventDefault();
        this.resetPanel.cancel();
      } else closeWindow();
    });
    // Click-through and start at login are the host's state, changed from the stage's menu and
    // the tray as well: ask again whenever the window is shown, and follow every change.
    listen('click-through-changed', (p) => {
      if (p && typeof p.enabled === 'boolean') this.clickThrough.checked = p.enabled;
    });
    listen('autostart-changed', (p) => {
      if (p && typeof p.enabled === 'boolean') this.autostart.checked = p.enabled;
    });
    // Quiet mode lives in the running stage; the host's input pause says whether it is on.
    listen('input-paused-changed', (p) => {
      if (p && typeof p.paused === 'boolean') this.quiet.checked = p.paused;
    });
    const reread = () => {
      if (doc.visibilityState === 'hidden') {
        // A hidden window keeps its page: a question left open would greet the next opening.
        this.resetPanel?.cancel();
        return;
      }
      this.readAutostart();
      this.readClickThrough();
      this.readQuiet();
      this.readMonitors();
    };
    doc.addEventListener('visibilitychange', reread);
    doc.defaultView?.addEventListener('focus', reread);

    const search = doc.defaultView?.location.search ?? '';
    this.selectTab(startTab(search, readStored(this.storage, TabStorageKey)), false);
    this.refreshGrowth();
    this.readAutostart();
    this.readClickThrough();
    this.readQuiet();
    this.readMonitors();
    listen('monitors-changed', () => this.readMonitors());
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

  /**
   * "恢复默认" asks first, naming what the user made that the defaults would take away.
   * @param {HTMLElement} opener
   */
  askReset(opener) {
    const lost = resetLosses(readSettingsRecord(this.storage));
    /** @type {Node[]} */
    const body = [this.el('p', 'confirm-text', ResetAll)];
    if (lost.length > 0) {
      const list = this.el('ul', 'confirm-list');
      for (const line of lost) list.append(this.el('li', undefined, line));
      body.push(this.el('p', 'confirm-text', ResetAlso), list);
    }
    body.push(this.el('p', 'confirm-note', ResetFinal));
    this.resetPanel?.show(opener, body);
  }

  /** "恢复默认" confirmed: the defaults, announced so the stage does not write its old settings back. */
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
    this.clickThrough = through;
    this.row(win, '鼠标穿透', through);
    this.tick(win, '全屏时自动隐藏', 'hideOnFullscreen');
    this.buildDisplayMonitor(win);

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

    const shortcuts = this.card(page, '快捷键');
    this.list(shortcuts, '全局快捷键', 'shortcutKeys', shortcutChoices, { edit: setShortcutKeys });
    this.hint(shortcuts, Hints.shortcuts);

    const quiet = this.card(page, '安静模式');
    this.quiet = this.checkbox('f-quiet');
    this.quiet.dataset.control = 'quiet';
    this.quiet.addEventListener('change', () => this.commit(() => {}, { quiet: this.quiet.checked }));
    this.row(quiet, '安静模式', this.quiet);
    this.tick(quiet, '启动时进入安静模式', 'quietOnStart');
    this.hint(quiet, Hints.quiet);
  }

  /**
   * "显示在": the monitors the host lists, refreshed when they change.
   * @param {HTMLElement} card
   */
  buildDisplayMonitor(card) {
    const select = this.select([]);
    select.id = 'f-displayMonitor';
    select.dataset.field = 'displayMonitor';
    let choices = monitorChoices(this.monitors, this.record.displayMonitor);
    this.showMonitors = () => {
      choices = monitorChoices(this.monitors, this.record.displayMonitor);
      select.replaceChildren(...this.select(choices).children);
      this.showValue(select, this.record.displayMonitor);
    };
    this.showMonitors();
    this.syncers.push(this.showMonitors);
    select.addEventListener('change', () => {
      const choice = choices[select.selectedIndex];
      if (!choice) return;
      this.commit((r) => {
        r.displayMonitor = choice.value;
      });
      // A monitor that is not connected leaves the list once another is chosen.
      this.showMonitors();
    });
    this.displayMonitor = select;
    this.row(card, '显示在', select);
  }

  async readMonitors() {
    try {
      this.monitors = await invoke('get_monitors');
    } catch {
      // Unknown: the list keeps what it showed.
      return;
    }
    this.showMonitors();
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
    // The stage changes its size on its own too (F4, edge drags): the fields follow a new size,
    // and keep what the user is typing while the size stays.
    let shown = sizeValue(this.record.winW, this.record.winH);
    this.syncers.push(() => {
      const now = sizeValue(this.record.winW, this.record.winH);
      if (now === shown) return;
      shown = now;
      this.customW.value = String(this.record.winW);
      this.customH.value = String(this.record.winH);
    });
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

  async readClickThrough() {
    try {
      this.clickThrough.checked = (await invoke('get_click_through')) === true;
    } catch {
      // Unknown: left as shown.
    }
  }

  async readQuiet() {
    try {
      this.quiet.checked = (await invoke('get_input_paused')) === true;
    } catch {
      // Unknown: left as shown.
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
    const signing = this.el('span', 'value update-signing', '');
    const signingRow = this.row(card, '更新签名', signing);
    signingRow.hidden = true;
    // Where the keys come from, what the cat can see, and what it would need to see more.
    this.inputLabel = this.el('span', 'value input-source', '读取中…');
    this.row(card, '输入来源', this.inputLabel);
    this.inputText = this.el('p', 'input-sees');
    card.append(this.inputText);

    // The self-updater's controls; a distribution's build shows where updates come from instead.
    const updater = this.el('div', 'updater');
    const buttons = this.el('div', 'buttons');
    this.installButton = this.button('立即下载并安装', () => this.install(), 'btn primary');
    this.cancelButton = this.button('取消下载', () => this.cancelInstall(), 'btn cancel-install');
    this.cancelButton.hidden = true;
    buttons.append(
      this.button('检查更新', () => this.checkUpdate()),
      this.installButton,
      this.cancelButton,
      this.button('官网下载页', () => openWebPage(this.updateInfo?.download_url || OfficialSiteBase).catch(() => {})),
    );
    updater.append(buttons);
    this.tick(updater, '自动检查更新', 'autoUpdateCheck');
    const site = this.el('div', 'buttons');
    site.append(this.button('打开官网', () => openWebPage(OfficialSiteBase).catch(() => {})));
    card.append(updater, site);
    this.updateText = this.el('p', 'update-result');
    card.append(this.updateText);
    this.showUpdateResult();
    updateSupport().then(({ updater: builtIn, signed }) => {
      this.updaterBuiltIn = builtIn;
      updater.hidden = !builtIn;
      signing.textContent = updateSigningText(signed);
      signingRow.hidden = !builtIn;
      this.showUpdateResult();
    });

    const donate = this.el('p', 'hint', '想请作者喝杯咖啡？托盘菜单的「关于 / 支持作者…」里有收款码。');
    card.append(donate);
  }

  refreshAbout() {
    this.showUpdateResult();
    getInputSource().then((info) => {
      this.inputLabel.textContent = info ? info.label : '未知';
      this.inputText.textContent = info ? [info.sees, info.missing, info.fix].filter(Boolean).join('\n') : '';
    });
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
    if (!this.updaterBuiltIn) this.setUpdateText(FromDistributionText);
    else this.setUpdateText(updateResultText(this.updateInfo, OfficialSiteBase));
  }

  async cancelInstall() {
    try {
      await cancelInstall();
    } catch (e) {
      this.setUpdateText(e instanceof Error ? e.message : String(e));
    }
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
    // A failed check is tried again: the click is the retry.
    if (!info || !info.ok) {
      this.setUpdateText('正在检查更新…');
      info = await checkForUpdate('stable');
      this.updateInfo = info;
      this.showUpdateResult();
    }
    if (!info.ok || !info.has_update) {
      this.installing = false;
      this.setUpdateText(nothingToInstallText(info));
      return;
    }
    this.installButton.disabled = true;
    this.setUpdateText('正在准备下载新版本…');
    await installUpdate(info);
  }
}
