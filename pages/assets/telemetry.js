// @ts-check
// Typing statistics: one record per local calendar day, the streak of days in use and the
// late-night flag, kept under `mewlin-telemetry`. The stage owns the one live tracker; the
// dashboard only reads the stored record and summarises it.

import { resolveEnv, readStored, parseStoredObject, cleanNumber, ThrottledWriter } from './env.js';

export const TelemetryStorageKey = 'mewlin-telemetry';

/** Input newer than this keeps the user "active". */
const ACTIVE_IDLE_MS = 30000;
/** The keys-per-minute window; an entry exactly this old still counts. */
const KPM_WINDOW_MS = 60000;

/**
 * @typedef {object} DayRecord
 * @property {number} keys
 * @property {number} clicks
 * @property {number} moves
 * @property {number} activeMs
 * @property {number} peakKpm
 * @property {number} pets
 * @property {number} coffee
 */

/**
 * @typedef {object} TelemetryRecord
 * @property {number} version
 * @property {string} firstDay
 * @property {string} lastDay
 * @property {number} streak
 * @property {Record<string, DayRecord>} days
 * @property {boolean} nightEver
 */

/**
 * @typedef {DayRecord & { date: string }} DatedDayRecord
 */

/**
 * @typedef {object} TelemetrySummary
 * @property {string} today
 * @property {DayRecord} todayRec
 * @property {string} firstDay
 * @property {number} streak
 * @property {number} totalDays
 * @property {number} totalKeys
 * @property {number} totalPets
 * @property {number} totalCoffee
 * @property {number} peakKpm
 * @property {number} totalActiveMs
 * @property {DatedDayRecord[]} recent
 * @property {string[]} unlocked
 */

const DAY_COUNTERS = /** @type {const} */ (['keys', 'clicks', 'moves', 'activeMs', 'peakKpm', 'pets', 'coffee']);

/**
 * @typedef {object} Achievement
 * @property {string} id
 * @property {string} name
 * @property {string} desc
 * @property {string} icon
 */

/** @type {ReadonlyArray<Readonly<Achievement>>} */
export const AchievementTable = Object.freeze([
  { id: 'first', name: '初次见面', desc: '按下第一个键', icon: '①' },
  { id: 'k100', name: '敲键新手', desc: '累计 100 次按键', icon: '百' },
  { id: 'k1000', name: '打字达人', desc: '累计 1,000 次按键', icon: '千' },
  { id: 'k10000', name: '键盘侠', desc: '累计 10,000 次按键', icon: '万' },
  { id: 'k50000', name: '人键合一', desc: '累计 50,000 次按键', icon: '∞' },
  { id: 'speed60', name: '手指翻飞', desc: '峰值达到 60 键/分钟', icon: '↗' },
  { id: 'speed120', name: '无影手', desc: '峰值达到 120 键/分钟', icon: '⚡' },
  { id: 'd3', name: '三日之约', desc: '连续陪伴 3 天', icon: '三' },
  { id: 'd7', name: '一周之约', desc: '连续陪伴 7 天', icon: '七' },
  { id: 'd30', name: '月度之约', desc: '连续陪伴 30 天', icon: '卅' },
  { id: 'night', name: '夜猫子', desc: '凌晨 0–5 点仍在打字', icon: '☾' },
  { id: 'pet50', name: '撸猫达人', desc: '摸头 50 次', icon: '♡' },
  { id: 'coffee10', name: '咖啡品鉴家', desc: '陪猫喝 10 杯咖啡', icon: '☕' },
].map((row) => Object.freeze(row)));

/**
 * Unlock conditions by achievement id. Recomputed for every summary, so the streak ones
 * follow the current streak rather than the best one.
 * @type {Readonly<Record<string, (s: TelemetrySummary, nightEver: boolean) => boolean>>}
 */
const AchievementTests = Object.freeze({
  first: (s) => s.totalKeys >= 1,
  k100: (s) => s.totalKeys >= 100,
  k1000: (s) => s.totalKeys >= 1000,
  k10000: (s) => s.totalKeys >= 10000,
  k50000: (s) => s.totalKeys >= 50000,
  speed60: (s) => s.peakKpm >= 60,
  speed120: (s) => s.peakKpm >= 120,
  d3: (s) => s.streak >= 3,
  d7: (s) => s.streak >= 7,
  d30: (s) => s.streak >= 30,
  night: (_s, nightEver) => nightEver,
  pet50: (s) => s.totalPets >= 50,
  coffee10: (s) => s.totalCoffee >= 10,
});

/** @param {number} n */
const pad2 = (n) => String(n).padStart(2, '0');

/** How long a local date worked out stays trusted, so a change of time zone shows soon. */
const DayKeyTrustMs = 60_000;
/** The last local date worked out, and the times [from, to) it holds for. */
const lastDay = { key: '', from: 0, to: 0 };

