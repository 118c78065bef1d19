import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { scriptedEnv as makeEnv } from './scriptedEnv.js';
import {
  GrowthTracker,
  readGrowthSnapshot,
  levelThreshold,
  levelForExp,
  levelProgress,
  levelTitle,
  levelDecor,
  LevelTitles,
} from '../../pages/assets/growth.js';

const KEY = 'mewlin-growth';

const scriptedEnv = (at, stored) => makeEnv(KEY, at, stored);

const defaults = { version: 1, exp: 0, bond: 0, level: 1, firstDay: '2026-03-07', lastActiveDay: '', totalPets: 0, totalCoffee: 0 };
/** A stored record whose daily bonus for 2026-03-07 was already granted. */
const grown = (fields) => ({ [KEY]: JSON.stringify({ ...defaults, lastActiveDay: '2026-03-07', ...fields }) });

describe('level rule', () => {
  it('thresholds', () => {
    const table = { 1: 0, 2: 100, 3: 300, 4: 600, 5: 1000, 6: 1500, 7: 2100, 8: 2800, 9: 3600, 10: 4500, 20: 19000, 30: 43500 };
    for (const [level, exp] of Object.entries(table)) assert.equal(levelThreshold(Number(level)), exp, `level ${level}`);
  });

  const cases = [
    // exp, level, progress, expToNext
    [0, 1, 0, 100],
    [20, 1, 0.2, 80],
    [99, 1, 0.99, 1],
    [100, 2, 0, 200],
    [4500, 10, 0, 1000],
    [43499, 29, 2899 / 2900, 1],
    [43500, 30, 0, 3000],
    [45000, 30, 0.5, 1500],
    [46500, 30, 1, 0],
    [1e6, 30, 1, 0],
  ];
  for (const [exp, level, progress, expToNext] of cases) {
    it(`exp ${exp} is level ${level}`, () => {
      assert.equal(levelForExp(exp), level);
      assert.deepEqual(levelProgress(exp), { level, progress, expToNext });
    });
  }

  it('titles and decorations', () => {
    for (const [level, title] of [
      [0, '初来乍到'],
      [1, '初来乍到'],
      [8, '命中注定'],
      [9, '一辈子'],
      [12, '一辈子'],
      [30, '一辈子'],
    ]) {
      assert.equal(levelTitle(level), title, `level ${level}`);
    }
    assert.equal(LevelTitles.length, 9);
    assert.ok(Object.isFrozen(LevelTitles));
    for (const [level, decor] of [
      [2, { scarf: false, crown: false, medal: false }],
      [3, { scarf: true, crown: false, medal: false }],
      [5, { scarf: true, crown: true, medal: false }],
      [8, { scarf: true, crown: true, medal: true }],
    ]) {
      assert.deepEqual(levelDecor(level), decor, `level ${level}`);
    }
  });
});

describe('live tracker', () => {
  it('a fresh start grants the daily bonus once on the first frame', () => {
    const env = scriptedEnv();
    const t = new GrowthTracker(env);
    t.tick();
    t.tick();
    assert.deepEqual(t.snapshot(), {
      ...defaults,
      exp: 20,
      bond: 2,
      lastActiveDay: '2026-03-07',
      progress: 0.2,
      expToNext: 80,
      title: '初来乍到',
      decor: { scarf: false, crown: false, medal: false },
      today: '2026-03-07',
    });
    assert.deepEqual(env.stored(), t.record);
  });

  const levelUps = [
    // name, stored exp, action, notifications, stored level afterwards
    ['99 plus a pet', 99, (t) => t.onPet(), [2], 2],
    ['a pet below the threshold', 50, (t) => t.onPet(), [], 1],
    ['95 plus coffee reaches exactly 100', 95, (t) => t.onCoffee(), [2], 2],
    ['the tenth key', 99, (t) => Array.from({ length: 10 }, () => t.onKey()), [2], 2],
    ['several levels at once', 0, (t) => t.add(1000), [5], 5],
    ['already at the top', 1e6, (t) => t.add(50000), [], 1],
  ];
  for (const [name, exp, act, notified, level] of levelUps) {
    it(`level-up: ${name}`, () => {
      const seen = [];
      const t = new GrowthTracker(scriptedEnv('2026-03-07T10:00:00', grown({ exp })), (l) => seen.push(l));
      act(t);
      t.tick();
      assert.deepEqual(seen, notified);
      assert.equal(t.record.level, level);
    });
  }

  it('bond stops at 100', () => {
    const t = new GrowthTracker(scriptedEnv('2026-03-08T10:00:00', grown({ bond: 99 })));
    t.tick();
    assert.equal(t.record.bond, 100);
    t.onPet();
    assert.equal(t.record.bond, 100);
  });

  it('every 10th key earns a point; the counter is not kept over a restart', () => {
    const env = scriptedEnv('2026-03-07T10:00:00', grown({}));
    const t = new GrowthTracker(env);
    for (let i = 0; i < 25; i += 1) t.onKey();
    assert.equal(t.record.exp, 2);
    t.save(true);
    const again = new GrowthTracker(env);
    for (let i = 0; i < 5; i += 1) again.onKey();
    assert.equal(again.record.exp, 2);
  });

  it('grants the daily bonus again after midnight while running', () => {
    const env = scriptedEnv('2026-03-07T23:59:59.900', grown({ exp: 40, bond: 4 }));
    const t = new GrowthTracker(env);
    t.tick();
    assert.equal(t.record.exp, 40);
    env.advance(200);
    t.tick();
    assert.deepEqual([t.record.exp, t.record.bond, t.record.lastActiveDay], [60, 6, '2026-03-08']);
    assert.equal(t.snapshot().today, '2026-03-08');
  });

  it('a clock set back and forward again earns no daily bonus until the next day', () => {
    const env = scriptedEnv('2026-03-07T10:00:00', grown({ exp: 40, bond: 4 }));
    const t = new GrowthTracker(env);
    for (const at of ['2026-03-07T10:00:00', '2026-03-06T10:00:00', '2026-03-06T23:59:59', '2026-03-07T10:01:00']) {
      env.setClock(at);
      t.tick();
    }
    assert.deepEqual([t.record.exp, t.record.bond, t.record.lastActiveDay], [40, 4, '2026-03-07']);
    env.setClock('2026-03-08T08:00:00');
    t.tick();
    assert.deepEqual([t.record.exp, t.record.bond, t.record.lastActiveDay], [60, 6, '2026-03-08']);
  });
});

