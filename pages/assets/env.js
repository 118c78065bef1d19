// @ts-check
// The page's outside world: clocks, randomness, storage and timers. Stateful modules take an
// optional env so tests can script a whole afternoon in milliseconds; whatever a caller leaves
// out falls back to the browser's own facility, looked up only when first used.

/**
 * @typedef {object} KeyValueStorage
 * @property {(key: string) => (string | null)} getItem
 * @property {(key: string, value: string) => void} setItem
 */

/**
 * @typedef {object} Env
 * @property {() => number} [now]        monotonic milliseconds since the page started
 * @property {() => Date} [date]         the current local wall-clock date
 * @property {() => number} [random]     uniform in [0, 1)
 * @property {KeyValueStorage} [storage] the pages' shared persistent key-value storage
 * @property {(fn: () => void, ms: number) => any} [setTimeout]
 * @property {any} [Audio]
 * @property {any} [speechSynthesis]
 * @property {any} [SpeechSynthesisUtterance]
 * @property {any} [Image]
 */

/**
 * @typedef {object} ResolvedEnv
 * @property {() => number} now
 * @property {() => Date} date
 * @property {() => number} random
 * @property {KeyValueStorage} storage
 * @property {(fn: () => void, ms: number) => any} setTimeout
 */

/** Storage for hosts without one (Node, a sandboxed frame): kept in memory only. */
class MemoryStorage {
  constructor() {
    /** @type {Map<string, string>} */
    this.items = new Map();
  }
  /** @param {string} key */
  getItem(key) {
    const v = this.items.get(key);
    return v === undefined ? null : v;
  }
  /** @param {string} key @param {string} value */
  setItem(key, value) {
    this.items.set(key, String(value));
  }
}

/** @type {KeyValueStorage | null} */
let fallbackStorage = null;

/** @returns {KeyValueStorage} */
function defaultStorage() {
  try {
    const ls = /** @type {any} */ (globalThis).localStorage;
    if (ls) return ls;
  } catch {
    // Reading localStorage throws where storage is disabled; fall through.
  }
  if (!fallbackStorage) fallbackStorage = new MemoryStorage();
  return fallbackStorage;
}

/**
 * Fills the gaps of an env with the browser defaults. Defaults are bound lazily so that
 * importing a module never touches a browser global.
 * @param {Env} [env]
 * @returns {ResolvedEnv}
 */
export function resolveEnv(env = {}) {
  return {
    now: env.now ?? (() => globalThis.performance.now()),
    date: env.date ?? (() => new Date()),
    random: env.random ?? Math.random,
    get storage() {
      return env.storage ?? defaultStorage();
    },
    setTimeout: env.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms)),
  };
}

/**
 * Reads the text stored under a key; a storage that throws reads as empty.
 * @param {KeyValueStorage} storage
 * @param {string} key
 * @returns {string | null}
 */
export function readStored(storage, key) {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/**
 * Parses stored JSON and returns it only when it is a plain object (not null, not an array).
 * @param {string | null} text
 * @returns {Record<string, any> | null}
 */
export function parseStoredObject(text) {
  if (typeof text !== 'string' || text === '') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  return value;
}

/**
 * Writes a record; a refused write (quota, disabled storage) answers false and is not raised.
 * @param {KeyValueStorage} storage
 * @param {string} key
 * @param {string} text
 * @returns {boolean}
 */
export function writeStored(storage, key, text) {
  try {
    storage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/**
 * A stored number cleaned for a counter: finite and at least `min`, else the fallback.
 * @param {unknown} value
 * @param {number} fallback
 * @param {number} [min]
 * @returns {number}
 */
export function cleanNumber(value, fallback, min = 0) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.max(min, value);
}

/**
 * Writes a record that changes every frame at most once per interval (wall clock) while it is
 * dirty; a forced save writes at once. A refused write keeps it dirty for the next save.
 */
export class ThrottledWriter {
  /**
   * @param {ResolvedEnv} env
   * @param {string} key
   * @param {number} [intervalMs]
   */
  constructor(env, key, intervalMs = 4000) {
    this.env = env;
    this.key = key;
    this.intervalMs = intervalMs;
    this.dirty = false;
    /** Wall-clock time of the last successful write; none yet, so the first one goes at once. */
    this.lastWriteAt = -Infinity;
  }

  /**
   * @param {boolean} force
   * @param {() => string} serialize the whole record's text, built only when it is written
   */
  save(force, serialize) {
    const wall = this.env.date().getTime();
    const elapsed = wall - this.lastWriteAt;
    // A clock set back restarts the throttle instead of holding writes until it catches up.
    if (!force && !(this.dirty && (elapsed >= this.intervalMs || elapsed < 0))) return;
    if (writeStored(this.env.storage, this.key, serialize())) {
      this.lastWriteAt = wall;
      this.dirty = false;
    }
  }
}
