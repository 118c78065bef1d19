import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { scriptedEnv as makeEnv } from './scriptedEnv.js';
import {
  TypingTelemetry,
  summarizeTelemetry,
  readTelemetrySummary,
  localDayKey,
  AchievementTable,
} from '../../pages/assets/telemetry.js';

const KEY = 'mewlin-telemetry';

const scriptedEnv = (at, stored) => makeEnv(KEY, at, stored);

const zeroDay = { keys: 0, clicks: 0, moves: 0, activeMs: 0, peakKpm: 0, pets: 0, coffee: 0 };
const record = (fields) => JSON.stringify({ version: 1, firstDay: '2026-01-01', lastDay: '', streak: 0, days: {}, nightEver: false, ...fields });

describe('localDayKey', () => {
  it('zero-pads the local date', () => {
    assert.equal(localDayKey(new Date(2026, 2, 7, 23, 59)), '2026-03-07');
    assert.equal(localDayKey(new Date(987, 0, 1)), '0987-01-01');
  });

  it('answers each time its own date, asked in any order, across midnight', () => {
    const year50 = new Date(2000, 5, 30, 23, 59, 59);
    year50.setFullYear(50);
    const cases = [
      [new Date(2026, 11, 31, 23, 59, 30), '2026-12-31'],
      [new Date(2026, 11, 31, 23, 59, 59, 999), '2026-12-31'],
      [new Date(2027, 0, 1, 0, 0, 0), '2027-01-01'],
      [new Date(2027, 0, 1, 0, 0, 40), '2027-01-01'],
      [new Date(2026, 11, 31, 23, 59, 59), '2026-12-31'], // a clock set back
      [new Date(2027, 0, 1, 0, 0, 10), '2027-01-01'],
      [year50, '0050-06-30'],
      [new Date(year50.getTime() + 1000), '0050-07-01'],
    ];
    for (const [date, want] of cases) assert.equal(localDayKey(/** @type {Date} */ (date)), want, String(date));
  });
});

describe('day roll-over and streak', () => {
  it('first start with empty storage creates today on the first frame', () => {
    const env = scriptedEnv();
    const t = new TypingTelemetry(env);
    t.tick(16, 0);
    assert.deepEqual(t.record, {
      version: 1,
      firstDay: '2026-03-07',
      lastDay: '2026-03-07',
      streak: 1,
      days: { '2026-03-07': { ...zeroDay, activeMs: 16 } },
      nightEver: false,
    });
    assert.deepEqual(env.stored(), t.record);
  });

  const cases = [
    // name, lastDay, streak, now, expected streak
    ['next day', '2026-03-07', 4, '2026-03-08T09:00:00', 5],
    ['one day skipped', '2026-03-07', 4, '2026-03-09T09:00:00', 1],
    ['same day', '2026-03-07', 4, '2026-03-07T23:59:00', 4],
    ['into March of a common year', '2026-02-28', 2, '2026-03-01T00:00:00', 3],
    ['over a leap day', '2024-02-28', 2, '2024-03-01T00:00:00', 1],
    ['over new year', '2025-12-31', 9, '2026-01-01T00:30:00', 10],
    ['never used before', '', 0, '2026-03-07T09:00:00', 1],
  ];
  for (const [name, lastDay, streak, now, expected] of cases) {
    it(name, () => {
      const env = scriptedEnv(now, { [KEY]: record({ lastDay, streak }) });
      const t = new TypingTelemetry(env);
      t.onClick();
      const today = now.slice(0, 10);
      assert.equal(t.record.streak, expected);
      assert.equal(t.record.lastDay, today);
      assert.equal(t.record.days[today].clicks, 1);
    });
  }

  it('notices midnight while running; the new day starts its own peak', () => {
    const env = scriptedEnv('2026-03-07T23:59:30');
    const t = new TypingTelemetry(env);
    for (let i = 0; i < 120; i += 1) {
      t.onKey();
      env.advance(250);
    }
    t.onKey();
    env.advance(500);
    t.onKey();
    assert.equal(t.record.streak, 2);
    assert.deepEqual(t.record.days['2026-03-07'], { ...zeroDay, keys: 120, peakKpm: 120 });
    assert.deepEqual(t.record.days['2026-03-08'], { ...zeroDay, keys: 2, peakKpm: 2 });
  });
});