/**
 * The local calendar date of a Date as zero-padded YYYY-MM-DD, so text order is date order.
 * The stage asks several times a frame, and the web view's local time costs tens of
 * microseconds a call, so a date found holds until the next local midnight or for a minute.
 * @param {Date} date
 * @returns {string}
 */
export function localDayKey(date) {
  const t = date.getTime();
  if (t >= lastDay.from && t < lastDay.to) return lastDay.key;
  const y = date.getFullYear();
  const m = date.getMonth();
  const d = date.getDate();
  const key = `${String(y).padStart(4, '0')}-${pad2(m + 1)}-${pad2(d)}`;
  if (Number.isNaN(t)) return key;
  lastDay.key = key;
  lastDay.from = t;
  const midnight = new Date(t);
  midnight.setHours(24, 0, 0, 0);
  lastDay.to = Math.min(t + DayKeyTrustMs, midnight.getTime());
  return key;
}

const DAY_KEY_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * Days since 1970-01-01 of a proleptic Gregorian date. Plain arithmetic on the calendar date,
 * so daylight-saving shifts and time zones cannot make the difference of two days fractional.
 * @param {number} y
 * @param {number} m 1..12
 * @param {number} d
 */
function civilDayNumber(y, m, d) {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

/**
 * The day number of a YYYY-MM-DD text naming a real calendar date, else null.
 * @param {unknown} key
 * @returns {number | null}
 */
function dayNumber(key) {
  if (typeof key !== 'string') return null;
  const m = DAY_KEY_PATTERN.exec(key);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1) return null;
  const first = civilDayNumber(year, month, 1);
  const nextFirst = month === 12 ? civilDayNumber(year + 1, 1, 1) : civilDayNumber(year, month + 1, 1);
  if (day > nextFirst - first) return null;
  return first + day - 1;
}

/**
 * Whether a value is a YYYY-MM-DD text of a real calendar date.
 * @param {unknown} key
 * @returns {key is string}
 */
export function isDayKey(key) {
  return dayNumber(key) !== null;
}

/** @returns {DayRecord} */
function emptyDay() {
  return { keys: 0, clicks: 0, moves: 0, activeMs: 0, peakKpm: 0, pets: 0, coffee: 0 };
}

/**
 * A stored day entry with every counter made a finite number >= 0; other fields ride along.
 * Spreading defines own properties, so a stored "__proto__" field stays a plain field.
 * @param {Record<string, any>} stored
 * @returns {DayRecord}
 */
function cleanDay(stored) {
  /** @type {Record<string, number>} */
  const counters = {};
  for (const name of DAY_COUNTERS) counters[name] = cleanNumber(stored[name], 0);
  return /** @type {DayRecord} */ ({ ...stored, ...counters });
}

/**
 * Only date-keyed object entries survive; anything else could not be counted or ordered.
 * @param {unknown} stored
 * @returns {Record<string, DayRecord>}
 */
function cleanDays(stored) {
  /** @type {Record<string, DayRecord>} */
  const days = {};
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return days;
  for (const [key, value] of Object.entries(stored)) {
    // Date keys never collide with Object.prototype names, so plain assignment is safe here.
    if (!isDayKey(key)) continue;
    if (value === null || typeof value !== 'object' || Array.isArray(value)) continue;
    days[key] = cleanDay(value);
  }
  return days;
}

/**
 * The default record for a given day.
 * @param {string} today
 * @returns {TelemetryRecord}
 */
function defaultRecord(today) {
  return { version: 1, firstDay: today, lastDay: '', streak: 0, days: {}, nightEver: false };
}

/**
 * Loads the stored record; anything unreadable falls back to the defaults, never throws.
 * @param {import('./env.js').Env} [env]
 * @returns {TelemetryRecord}
 */
export function loadTelemetryRecord(env) {
  const e = resolveEnv(env);
  const record = defaultRecord(localDayKey(e.date()));
  const stored = parseStoredObject(readStored(e.storage, TelemetryStorageKey));
  if (!stored) return record;
  if (isDayKey(stored.firstDay)) record.firstDay = stored.firstDay;
  if (isDayKey(stored.lastDay)) record.lastDay = stored.lastDay;
  if (Number.isInteger(stored.streak) && stored.streak >= 0) record.streak = stored.streak;
  record.days = cleanDays(stored.days);
  record.nightEver = stored.nightEver === true;
  return record;
}

/**
 * @param {TelemetryRecord} record
 * @param {import('./env.js').Env} [env]
 * @returns {TelemetrySummary}
 */
