// @ts-check
// Experience, level and bond, kept under `mewlin-growth`. The stage owns the one live tracker;
// the settings window and the dashboard read the stored record through readGrowthSnapshot.

import { resolveEnv, readStored, parseStoredObject, cleanNumber, ThrottledWriter } from './env.js';
import { localDayKey, isDayKey } from './telemetry.js';

export const GrowthStorageKey = 'mewlin-growth';

export const MAX_LEVEL = 30;
const MAX_BOND = 100;
/** Every this many key presses earn one experience point. */
const KEYS_PER_EXP = 10;

/**
 * @typedef {object} GrowthRecord
 * @property {number} version
 * @property {number} exp
 * @property {number} bond
 * @property {number} level
 * @property {string} firstDay
 * @property {string} lastActiveDay
 * @property {number} totalPets
 * @property {number} totalCoffee
 */

/**
 * @typedef {object} LevelDecor
 * @property {boolean} scarf
 * @property {boolean} crown
 * @property {boolean} medal
 */

/**
 * @typedef {object} LevelProgress
 * @property {number} level
 * @property {number} progress   0..1 through the current level
 * @property {number} expToNext
 */

/**
 * @typedef {GrowthRecord & LevelProgress & { title: string, decor: LevelDecor, today: string }} GrowthSnapshot
 */

/** Titles by level; levels past the end keep the last one. */
export const LevelTitles = Object.freeze([
  '初来乍到',
  '混个脸熟',
  '有点黏人',
  '形影不离',
  '心有灵犀',
  '最佳拍档',
  '灵魂伙伴',
  '命中注定',
  '一辈子',
]);

/**
 * Total experience at which a level begins.
 * @param {number} level
 */
export function levelThreshold(level) {
  return 50 * level * (level - 1);
}

/**
 * @param {number} exp
 * @returns {number} 1..30
 */
export function levelForExp(exp) {
  let level = 1;
  while (level < MAX_LEVEL && levelThreshold(level + 1) <= exp) level += 1;
  return level;
}

/**
 * Level and the way to the next one. At the top level the next counts as one more, so the
 * bar still fills until that threshold and then stays full.
 * @param {number} exp
 * @returns {LevelProgress}
 */
export function levelProgress(exp) {
  const level = levelForExp(exp);
  const base = levelThreshold(level);
  const next = levelThreshold(level + 1);
  const progress = Math.min(1, Math.max(0, (exp - base) / Math.max(1, next - base)));
  return { level, progress, expToNext: Math.max(0, next - exp) };
}

/** @param {number} level */
export function levelTitle(level) {
  const i = Math.min(LevelTitles.length - 1, Math.max(0, level - 1));
  return LevelTitles[i];
}

/**
 * Decorations the renderer draws on the cat.
 * @param {number} level
 * @returns {LevelDecor}
 */
export function levelDecor(level) {
  return { scarf: level >= 3, crown: level >= 5, medal: level >= 8 };
}

/**
 * @param {string} today
 * @returns {GrowthRecord}
 */
function defaultRecord(today) {
  return { version: 1, exp: 0, bond: 0, level: 1, firstDay: today, lastActiveDay: '', totalPets: 0, totalCoffee: 0 };
}

/**
 * Loads the stored record, cleaning every field; unreadable text gives the defaults.
 * @param {import('./env.js').Env} [env]
 * @returns {GrowthRecord}
 */
export function loadGrowthRecord(env) {
  const e = resolveEnv(env);
  const record = defaultRecord(localDayKey(e.date()));
  const stored = parseStoredObject(readStored(e.storage, GrowthStorageKey));
  if (!stored) return record;
  record.exp = cleanNumber(stored.exp, 0);
  record.bond = Math.min(MAX_BOND, cleanNumber(stored.bond, 0));
  record.level = cleanNumber(stored.level, 1, 1);
  if (isDayKey(stored.firstDay)) record.firstDay = stored.firstDay;
  if (isDayKey(stored.lastActiveDay)) record.lastActiveDay = stored.lastActiveDay;
  record.totalPets = cleanNumber(stored.totalPets, 0);
  record.totalCoffee = cleanNumber(stored.totalCoffee, 0);
  return record;
}