describe('a clock that moves back and forth', () => {
  const cases = [
    // name, stored streak (last counted 2026-03-07), local times of use in order, streak after
    ['back a day and forward again', 2, ['03-07T10', '03-06T10', '03-07T10:05'], 2],
    ['back, then on to the day after the last one counted', 2, ['03-07T10', '03-05T10', '03-08T09'], 3],
    ['set back and staying there over midnight', 2, ['03-07T10', '03-05T23:59', '03-06T00:01'], 2],
    ['set back, then a day skipped', 2, ['03-07T10', '03-06T10', '03-09T09'], 1],
    ['to and fro cannot grow the streak', 1, ['03-07T10', '03-06T10', '03-07T10', '03-06T11', '03-07T11', '03-06T12', '03-07T12'], 1],
  ];
  for (const [name, streak, times, expected] of cases) {
    it(name, () => {
      const env = scriptedEnv(`2026-${times[0]}:00`, { [KEY]: record({ lastDay: '2026-03-07', streak }) });
      const t = new TypingTelemetry(env);
      for (const time of times) {
        env.setClock(`2026-${time}:00`);
        t.tick(16, 0);
        t.onKey();
      }
      assert.equal(t.record.streak, expected);
      assert.ok(t.record.lastDay >= '2026-03-07', `lastDay ${t.record.lastDay} moved back`);
      // The keys of a day set back still count, on the date the clock showed.
      const keys = Object.values(t.record.days).reduce((n, d) => n + d.keys, 0);
      assert.equal(keys, times.length);
    });
  }

  it('back and forth unlocks no streak badge', () => {
    const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: record({ lastDay: '2026-03-07', streak: 2 }) });
    const t = new TypingTelemetry(env);
    for (const day of ['06', '07', '06', '07', '06', '07', '06', '07']) {
      env.setClock(`2026-03-${day}T10:00:00`);
      t.tick(16, 0);
    }
    t.flush();
    assert.deepEqual(readTelemetrySummary(env).unlocked.filter((id) => id.startsWith('d')), []);
    assert.equal(env.stored().streak, 2);
  });
});

describe('keys per minute', () => {
  const spread = (n, overMs) => Array.from({ length: n }, (_, i) => (i * overMs) / (n - 1));
  const cases = [
    ['70 presses over 50 s', spread(70, 50000), 70],
    ['70 presses over 140 s', spread(70, 140000), 30],
    ['an entry exactly 60000 ms old stays', [0, 60000], 2],
    ['an entry 60001 ms old goes', [0, 60001], 1],
  ];
  for (const [name, times, peak] of cases) {
    it(name, () => {
      const env = scriptedEnv();
      const t = new TypingTelemetry(env);
      for (const at of times) {
        env.advance(at - env.mono);
        t.onKey();
      }
      assert.equal(t.record.days['2026-03-07'].peakKpm, peak);
      assert.equal(t.record.days['2026-03-07'].keys, times.length);
    });
  }
});

describe('night flag', () => {
  for (const [at, night] of [
    ['2026-03-07T04:59:59', true],
    ['2026-03-07T05:00:00', false],
    ['2026-03-07T00:00:00', true],
    ['2026-03-07T23:59:59', false],
  ]) {
    it(`key at ${at.slice(11)} ${night ? 'sets' : 'does not set'} it`, () => {
      const t = new TypingTelemetry(scriptedEnv(at));
      t.onClick();
      assert.equal(t.record.nightEver, false, 'clicks never set it');
      t.onKey();
      assert.equal(t.record.nightEver, night);
    });
  }
});

describe('active time', () => {
  for (const [idle, added] of [
    [29999, 16],
    [30000, 0],
  ]) {
    it(`idle ${idle} ms adds ${added}`, () => {
      const t = new TypingTelemetry(scriptedEnv());
      t.tick(16, idle);
      if (added) assert.equal(t.record.days['2026-03-07'].activeMs, added);
      else assert.deepEqual(t.record.days, {}, 'an idle frame does not touch the day');
    });
  }
});

describe('writes', () => {
  it('throttles to one write per 4000 ms and writes coffee at once', () => {
    const env = scriptedEnv();
    const t = new TypingTelemetry(env);
    t.onKey();
    assert.equal(env.writes, 1, 'first change is written at once');
    env.advance(1000);
    t.onKey();
    env.advance(2999);
    t.onClick();
    assert.equal(env.writes, 1);
    assert.equal(env.stored().days['2026-03-07'].keys, 1);
    env.advance(1);
    t.tick(16, 0);
    assert.equal(env.writes, 2);
    assert.deepEqual(env.stored(), t.record);
    env.advance(500);
    t.onCoffee();
    assert.equal(env.writes, 3);
    assert.equal(env.stored().days['2026-03-07'].coffee, 1);
    env.advance(5000);
    t.tick(16, 40000);
    assert.equal(env.writes, 3, 'nothing changed, nothing written');
  });

  it('flush writes what the throttle holds back, and nothing when all is written', () => {
    const env = scriptedEnv();
    const t = new TypingTelemetry(env);
    t.flush();
    assert.equal(env.writes, 0, 'a fresh record is not written');
    t.onKey();
    env.advance(100);
    t.onKey();
    t.onClick();
    assert.equal(env.writes, 1);
    t.flush();
    assert.equal(env.writes, 2);
    assert.deepEqual(env.stored(), t.record);
    t.flush();
    assert.equal(env.writes, 2);
    // A refused flush leaves the counts for the next save.
    t.onKey();
    env.failWrites = true;
    t.flush();
    env.failWrites = false;
    t.flush();
    assert.equal(env.stored().days['2026-03-07'].keys, 3);
  });

  it('a clock set back does not hold writes back', () => {
    const env = scriptedEnv();
    const t = new TypingTelemetry(env);
    t.onKey();
    env.setClock('2026-03-07T09:00:00');
    t.onKey();
    assert.equal(env.writes, 2);
    assert.equal(env.stored().days['2026-03-07'].keys, 2);
  });

  it('a refused write is swallowed and retried at the next save', () => {
    const env = scriptedEnv();
    const t = new TypingTelemetry(env);
    t.onKey();
    env.failWrites = true;
    env.advance(5000);
    t.onKey();
    t.onCoffee();
    assert.equal(env.stored().days['2026-03-07'].keys, 1);
    env.failWrites = false;
    env.advance(1);
    t.tick(16, 0);
    assert.deepEqual(env.stored().days['2026-03-07'], { ...zeroDay, keys: 2, peakKpm: 2, coffee: 1, activeMs: 16 });
  });
});

