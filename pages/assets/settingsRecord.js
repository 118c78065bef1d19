// @ts-check
// The stage's persisted settings under `mewlin-settings`: one definition of the defaults and the
// key order, shared by the stage and the settings window, and the stage's load and save.
import { copyLook, DefaultSecondLook, defaultPhotoStyle, normalizePhotoStyle } from './tables.js';
import { parseStoredObject, readStored, resolveEnv, writeStored } from './env.js';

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
 * @property {boolean} globalShortcuts  the function keys act as shortcuts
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
  };
}

/** Every key of the record, in the order it is written. */
export const SettingsKeys = Object.freeze(Object.keys(defaultSettings()));

/** Keys the controller holds instead of the cat model. */
export const WindowKeys = Object.freeze(['winW', 'winH', 'winX', 'winY']);

const settingsKeySet = new Set(SettingsKeys);

/** @param {unknown} v @returns {v is Record<string, any>} */
const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** @param {unknown} v @returns {v is number} */
const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);

/**
 * Keys added after records were first written, with the type they must have: a stored value of
 * another type is ignored and the key keeps what it had (its default at first).
 * @type {Readonly<Record<string, string>>}
 */
const TypedKeys = Object.freeze({ globalShortcuts: 'boolean' });

/** @param {string} key @param {unknown} value */
const wrongType = (key, value) => key in TypedKeys && typeof value !== TypedKeys[key];

/**
 * The second cat's look: the default look overlaid with the stored keys, photo style normalised.
 * @param {unknown} stored
 * @returns {CatLook}
 */
export function mergeSecondLook(stored) {
  const look = /** @type {Record<string, any>} */ (copyLook(DefaultSecondLook));
  if (isPlainObject(stored)) {
    for (const key of Object.keys(stored)) {
      if (key === '__proto__') continue;
      look[key] = stored[key];
    }
  }
  look.photoStyle = normalizePhotoStyle(look.photoStyle);
  return /** @type {CatLook} */ (look);
}

/**
 * Merges the stored record into the cat model and the controller's window state. Missing or
 * unreadable text changes nothing. Stored keys land on the model whatever their type, except
 * names that belong to the model's own runtime state or methods: a record must never be able
 * to replace a method or lock the cat.
 * @param {Record<string, any>} model
 * @param {WindowState} win
 * @param {KeyValueStorage} [storage]
 * @returns {boolean} whether a record was merged
 */
export function loadSettings(model, win, storage) {
  const stored = parseStoredObject(readStored(storage ?? resolveEnv().storage, SettingsStorageKey));
  if (!stored) return false;

  for (const key of Object.keys(stored)) {
    if (!settingsKeySet.has(key) && key in model) continue;
    if (key === 'anniversary' || wrongType(key, stored[key])) continue;
    model[key] = stored[key];
  }
  if (typeof stored.anniversary === 'string' && stored.anniversary !== '') {
    model.anniversary = stored.anniversary;
  }
  model.secondLook = mergeSecondLook(stored.secondLook);
  model.photoStyle = normalizePhotoStyle(model.photoStyle);

  const { winW, winH, winX, winY } = stored;
  if (isFiniteNumber(winW) && isFiniteNumber(winH) && winW > 0 && winH > 0) {
    win.windowSize = { w: winW, h: winH };
  }
  if (isFiniteNumber(winX) && isFiniteNumber(winY)) {
    win.rememberedPos = { x: winX, y: winY };
  }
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
 * the second look and both photo styles merged as the stage merges them.
 * @param {KeyValueStorage} [storage]
 * @returns {SettingsRecord}
 */
export function readSettingsRecord(storage) {
  const record = /** @type {Record<string, any>} */ (defaultSettings());
  const stored = parseStoredObject(readStored(storage ?? resolveEnv().storage, SettingsStorageKey));
  if (stored) {
    for (const key of Object.keys(stored)) {
      if (key !== '__proto__' && !wrongType(key, stored[key])) record[key] = stored[key];
    }
    record.secondLook = mergeSecondLook(stored.secondLook);
    record.photoStyle = normalizePhotoStyle(record.photoStyle);
  }
  return /** @type {SettingsRecord} */ (record);
}