export function summarizeTelemetry(record, env) {
  const e = resolveEnv(env);
  const today = localDayKey(e.date());
  const days = record.days ?? {};
  const keys = Object.keys(days).sort();
  let totalKeys = 0;
  let totalPets = 0;
  let totalCoffee = 0;
  let peakKpm = 0;
  let totalActiveMs = 0;
  for (const key of keys) {
    const d = days[key];
    totalKeys += d.keys;
    totalPets += d.pets;
    totalCoffee += d.coffee;
    totalActiveMs += d.activeMs;
    if (d.peakKpm > peakKpm) peakKpm = d.peakKpm;
  }
  const todayStored = Object.prototype.hasOwnProperty.call(days, today) ? days[today] : null;
  /** @type {TelemetrySummary} */
  const summary = {
    today,
    todayRec: todayStored ? { ...todayStored } : emptyDay(),
    firstDay: record.firstDay,
    streak: record.streak,
    totalDays: keys.length,
    totalKeys,
    totalPets,
    totalCoffee,
    peakKpm,
    totalActiveMs,
    // The last seven recorded days, whatever the gaps between them.
    recent: keys.slice(-7).map((date) => ({ ...days[date], date })),
    unlocked: [],
  };
  const nightEver = record.nightEver === true;
  summary.unlocked = AchievementTable.filter((a) => AchievementTests[a.id](summary, nightEver)).map((a) => a.id);
  return summary;
}

/**
 * The summary of the stored record; the dashboard calls it on every refresh.
 * @param {import('./env.js').Env} [env]
 * @returns {TelemetrySummary}
 */
export function readTelemetrySummary(env) {
  return summarizeTelemetry(loadTelemetryRecord(env), env);
}

/** The stage's live tracker: counts input and pose changes into today's record. */
export class TypingTelemetry {
  /** @param {import('./env.js').Env} [env] */
  constructor(env) {
    this.env = resolveEnv(env);
    /** @type {TelemetryRecord} */
    this.record = loadTelemetryRecord(env);
    /** Monotonic times of the key presses of the trailing minute. @type {number[]} */
    this.keyTimes = [];
    /** The day entry the key times belong to. @type {DayRecord | null} */
    this.keyDay = null;
    this.writer = new ThrottledWriter(this.env, TelemetryStorageKey);
  }

  /**
   * Today's entry, created on first touch; also advances or restarts the streak on a new day.
   * @returns {DayRecord}
   */
  touchDay() {
    const r = this.record;
    const today = localDayKey(this.env.date());
    if (!Object.prototype.hasOwnProperty.call(r.days, today)) r.days[today] = emptyDay();
    // `lastDay` is the latest day counted, and day keys sort as dates. A clock set back is no
    // new day, and coming forward again to a day already counted is none either, so the
    // streak waits for the day after it and `lastDay` never moves back.
    if (today > r.lastDay) {
      const last = dayNumber(r.lastDay);
      r.streak = last !== null && dayNumber(today) === last + 1 ? r.streak + 1 : 1;
      r.lastDay = today;
      this.writer.dirty = true;
    }
    return r.days[today];
  }

  onKey() {
    const day = this.touchDay();
    day.keys += 1;
    this.writer.dirty = true;
    const hour = this.env.date().getHours();
    if (hour >= 0 && hour <= 4) this.record.nightEver = true;
    const now = this.env.now();
    const q = this.keyTimes;
    // Each day's peak is its own: the old day's presses leave the window at the change of day.
    if (day !== this.keyDay) {
      q.length = 0;
      this.keyDay = day;
    }
    q.push(now);
    while (q.length > 0 && now - q[0] > KPM_WINDOW_MS) q.shift();
    if (q.length > day.peakKpm) day.peakKpm = q.length;
    this.save(false);
  }

  onClick() {
    this.touchDay().clicks += 1;
    this.writer.dirty = true;
    this.save(false);
  }

  onPet() {
    this.touchDay().pets += 1;
    this.writer.dirty = true;
    this.save(false);
  }

  onCoffee() {
    this.touchDay().coffee += 1;
    this.writer.dirty = true;
    this.save(true);
  }

  /**
   * One animation frame.
   * @param {number} dtMs frame time, capped by the stage
   * @param {number} idleMs time since the last user input
   */
  tick(dtMs, idleMs) {
    if (idleMs < ACTIVE_IDLE_MS) {
      this.touchDay().activeMs += dtMs;
      this.writer.dirty = true;
    }
    this.save(false);
  }

  /** Writes the record now if it holds anything unsaved: before the stage goes or hides. */
  flush() {
    if (this.writer.dirty) this.save(true);
  }

  /**
   * Writes the whole record, at most once every 4000 ms unless forced. A refused write keeps
   * the record dirty so the next save tries again.
   * @param {boolean} [force]
   */
  save(force = false) {
    this.writer.save(force, () => {
      const r = this.record;
      return JSON.stringify({
        version: 1,
        firstDay: r.firstDay,
        lastDay: r.lastDay,
        streak: r.streak,
        days: r.days,
        nightEver: r.nightEver,
      });
    });
  }
}