describe('summary', () => {
  // Ten recorded days with a gap (03-06 and 03-07 missing), stored out of order.
  const dates = ['2026-03-10', '2026-03-01', '2026-03-12', '2026-03-05', '2026-03-02', '2026-03-08', '2026-03-04', '2026-03-11', '2026-03-03', '2026-03-09'];
  const days = Object.fromEntries(dates.map((d) => [d, { ...zeroDay, keys: Number(d.slice(8)), activeMs: 1000, peakKpm: Number(d.slice(8)) * 3, pets: 1, coffee: 2 }]));
  const rec = { version: 1, firstDay: '2026-03-01', lastDay: '2026-03-12', streak: 5, days, nightEver: false };

  it('totals and the last seven recorded days, whatever the gaps', () => {
    const s = summarizeTelemetry(rec, scriptedEnv('2026-03-12T08:00:00'));
    assert.deepEqual(s.recent.map((d) => d.date), ['2026-03-04', '2026-03-05', '2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11', '2026-03-12']);
    assert.equal(s.recent[0].keys, 4);
    assert.deepEqual(
      { today: s.today, firstDay: s.firstDay, streak: s.streak, totalDays: s.totalDays, totalKeys: s.totalKeys, totalPets: s.totalPets, totalCoffee: s.totalCoffee, peakKpm: s.peakKpm, totalActiveMs: s.totalActiveMs },
      { today: '2026-03-12', firstDay: '2026-03-01', streak: 5, totalDays: 10, totalKeys: 65, totalPets: 10, totalCoffee: 20, peakKpm: 36, totalActiveMs: 10000 },
    );
    assert.deepEqual(s.todayRec, days['2026-03-12']);
    s.todayRec.keys = 999;
    assert.equal(days['2026-03-12'].keys, 12, 'todayRec is a copy');
  });

  it('today without an entry gives an all-zero todayRec', () => {
    assert.deepEqual(summarizeTelemetry(rec, scriptedEnv('2026-03-13T08:00:00')).todayRec, zeroDay);
    assert.deepEqual(summarizeTelemetry({ ...rec, days: {} }, scriptedEnv()).recent, []);
  });
});

describe('achievements', () => {
  it('table has 13 frozen rows in dashboard order', () => {
    assert.deepEqual(
      AchievementTable.map((a) => a.id),
      ['first', 'k100', 'k1000', 'k10000', 'k50000', 'speed60', 'speed120', 'd3', 'd7', 'd30', 'night', 'pet50', 'coffee10'],
    );
    assert.ok(Object.isFrozen(AchievementTable) && AchievementTable.every(Object.isFrozen));
    assert.equal(AchievementTable[10].desc, '凌晨 0–5 点仍在打字');
  });

  const all = AchievementTable.map((a) => a.id);
  const cases = [
    ['nothing yet', [{}], 0, false, []],
    ['one key', [{ keys: 1 }], 0, false, ['first']],
    ['each just below', [{ keys: 99, peakKpm: 59, pets: 49, coffee: 9 }], 2, false, ['first']],
    ['sums over days', [{ keys: 60, pets: 25, coffee: 5 }, { keys: 40, pets: 25, coffee: 5 }], 0, false, ['first', 'k100', 'pet50', 'coffee10']],
    ['peak is the best day, not a sum', [{ peakKpm: 59 }, { peakKpm: 59 }], 0, false, []],
    ['middle thresholds', [{ keys: 9999, peakKpm: 119 }], 6, true, ['first', 'k100', 'k1000', 'speed60', 'd3', 'night']],
    ['every threshold met', [{ keys: 50000, peakKpm: 120, pets: 50, coffee: 10 }], 30, true, all],
  ];
  for (const [name, dayList, streak, nightEver, unlocked] of cases) {
    it(name, () => {
      const days = Object.fromEntries(dayList.map((d, i) => [`2026-03-0${i + 1}`, { ...zeroDay, ...d }]));
      const s = summarizeTelemetry({ version: 1, firstDay: '2026-03-01', lastDay: '2026-03-02', streak, days, nightEver }, scriptedEnv());
      assert.deepEqual(s.unlocked, unlocked);
    });
  }

  it('streak achievements follow the current streak', () => {
    const env = scriptedEnv('2026-03-09T08:00:00', {
      [KEY]: record({ lastDay: '2026-03-07', streak: 7, days: { '2026-03-07': { ...zeroDay, keys: 5 } } }),
    });
    assert.deepEqual(readTelemetrySummary(env).unlocked, ['first', 'd3', 'd7']);
    const t = new TypingTelemetry(env);
    t.tick(16, 0);
    assert.deepEqual(summarizeTelemetry(t.record, env).unlocked, ['first']);
  });
});