/**
 * A record's snapshot; the level is derived from `exp`, never taken from the stored field.
 * @param {GrowthRecord} record
 * @param {string} today
 * @returns {GrowthSnapshot}
 */
function snapshotOf(record, today) {
  const p = levelProgress(record.exp);
  return {
    ...record,
    level: p.level,
    progress: p.progress,
    expToNext: p.expToNext,
    title: levelTitle(p.level),
    decor: levelDecor(p.level),
    today,
  };
}

/**
 * @param {import('./env.js').Env} [env]
 * @returns {GrowthSnapshot}
 */
export function readGrowthSnapshot(env) {
  const e = resolveEnv(env);
  return snapshotOf(loadGrowthRecord(env), localDayKey(e.date()));
}

/** The stage's live tracker. */
export class GrowthTracker {
  /**
   * @param {import('./env.js').Env} [env]
   * @param {(level: number) => void} [onLevelUp] page-local level-up notification
   */
  constructor(env, onLevelUp) {
    this.env = resolveEnv(env);
    this.onLevelUp = onLevelUp;
    /** @type {GrowthRecord} */
    this.record = loadGrowthRecord(env);
    /** Key presses towards the next point; not stored, so a few are lost at every exit. */
    this.keyCounter = 0;
    this.writer = new ThrottledWriter(this.env, GrowthStorageKey);
  }

  /**
   * @param {number} exp
   * @param {number} [bond]
   */
  add(exp, bond = 0) {
    const r = this.record;
    const before = levelForExp(r.exp);
    r.exp += exp;
    r.bond = Math.min(MAX_BOND, Math.max(0, r.bond + bond));
    const after = levelForExp(r.exp);
    this.writer.dirty = true;
    // Several levels at once still make one announcement, with the final level.
    if (after > before) {
      r.level = after;
      this.onLevelUp?.(after);
    }
  }

  /**
   * One animation frame: grants the daily bonus on the first frame of each day. Day keys sort
   * as dates, so a clock set back earns nothing, nor does coming forward again to the day
   * already granted; `lastActiveDay` stays the latest day granted.
   */
  tick() {
    const today = localDayKey(this.env.date());
    const last = this.record.lastActiveDay;
    if (last === '' || today > last) {
      this.record.lastActiveDay = today;
      this.add(20, 2);
    }
    this.save(false);
  }

  onKey() {
    this.keyCounter += 1;
    if (this.keyCounter >= KEYS_PER_EXP) {
      this.keyCounter = 0;
      this.add(1);
    }
    this.save(false);
  }

  onPet() {
    this.record.totalPets += 1;
    this.add(3, 1);
    this.save(false);
  }

  onCoffee() {
    this.record.totalCoffee += 1;
    this.add(5, 1);
    this.save(true);
  }

  /** @returns {GrowthSnapshot} */
  snapshot() {
    return snapshotOf(this.record, localDayKey(this.env.date()));
  }

  /** Writes the record now if it holds anything unsaved: before the stage goes or hides. */
  flush() {
    if (this.writer.dirty) this.save(true);
  }

  /**
   * Writes the whole record, at most once every 4000 ms unless forced; a refused write keeps
   * the record dirty for the next save.
   * @param {boolean} [force]
   */
  save(force = false) {
    this.writer.save(force, () => {
      const r = this.record;
      return JSON.stringify({
        version: 1,
        exp: r.exp,
        bond: r.bond,
        level: r.level,
        firstDay: r.firstDay,
        lastActiveDay: r.lastActiveDay,
        totalPets: r.totalPets,
        totalCoffee: r.totalCoffee,
      });
    });
  }
}
