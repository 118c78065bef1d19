// @ts-check
// The stage's persisted settings under `mewlin-settings`: one definition of the defaults and the
// key order, shared by the stage and the settings window, and the stage's load and save.
import { copyLook, DefaultSecondLook, defaultPhotoStyle } from './tables.js';
import { parseStoredObject, readStored, resolveEnv, writeStored } from './env.js';
import { checkedSetting, checkWindowSize, keyboardBase, overlayLook } from './settingsCheck.js';

export const SettingsStorageKey = 'mewlin-settings';

/**
 * @typedef {import('./tables.js').PhotoStyle} PhotoStyle
 * @typedef {import('./tables.js').CatLook} CatLook
 * @typedef {import('./env.js').KeyValueStorage} KeyValueStorage
 */

/**
 * @typedef {object} SettingsRecord
 * @property {string} sauce
 * @property {string} eyeColor
 * @property {boolean} collar
 * @property {boolean} blush
 * @property {number} scale
 * @property {string} gloveColor
 * @property {string} photo
 * @property {PhotoStyle} photoStyle
 * @property {string} keyboardColor
 * @property {number} keyboardStyle
 * @property {number} opacity
 * @property {boolean} showCup
 * @property {boolean} whiskers
 * @property {string} personality
 * @property {boolean} secondCat
 * @property {CatLook} secondLook
 * @property {string} interaction
 * @property {boolean} restTogether
 * @property {boolean} coffeeShare
 * @property {number} familiarity
 * @property {string} anniversary
 * @property {number} idleRestMs
 * @property {number} coffeeAfterMs
 * @property {string} catName
 * @property {string} catName2
 * @property {number} growthExp
 * @property {number} growthLevel
 * @property {number} bond
 * @property {boolean} speechOn
 * @property {boolean} speechTts
 * @property {number} speechEveryMs
 * @property {string} speechVoice
 * @property {string} speechVoice2
 * @property {number} speechRate
 * @property {number} winW
 * @property {number} winH
 * @property {number | null} winX
 * @property {number | null} winY
 * @property {boolean} pawAuto
 * @property {boolean} twoCatSplit
 * @property {boolean} globalShortcuts  the function keys act at all: what builds before shortcutKeys read
 * @property {string} shortcutKeys  when the function keys act on the stage: 'hover', 'always' or 'off'
 * @property {boolean} autoUpdateCheck  the stage checks for an update after it starts
 * @property {boolean} hideOnFullscreen  the stage hides while a fullscreen window is active on its monitor
 * @property {boolean} quietOnStart  the stage starts in quiet mode
 * @property {string} displayMonitor  the monitor the stage stays on, by its connector name; '' wherever the user puts it
 */

/**
 * The window part of the stage's state, held by the controller rather than the cat model.
 * @typedef {object} WindowState
 * @property {{w: number, h: number}} windowSize
 * @property {{x: number, y: number} | null} rememberedPos
 */

/** @returns {SettingsRecord} a fresh record of the defaults, keys in the stored order */
export function defaultSettings() {
  return {
    sauce: 'black',
    eyeColor: '#6bbf59',
    collar: false,
    blush: false,
    scale: 1,
    gloveColor: '#3a3a42',
    photo: '',
    photoStyle: defaultPhotoStyle(),
    keyboardColor: 'rgba(28,30,38,0.82)',
    keyboardStyle: 0,
    opacity: 1,
    showCup: true,
    whiskers: true,
    personality: 'calm',
    secondCat: false,
    secondLook: copyLook(DefaultSecondLook),
    interaction: 'face',
    restTogether: true,
    coffeeShare: true,
    familiarity: 0,
    anniversary: '',
    idleRestMs: 180000,
    coffeeAfterMs: 300000,
    catName: '',
    catName2: '',
    growthExp: 0,
    growthLevel: 1,
    bond: 0,
    speechOn: true,
    speechTts: false,
    speechEveryMs: 120000,
    speechVoice: 'xiaoxiao',
    speechVoice2: '',
    speechRate: 1,
    winW: 460,
    winH: 360,
    winX: null,
    winY: null,
    pawAuto: true,
    twoCatSplit: true,
    globalShortcuts: true,
    shortcutKeys: 'hover',
    autoUpdateCheck: true,
    hideOnFullscreen: true,
    quietOnStart: false,
    displayMonitor: '',
  };
}

/** Every key of the record, in the order it is written. */
export const SettingsKeys = Object.freeze(Object.keys(defaultSettings()));

/** Keys the controller holds instead of the cat model. */
export const WindowKeys = Object.freeze(['winW', 'winH', 'winX', 'winY']);

const settingsKeySet = new Set(SettingsKeys);

/**
 * The second cat's look: the default look overlaid with the stored fields that pass their checks.
 * @param {unknown} stored
 * @returns {CatLook}
 */
export function mergeSecondLook(stored) {
  return /** @type {CatLook} */ (overlayLook(/** @type {Record<string, any>} */ (copyLook(DefaultSecondLook)), stored));
}

/**
 * Sets when the function keys act, and the switch that older builds read beside it.
 * @param {Record<string, any>} record
 * @param {string} mode one of ShortcutModes
 */
export function setShortcutKeys(record, mode) {
  record.shortcutKeys = mode;
  record.globalShortcuts = mode !== 'off';
}