describe('bad stored records', () => {
  const fresh = { firstDay: '2026-03-07', lastDay: '', streak: 0, days: {}, nightEver: false };
  const cases = [
    ['not JSON', '{"streak": 3', fresh],
    ['cut short', record({ streak: 3 }).slice(0, 20), fresh],
    ['null', 'null', fresh],
    ['an array', '[1,2]', fresh],
    ['a string', '"x"', fresh],
    ['a number', '42', fresh],
    ['empty text', '', fresh],
    ['wrong field types', '{"firstDay":5,"lastDay":"yesterday","streak":"7","days":"x","nightEver":"yes"}', fresh],
    ['impossible dates', '{"firstDay":"2026-02-30","lastDay":"2026-13-01"}', fresh],
    ['huge streak parses to Infinity', '{"streak":1e400}', fresh],
    ['negative streak', '{"streak":-3}', fresh],
    ['fractional streak', '{"streak":2.5}', fresh],
    ['days null', '{"days":null}', fresh],
    ['days an array', '{"days":[{"keys":1}]}', fresh],
    ['a good record is kept', record({ firstDay: '2025-01-01', lastDay: '2026-03-06', streak: 3, nightEver: true }), { firstDay: '2025-01-01', lastDay: '2026-03-06', streak: 3, days: {}, nightEver: true }],
    [
      'day entries cleaned, junk dropped',
      JSON.stringify({
        days: {
          '2026-03-01': null,
          '2026-03-02': [1],
          '2026-03-03': 'x',
          junk: { keys: 5 },
          '2026-3-5': { keys: 5 },
          '2026-03-04': { keys: -4, clicks: '9', activeMs: 1e300, peakKpm: 12, note: 'kept' },
        },
      }).replace('1e+300', '1e400'),
      { ...fresh, days: { '2026-03-04': { ...zeroDay, peakKpm: 12, note: 'kept' } } },
    ],
  ];
  for (const [name, text, expected] of cases) {
    it(name, () => {
      const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: text });
      assert.doesNotThrow(() => readTelemetrySummary(env));
      const t = new TypingTelemetry(env);
      const { version, ...rest } = t.record;
      assert.equal(version, 1);
      assert.deepEqual(rest, expected);
      t.onKey();
      assert.deepEqual(env.stored(), t.record, 'the next write replaces the stored text');
    });
  }

  it('"__proto__" keys change no prototype', () => {
    const text = '{"days":{"__proto__":{"keys":9,"polluted":true},"2026-03-07":{"__proto__":{"polluted":true},"keys":1}}}';
    const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: text });
    const t = new TypingTelemetry(env);
    const day = t.record.days['2026-03-07'];
    assert.equal(Object.getPrototypeOf(t.record.days), Object.prototype);
    assert.equal(Object.getPrototypeOf(day), Object.prototype);
    assert.deepEqual(Object.keys(t.record.days), ['2026-03-07']);
    assert.equal(day.polluted, undefined);
    assert.equal({}.polluted, undefined);
    t.onKey();
    assert.equal(readTelemetrySummary(env).totalKeys, 2);
  });

  it('a day stored without moves keeps counting; new days get moves 0', () => {
    const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: record({ lastDay: '2026-03-06', streak: 1, days: { '2026-03-06': { keys: 3, moves: 7 }, '2026-03-07': { keys: 3 } } }) });
    const t = new TypingTelemetry(env);
    t.onKey();
    assert.equal(t.record.days['2026-03-07'].keys, 4);
    assert.equal(t.record.days['2026-03-07'].moves, 0);
    assert.equal(t.record.days['2026-03-06'].moves, 7, 'stored moves carried along');
  });
});
