import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { scriptedEnv } from './scriptedEnv.js';
import { BreathMsPerRadian, CatModel } from '../../pages/assets/catModel.js';
import { TypingTelemetry } from '../../pages/assets/telemetry.js';
import { StageClock, noticeAway, stepTime } from '../../pages/assets/stageFrames.js';

const Minute = 60000;

/**
 * The stage's clock handling with a real model and telemetry on scripted clocks: frames, keys
 * routed as the controller routes them, and stops of the clock.
 */
function stage() {
  const env = Object.assign(scriptedEnv('mewlin-telemetry', '2026-03-07T10:00:00'), { random: () => 0.5 });
  const s = {
    env,
    clock: new StageClock(env),
    model: new CatModel(env),
    telemetry: new TypingTelemetry(env),
    lastFrame: 0,
    slept: false,
  };
  s.model.coffeeAfterMs = 0;
  const frames = (ms, dt = 16) => {
    for (let t = 0; t < ms; t += dt) {
      env.advance(Math.min(dt, ms - t));
      stepTime(s, env.mono);
    }
  };
  const key = () => {
    noticeAway(s);
    s.telemetry.onKey();
    s.model.onInput({ kind: 'key', code: 65 }, 460, 360);
  };
  /** Frames of 16 ms with a key every 5 s. */
  const work = (ms) => {
    for (let t = 0; t < ms; t += 5000) {
      key();
      frames(5000);
    }
  };
  /** The clocks move without a frame: the monotonic one stands still through a suspend on
   * some systems and runs on on others. */
  const stop = (monoMs, wallMs) => {
    env.mono += monoMs;
    env.wall += wallMs;
  };
  const active = () => s.telemetry.record.days['2026-03-07'].activeMs;
  return { s, env, frames, key, work, stop, active };
}

describe('a long stop of the clock is time away from the keyboard', () => {
  for (const [name, monoMs] of [
    ['the monotonic clock stands still', 0],
    ['the monotonic clock runs on', 10 * Minute],
  ]) {
    it(`a 10-minute suspend after 52 minutes of work, ${name}`, () => {
      const t = stage();
      t.work(45 * Minute);
      t.s.model.pomodoroLeft = 1500;
      t.work(7 * Minute);
      assert.equal(t.s.model.restReminder, true);
      const activeBefore = t.active();
      t.stop(monoMs, 10 * Minute);
      t.frames(16);
      const m = t.s.model;
      assert.ok(m.idleMs >= 10 * Minute, `idle ${m.idleMs}`);
      assert.equal(m.workMs, 0, 'the work time starts afresh as after a real rest');
      assert.equal(m.restReminder, false);
      assert.ok(Math.abs(m.pomodoroLeft - (1500 - 17 * 60)) < 0.1, `pomodoro ${m.pomodoroLeft}`);
      assert.equal(m.pose, 'sleep');
      assert.equal(t.active(), activeBefore, 'no active time for time away');
      t.work(5 * Minute);
      assert.ok(Math.abs(m.workMs - 5 * Minute) < 5000, `work ${m.workMs}`);
    });
  }

  it('a key that wakes the machine before its first frame still finds the time away', () => {
    const t = stage();
    t.work(52 * Minute);
    t.s.model.pomodoroLeft = 1500;
    t.stop(0, 10 * Minute);
    t.key();
    t.frames(16);
    const m = t.s.model;
    assert.equal(m.idleMs, 16);
    assert.equal(m.workMs, 16);
    assert.equal(m.restReminder, false);
    assert.ok(Math.abs(m.pomodoroLeft - 900) < 0.1, `pomodoro ${m.pomodoroLeft}`);
    assert.equal(t.s.telemetry.record.days['2026-03-07'].keys, 52 * 12 + 1);
  });

  const stops = [
    // name, monotonic ms, wall ms, idle time the next 16 ms frame adds, its animation step
    ['a stall of 3 s keeps the frame cap', 3000, 3000, 60, 60],
    ['a frame 6 s late is time away', 6000, 6000, 6016, 60],
    ['a wall clock set back is no time away', 0, -60 * Minute, 16, 16],
    ['a wall clock set on an hour is time away', 0, 60 * Minute, 60 * Minute + 16, 16],
  ];
  for (const [name, monoMs, wallMs, idle, step] of stops) {
    it(name, () => {
      const t = stage();
      t.key();
      t.frames(1000);
      t.s.model.pomodoroLeft = 1500;
      const before = t.s.model.idleMs;
      const breath = t.s.model.breath;
      t.stop(monoMs, wallMs);
      t.frames(16);
      assert.equal(t.s.model.idleMs - before, idle);
      assert.ok(Math.abs((t.s.model.breath - breath) * BreathMsPerRadian - step) < 1e-9);
      assert.ok(Math.abs(t.s.model.pomodoroLeft - Math.max(0, 1500 - idle / 1000)) < 1e-9);
    });
  }

  it('keys that come while no frame is drawn keep it work', () => {
    const t = stage();
    t.work(10 * Minute);
    for (let i = 0; i < 60; i += 1) {
      t.stop(1000, 1000);
      t.key();
    }
    t.frames(16);
    const m = t.s.model;
    assert.ok(m.workMs >= 10 * Minute, `work ${m.workMs}`);
    assert.ok(m.idleMs < 100, `idle ${m.idleMs}`);
  });
});
