// @ts-check
// What a stored settings record may hold, key by key. A value of another type, or outside its
// key's choices or limits, is not used: the key takes its default. A record edited by hand, or
// written by a broken build, must never hide the cat (opacity 0, a scale of 1e308), freeze the
// stage (a name of millions of characters) or switch a feature on with a stray text.
import {
  CoatTable,
  CoffeeChoices,
  EyeColorCycle,
  GloveColorCycle,
  InteractionModes,
  KeyboardStyleTable,
  normalizePhotoStyle,
  OpacitySteps,
  Personalities,
  RestChoices,
  WindowSizeLimits,
} from './tables.js';
import { MAX_LEVEL } from './growth.js';
import { VoiceCatalogue } from './voice.js';

/** @typedef {(value: unknown) => unknown} Check  the value to use, or undefined for none */

/**
 * When the function keys act on the stage: while the pointer is over it (the key is then the
 * stage's alone), in any program (the key also reaches that program), or never.
 */
export const ShortcutModes = Object.freeze(['hover', 'always', 'off']);

export const MaxNameLength = 10;
/** A 480 × 480 JPEG as a data URL takes well under this; anything longer is not one of ours. */
export const MaxPhotoChars = 2_000_000;
export const MaxAlbumPhotos = 8;
const MaxIdChars = 32;
/** X11 window coordinates are 16-bit. */
const MaxCoordinate = 32767;

/** @type {Check} */
const boolean = (v) => (typeof v === 'boolean' ? v : undefined);

/** @param {readonly unknown[]} values @returns {Check} */
const among = (values) => (v) => (values.includes(v) ? v : undefined);

/**
 * One of the numeric steps; a value within rounding of one is that step.
 * @param {readonly number[]} steps @returns {Check}
 */
const step = (steps) => (v) =>
  typeof v === 'number' ? steps.find((s) => Math.abs(s - v) <= 1e-6 * Math.max(1, Math.abs(s))) : undefined;

/** @param {number} low @param {number} high @returns {Check} */
const integerIn = (low, high) => (v) => (Number.isInteger(v) && /** @type {number} */ (v) >= low && /** @type {number} */ (v) <= high ? v : undefined);

/** @param {number} low @param {number} high @returns {Check} */
const numberIn = (low, high) => (v) =>
  typeof v === 'number' && Number.isFinite(v) && v >= low && v <= high ? v : undefined;

/**
 * A cat's name: trimmed and cut to its ten characters, as the settings window saves it.
 * @param {string} text
 */
export const cutName = (text) => [...text.trim()].slice(0, MaxNameLength).join('').trim();

/** @type {Check} */
const name = (v) => {
  if (typeof v !== 'string') return undefined;
  // Trim a bounded slice: a name of millions of characters never goes through the splitter.
  return cutName(v.slice(0, 4 * MaxNameLength + 64));
};

/** @param {unknown} v @returns {v is string} an image data URL of a bounded size */
const isPhotoUrl = (v) =>
  typeof v === 'string' && v.length <= MaxPhotoChars && /^data:image\/[a-z0-9.+-]+;base64,/i.test(v);

/** @type {Check} */
const photo = (v) => (v === '' || isPhotoUrl(v) ? v : undefined);

/**
 * A photo style with an album of at most eight image data URLs and no negative rotation.
 * @param {unknown} v
 * @returns {import('./tables.js').PhotoStyle}
 */
export function checkPhotoStyle(v) {
  const style = normalizePhotoStyle(v);
  style.photos = style.photos.filter((p) => p === '' || isPhotoUrl(p)).slice(0, MaxAlbumPhotos);
  if (style.filter.length > MaxIdChars) style.filter = 'none';
  if (style.frame.length > MaxIdChars) style.frame = 'none';
  if (!(style.rotateMs >= 0)) style.rotateMs = 0;
  return style;
}

/** Year-month-day without leading zeros, as the stage writes its first start. @type {Check} */
const date = (v) => (typeof v === 'string' && /^\d{4}-[1-9]\d?-[1-9]\d?$/.test(v) ? v : undefined);

/** @type {Check} */
/** A monitor's connector name ("DUMMY0", "HDMI-1"); one not connected now stays chosen. @type {Check} */
const monitorName = (v) => (typeof v === 'string' && v.length <= MaxIdChars ? v : undefined);

const coordinate = (v) => (v === null ? null : integerIn(-MaxCoordinate, MaxCoordinate)(v));

const voiceIds = VoiceCatalogue.map((v) => v.id);