describe('writes', () => {
  it('throttles to one write per 4000 ms and writes coffee at once', () => {
    const env = scriptedEnv();
    const t = new GrowthTracker(env);
    t.tick();
    assert.equal(env.writes, 1);
    env.advance(1000);
    t.onPet();
    env.advance(2999);
    t.onPet();
    t.tick();
    assert.equal(env.writes, 1);
    env.advance(1);
    t.tick();
    assert.equal(env.writes, 2);
    assert.equal(env.stored().totalPets, 2);
    env.advance(100);
    t.onCoffee();
    assert.equal(env.writes, 3);
    assert.deepEqual(env.stored(), t.record);
  });

  it('flush writes what the throttle holds back, and nothing when all is written', () => {
    const env = scriptedEnv();
    const t = new GrowthTracker(env);
    t.tick();
    env.advance(100);
    for (let i = 0; i < 10; i++) t.onKey();
    t.onPet();
    assert.equal(env.writes, 1);
    t.flush();
    assert.equal(env.writes, 2);
    assert.deepEqual(env.stored(), { ...defaults, exp: 24, bond: 3, lastActiveDay: '2026-03-07', totalPets: 1 });
    t.flush();
    assert.equal(env.writes, 2);
  });

  it('a refused write is swallowed and retried at the next save', () => {
    const env = scriptedEnv();
    const t = new GrowthTracker(env);
    t.tick();
    env.failWrites = true;
    env.advance(5000);
    assert.doesNotThrow(() => t.onCoffee());
    assert.equal(env.stored().totalCoffee, 0);
    env.failWrites = false;
    t.tick();
    assert.deepEqual(env.stored(), { ...defaults, exp: 25, bond: 3, lastActiveDay: '2026-03-07', totalCoffee: 1 });
  });
});

describe('loading', () => {
  const cases = [
    ['bond above 100', '{"bond":250}', { bond: 100 }],
    ['negative bond', '{"bond":-3}', {}],
    ['negative exp', '{"exp":-5}', {}],
    ['exp a text', '{"exp":"abc"}', {}],
    ['exp parses to Infinity', '{"exp":1e400,"bond":1e400}', {}],
    ['level 0', '{"level":0}', {}],
    ['level negative or a text', '{"level":-2,"totalPets":"x"}', {}],
    ['counters cleaned', '{"totalPets":-4,"totalCoffee":"3"}', {}],
    ['dates of the wrong type', '{"firstDay":42,"lastActiveDay":null}', {}],
    ['a good record is kept', JSON.stringify({ version: 3, exp: 350, bond: 40.5, level: 3, firstDay: '2025-12-01', lastActiveDay: '2026-03-06', totalPets: 12, totalCoffee: 4 }), { exp: 350, bond: 40.5, level: 3, firstDay: '2025-12-01', lastActiveDay: '2026-03-06', totalPets: 12, totalCoffee: 4 }],
    ['not JSON', '{"exp":', {}],
    ['null', 'null', {}],
    ['an array', '[]', {}],
    ['a string', '"exp"', {}],
    ['a number', '5', {}],
  ];
  for (const [name, text, fields] of cases) {
    it(name, () => {
      const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: text });
      assert.doesNotThrow(() => readGrowthSnapshot(env));
      const t = new GrowthTracker(env);
      assert.deepEqual(t.record, { ...defaults, ...fields });
      t.save(true);
      assert.deepEqual(env.stored(), t.record, 'the next write replaces the stored text');
    });
  }

  it('readers derive the level from exp, not from the stored level', () => {
    const env = scriptedEnv('2026-03-07T10:00:00', { [KEY]: '{"exp":350,"level":7}' });
    const s = readGrowthSnapshot(env);
    assert.deepEqual([s.level, s.title, s.decor.scarf, s.progress, s.expToNext], [3, '有点黏人', true, 50 / 300, 250]);
  });
});