/**
 * Copies the stored record's keys onto `target`, each checked: a known key whose value fails its
 * check takes its default, an unknown key is carried as it is (unless `skip` says otherwise).
 * `anniversary` is copied only when it is a date, `keyboardColor` always follows the style, and
 * the window keys are left to the caller.
 * @param {Record<string, any>} target
 * @param {Record<string, any>} stored
 * @param {(key: string) => boolean} skip
 */
function copyChecked(target, stored, skip) {
  const defaults = /** @type {Record<string, any>} */ (defaultSettings());
  for (const key of Object.keys(stored)) {
    if (key === '__proto__' || key === 'anniversary' || key === 'keyboardColor' || skip(key)) continue;
    if (WindowKeys.includes(key) || key === 'secondLook') continue;
    const value = checkedSetting(key, stored[key]);
    target[key] = value === undefined ? defaults[key] : value;
  }
  const anniversary = checkedSetting('anniversary', stored.anniversary);
  if (anniversary !== undefined) target.anniversary = anniversary;
  target.secondLook = mergeSecondLook(stored.secondLook);
  // A record from before the choice holds only the switch: on was the default and becomes the
  // default choice, off stays off.
  if (checkedSetting('shortcutKeys', stored.shortcutKeys) === undefined) {
    target.shortcutKeys = checkedSetting('globalShortcuts', stored.globalShortcuts) === false ? 'off' : defaults.shortcutKeys;
  }
  setShortcutKeys(target, target.shortcutKeys);
  if (checkedSetting('keyboardStyle', target.keyboardStyle) === undefined) target.keyboardStyle = defaults.keyboardStyle;
  target.keyboardColor = keyboardBase(target.keyboardStyle);
}

/**
 * The window size and place a stored record gives, each null when it gives none: no size (or 0)
 * keeps the current one, a size the settings do not offer is the default, and a place needs both
 * coordinates.
 * @param {Record<string, any>} stored
 */
function storedWindow(stored) {
  const defaults = defaultSettings();
  const size = checkWindowSize(stored.winW, stored.winH, { w: defaults.winW, h: defaults.winH });
  const x = checkedSetting('winX', stored.winX);
  const y = checkedSetting('winY', stored.winY);
  const pos = typeof x === 'number' && typeof y === 'number' ? { x, y } : null;
  return { size, pos };
}

/**
 * Merges the stored record into the cat model and the controller's window state. Missing or
 * unreadable text changes nothing. Each stored setting is checked against its key's type,
 * choices and limits; one that fails takes its default, so the next save writes the record
 * repaired. Keys the record does not know land on the model, except names that belong to the
 * model's own runtime state or methods: a record must never be able to replace a method or
 * lock the cat.
 * @param {Record<string, any>} model
 * @param {WindowState} win
 * @param {KeyValueStorage} [storage]
 * @returns {boolean} whether a record was merged
 */
export function loadSettings(model, win, storage) {
  const stored = parseStoredObject(readStored(storage ?? resolveEnv().storage, SettingsStorageKey));
  if (!stored) return false;

  copyChecked(model, stored, (key) => !settingsKeySet.has(key) && key in model);
  const { size, pos } = storedWindow(stored);
  if (size) win.windowSize = size;
  if (pos) win.rememberedPos = pos;
  return true;
}

/**
 * Builds the whole record from the model and the window state, in the stored key order.
 * @param {Record<string, any>} model
 * @param {WindowState} win
 * @returns {SettingsRecord}
 */
export function buildSettingsRecord(model, win) {
  /** @type {Record<string, any>} */
  const record = {};
  for (const key of SettingsKeys) record[key] = model[key];
  setShortcutKeys(record, record.shortcutKeys);
  record.winW = win.windowSize.w;
  record.winH = win.windowSize.h;
  record.winX = win.rememberedPos ? win.rememberedPos.x : null;
  record.winY = win.rememberedPos ? win.rememberedPos.y : null;
  return /** @type {SettingsRecord} */ (record);
}

/**
 * Writes the whole record. A refused write (storage full or disabled) leaves the earlier text;
 * the model keeps every value, so the next save writes them all.
 * @param {Record<string, any>} model
 * @param {WindowState} win
 * @param {KeyValueStorage} [storage]
 * @returns {boolean} whether the write succeeded
 */
export function saveSettings(model, win, storage) {
  const text = JSON.stringify(buildSettingsRecord(model, win));
  return writeStored(storage ?? resolveEnv().storage, SettingsStorageKey, text);
}

/**
 * The stored record as the other windows see it: the defaults with every stored key copied over,
 * checked as the stage checks them when it loads.
 * @param {KeyValueStorage} [storage]
 * @returns {SettingsRecord}
 */
export function readSettingsRecord(storage) {
  const record = /** @type {Record<string, any>} */ (defaultSettings());
  const stored = parseStoredObject(readStored(storage ?? resolveEnv().storage, SettingsStorageKey));
  if (stored) {
    copyChecked(record, stored, () => false);
    const { size, pos } = storedWindow(stored);
    if (size) [record.winW, record.winH] = [size.w, size.h];
    if (pos) [record.winX, record.winY] = [pos.x, pos.y];
  }
  return /** @type {SettingsRecord} */ (record);
}