/**
 * The check of every key of the record but three: `keyboardColor` is always the base of the
 * keyboard style, and the window size is checked as a pair (see checkWindowSize).
 * @type {Readonly<Record<string, Check>>}
 */
export const SettingChecks = Object.freeze({
  sauce: (v) => (typeof v === 'string' && Object.hasOwn(CoatTable, v) ? v : undefined),
  eyeColor: among(EyeColorCycle.map((c) => c.color)),
  collar: boolean,
  blush: boolean,
  scale: numberIn(0.5, 2),
  gloveColor: among(GloveColorCycle.map((c) => c.color)),
  photo,
  photoStyle: checkPhotoStyle,
  keyboardStyle: integerIn(0, KeyboardStyleTable.length - 1),
  opacity: step(OpacitySteps),
  showCup: boolean,
  whiskers: boolean,
  personality: among(Personalities.map((p) => p.id)),
  secondCat: boolean,
  interaction: among(InteractionModes.map((m) => m.id)),
  restTogether: boolean,
  coffeeShare: boolean,
  familiarity: integerIn(0, 100),
  anniversary: date,
  idleRestMs: among(RestChoices.map((m) => m * 60000)),
  coffeeAfterMs: among(CoffeeChoices.map((m) => m * 60000)),
  catName: name,
  catName2: name,
  growthExp: numberIn(0, Number.MAX_SAFE_INTEGER),
  growthLevel: integerIn(1, MAX_LEVEL),
  bond: numberIn(0, 100),
  speechOn: boolean,
  speechTts: boolean,
  speechEveryMs: among([0, 30000, 60000, 120000, 300000, 600000]),
  speechVoice: among(voiceIds),
  speechVoice2: among(['', ...voiceIds]),
  speechRate: step([0.8, 0.9, 1, 1.1, 1.25]),
  winX: coordinate,
  winY: coordinate,
  pawAuto: boolean,
  twoCatSplit: boolean,
  globalShortcuts: boolean,
  shortcutKeys: among(ShortcutModes),
  autoUpdateCheck: boolean,
  hideOnFullscreen: boolean,
  quietOnStart: boolean,
  displayMonitor: monitorName,
});

/** The fields of a cat's look that the second cat shares with the first. */
const LookKeys = Object.freeze(['sauce', 'eyeColor', 'collar', 'blush', 'whiskers', 'scale', 'gloveColor', 'personality', 'photo', 'photoStyle']);

/**
 * The stored value of a key as it may be used, or undefined when it may not (or the key has no
 * check: such keys are carried as they are).
 * @param {string} key
 * @param {unknown} value
 */
export function checkedSetting(key, value) {
  const check = Object.hasOwn(SettingChecks, key) ? SettingChecks[key] : null;
  return check ? check(value) : value;
}

/**
 * The base colour of a keyboard style, the only colour its record may carry.
 * @param {number} style a checked keyboardStyle
 */
export const keyboardBase = (style) => KeyboardStyleTable[style].base;

/**
 * The second cat's look: `base` (a fresh copy of the default look) with each stored field that
 * passes the first cat's check of the same name; other stored fields are carried.
 * @param {Record<string, any>} base
 * @param {unknown} stored
 */
export function overlayLook(base, stored) {
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return base;
  const look = /** @type {Record<string, unknown>} */ (stored);
  for (const key of Object.keys(look)) {
    if (key === '__proto__') continue;
    if (!LookKeys.includes(key)) {
      base[key] = look[key];
      continue;
    }
    const value = SettingChecks[key](look[key]);
    if (value !== undefined) base[key] = value;
  }
  return base;
}

/**
 * The stored window size: null when it names none (missing, or 0 as "keep the current size");
 * the default when it is not a size the settings offer; else the size, rounded.
 * @param {unknown} w @param {unknown} h
 * @param {{w: number, h: number}} fallback
 * @returns {{w: number, h: number} | null}
 */
export function checkWindowSize(w, h, fallback) {
  if (w === undefined || h === undefined || w === 0 || h === 0) return null;
  return sizeWithinLimits(w, h) ?? { ...fallback };
}

/**
 * A window size within the settings window's limits, rounded; null when either side is not a
 * finite number or lies outside them.
 * @param {unknown} w @param {unknown} h
 * @returns {{w: number, h: number} | null}
 */
export function sizeWithinLimits(w, h) {
  const L = WindowSizeLimits;
  if (typeof w !== 'number' || typeof h !== 'number') return null;
  const rw = Math.round(w);
  const rh = Math.round(h);
  if (!(rw >= L.minW && rw <= L.maxW && rh >= L.minH && rh <= L.maxH)) return null;
  return { w: rw, h: rh };
}
