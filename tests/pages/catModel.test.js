import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { CatModel, DemoScripts } from '../../pages/assets/catModel.js';

/** A scripted page: a monotonic clock, a local date and a queue of random values. */
function stage({ random = () => 0.5, date = new Date(2026, 2, 7, 10, 0, 0) } = {}) {
  const clock = { t: 0 };
  const model = new CatModel({
    now: () => clock.t,
    date: () => new Date(date.getTime() + clock.t),
    random,
  });
  const key = (code) => model.onInput({ kind: 'key', code }, 460, 360);
  const mouse = (lx, ly, speed = 0, kind = 'mouse') =>
    model.onInput({ kind, code: 0, x: lx, y: ly, lx, ly, speed }, 460, 360);
  /** Runs frames of dt ms for ms, calling each(t) before every frame. */
  const run = (ms, { dt = 16, each } = {}) => {
    const end = clock.t + ms;
    while (clock.t < end) {
      const step = Math.min(dt, end - clock.t);
      clock.t += step;
      each?.(clock.t);
      model.update(step);
    }
  };
  const at = (t) => {
    clock.t = t;
  };
  return { model, clock, key, mouse, run, at };
}

describe('keys', () => {
  test('lights layout keys as received and leaves other keys alone', () => {
    const cases = [
      // [codes pressed, activeCode after]
      [[65], 65],
      [[65, 112], 65], // F1 has no key: only idleness is cleared
      [[65, 27], 65], // Esc
      [[16, 161], 161], // right Shift arrives as generic then side-specific
      [[100], 100], // keypad 4 lights the digit 4 but is kept as received
      [[160], 160],
    ];
    for (const [codes, expected] of cases) {
      const s = stage();
      s.at(1000);
      for (const c of codes) s.key(c);
      assert.equal(s.model.activeCode, expected, `codes ${codes}`);
      assert.equal(s.model.activeUntil, 1480);
    }
  });

  test('any input clears idleness', () => {
    const s = stage();
    s.run(5000);
    assert.equal(s.model.idleMs, 5000);
    s.model.onInput({ kind: 'rclick', code: 2 }, 460, 360);
    assert.equal(s.model.idleMs, 0);
  });

  test('backspace runs wave from the third press; another key restarts the count', () => {
    const s = stage();
    s.at(100);
    s.key(8);
    s.key(8);
    assert.equal(s.model.pose, 'sit');
    s.key(8);
    assert.deepEqual([s.model.pose, s.model.poseUntil], ['wave', 1000]);
    s.at(500);
    s.key(8);
    assert.equal(s.model.poseUntil, 1400, 'the fourth press renews the wave');
    s.key(65);
    s.key(8);
    s.key(8);
    assert.equal(s.model.backspaces, 2);
  });

  test('space slaps the tail', () => {
    const s = stage();
    s.at(50);
    s.key(32);
    assert.deepEqual([s.model.pose, s.model.poseUntil], ['tailSlap', 370]);
  });

  test('ctrl combinations count from the ctrl or win press', () => {
    const cases = [
      // [modifier, delay, key, pose, duration] (pose null: no combo)
      [17, 200, 83, 'purr', 600],
      [91, 200, 83, 'purr', 600],
      [17, 1499, 67, 'curious', 700],
      [17, 1000, 86, 'sit', 400],
      [17, 1500, 83, null],
      [163, 100, 83, null], // the right Ctrl is no combo modifier
    ];
    for (const [mod, delay, code, pose, ms] of cases) {
      const s = stage();
      s.at(10000);
      s.key(mod);
      s.at(10000 + delay);
      s.key(code);
      if (pose) {
        assert.deepEqual([s.model.pose, s.model.poseUntil], [pose, 10000 + delay + ms], `${mod}+${code}`);
      } else {
        assert.equal(s.model.poseUntil, 0, `${mod}+${code} after ${delay} ms`);
      }
    }
  });
});

describe('pointer', () => {
  test('target is the clamped stage fraction and the head turns by personality', () => {
    const cases = [
      // [personality, lx, ly, target, headTurn]
      ['calm', 345, 90, { x: 0.75, y: 0.25 }, 0.4],
      ['clingy', 345, 90, { x: 0.75, y: 0.25 }, 0.4],
      ['grumpy', 345, 90, { x: 0.75, y: 0.25 }, 0.225],
      ['timid', 0, 720, { x: 0, y: 1 }, -1],
      ['calm', 9999, -5, { x: 1, y: 0 }, 0.8],
    ];
    for (const [personality, lx, ly, target, turn] of cases) {
      const s = stage();
      s.model.personality = personality;
      s.at(200);
      s.mouse(lx, ly);
      assert.deepEqual(s.model.mouseTarget, target);
      assert.ok(Math.abs(s.model.headTurn - turn) < 1e-9, `${personality} ${lx}: ${s.model.headTurn}`);
      assert.equal(s.model.mouseUntil, 1600);
    }
  });

  test('the smoothed pointer follows the target, then drifts to the rest point', () => {
    const s = stage();
    s.mouse(460, 0);
    s.run(60, { dt: 60 });
    assert.ok(Math.abs(s.model.mouseSmooth.x - (0.5 + 0.5 * 0.3)) < 1e-9);
    assert.ok(Math.abs(s.model.mouseSmooth.y - (0.8 - 0.8 * 0.3)) < 1e-9);
    s.run(3000);
    assert.ok(Math.abs(s.model.mouseSmooth.x - 0.62) < 0.01, 'back at the rest point');
    assert.ok(Math.abs(s.model.mouseSmooth.y - 0.8) < 0.01);
  });

  test('the seventh fast move makes the cat curious; six do not', () => {
    for (const [moves, curious] of [
      [6, false],
      [7, true],
    ]) {
      const s = stage();
      for (let i = 0; i < moves; i++) {
        s.run(40);
        s.mouse(100 + i, 100, 0.9);
      }
      assert.equal(s.model.pose === 'curious', curious, `${moves} moves`);
      if (curious) assert.equal(s.model.poseUntil - s.model.poseStart, 1400);
    }
  });

  test('clicks carry no speed and never raise curiosity', () => {
    const s = stage();
    for (let i = 0; i < 10; i++) s.mouse(100, 100, 0, 'click');
    assert.equal(s.model.curiosity, 0);
  });
});

describe('idle poses', () => {
  test('rests after idleRestMs, sleeps three minutes later, sits up on input', () => {
    const s = stage();
    s.model.idleRestMs = 60000;
    s.run(60000);
    assert.equal(s.model.pose, 'sit');
    s.run(32);
    assert.equal(s.model.pose, 'rest');
    assert.equal(s.model.eyeClose, 1);
    s.run(180000 - 32);
    assert.equal(s.model.pose, 'rest');
    s.run(32);
    assert.equal(s.model.pose, 'sleep');
    s.key(65);
    s.run(16);
    assert.equal(s.model.pose, 'sit');
    assert.equal(s.model.eyeClose, 0);
  });

  test('random idle actions come only between 20 s and the rest threshold', () => {
    // random() always 0: every eligible frame starts an action; a new poseUntil marks one.
    const s = stage({ random: () => 0 });
    s.model.idleRestMs = 60000;
    const starts = [];
    let lastUntil = 0;
    s.run(300000, {
      each: () => {
        if (s.model.poseUntil !== lastUntil) {
          lastUntil = s.model.poseUntil;
          starts.push(s.model.idleMs);
        }
      },
    });
    assert.ok(starts.length > 0);
    for (const idle of starts) assert.ok(idle >= 20000 && idle <= 60000, `action at idle ${idle}`);
    assert.equal(s.model.pose, 'sleep');
  });

  test('an idle wave lifts the cup only when the cup is shown', () => {
    for (const showCup of [true, false]) {
      // First random() passes the chance, the second picks "wave" (index 2 of 4).
      const values = [0, 0.6];
      const s = stage({ random: () => (values.length ? values.shift() : 0.99) });
      s.model.showCup = showCup;
      s.model.idleMs = 20001;
      s.at(1);
      s.model.update(0);
      assert.equal(s.model.pose, 'wave');
      assert.equal(s.model.cupOffset, showCup ? 1 : 0);
    }
  });

  test('a timed pose holds until its end, then the decision resumes', () => {
    const s = stage();
    s.model.idleRestMs = 60000;
    s.run(70000);
    assert.equal(s.model.pose, 'rest');
    s.model.pet();
    s.run(1800);
    assert.equal(s.model.pose, 'purr', 'petting does not clear idleness');
    s.run(16);
    assert.equal(s.model.pose, 'rest');
    assert.equal(s.model.familiarity, 1);
  });

  test('familiarity stops at 100', () => {
    const s = stage();
    s.model.familiarity = 99;
    s.model.pet();
    s.model.pet();
    assert.equal(s.model.familiarity, 100);
  });
});

describe('coffee', () => {
  /** Types a key every 1000 ms for ms. */
  const typing = (s, ms) => {
    let next = s.clock.t;
    s.run(ms, {
      each: (t) => {
        if (t >= next) {
          s.key(65);
          next += 1000;
        }
      },
    });
  };
  const coffeeStarts = (s, fn) => {
    const starts = [];
    const orig = s.model.triggerCoffee.bind(s.model);
    s.model.triggerCoffee = () => {
      starts.push(s.clock.t);
      orig();
    };
    fn();
    s.model.triggerCoffee = orig;
    return starts;
  };

  test('fires once per stretch of activity; a 3 s pause starts a new stretch', () => {
    const s = stage();
    s.model.coffeeAfterMs = 120000;
    const starts = coffeeStarts(s, () => {
      typing(s, 240000);
      s.run(3000);
      typing(s, 121000);
    });
    assert.equal(starts.length, 2);
    assert.ok(Math.abs(starts[0] - 120000) <= 16, `first at ${starts[0]}`);
    assert.ok(Math.abs(starts[1] - (243000 + 120000)) <= 2600, `second at ${starts[1]}`);
  });

  test('off when coffeeAfterMs is 0', () => {
    const s = stage();
    s.model.coffeeAfterMs = 0;
    assert.equal(coffeeStarts(s, () => typing(s, 2000000)).length, 0);
  });

  test('the cup rises, is sipped and goes home on the coffee curve', () => {
    const s = stage();
    s.at(1000);
    s.model.triggerCoffee();
    const probes = [
      // [ms into the break, cupOffset, coffeeSip]
      [450, 0.5, 0],
      [900, 1, 0],
      [1150, 1, 0.5],
      [2000, 1, 1],
      [2600, 0.75, 0.5],
      [3500, 0, 0],
    ];
    for (const [t, cup, sip] of probes) {
      s.at(1000 + t);
      s.model.update(0);
      assert.equal(s.model.pose, 'coffee');
      assert.ok(Math.abs(s.model.cupOffset - cup) < 1e-9, `cup at ${t}: ${s.model.cupOffset}`);
      assert.ok(Math.abs(s.model.coffeeSip - sip) < 1e-9, `sip at ${t}: ${s.model.coffeeSip}`);
    }
    assert.equal(s.model.eyeClose, 1);
  });

  test('after a break the cup drifts home unless a wave holds it', () => {
    const s = stage();
    s.model.cupOffset = 1;
    s.model.coffeeSip = 1;
    s.model.update(250);
    assert.equal(s.model.cupOffset, 0.5);
    assert.equal(s.model.coffeeSip, 0.375);
    s.model.setPose('wave', 900);
    s.model.update(250);
    assert.equal(s.model.cupOffset, 0.5);
  });
});

describe('rest reminder', () => {
  const FiftyMinutes = 3000000;
  /** Input every 10 s keeps the user working. */
  const work = (s, ms) => {
    let next = s.clock.t;
    s.run(ms, {
      dt: 60,
      each: (t) => {
        if (t >= next) {
          s.mouse(200, 200);
          next += 10000;
        }
      },
    });
  };

  test('arms after fifty minutes of work and holds "remind"', () => {
    const s = stage();
    s.model.coffeeAfterMs = 0;
    work(s, FiftyMinutes);
    assert.equal(s.model.restReminder, false);
    work(s, 120);
    assert.equal(s.model.restReminder, true);
    assert.equal(s.model.pose, 'remind');
    work(s, 60000);
    assert.equal(s.model.pose, 'remind', 'still reminding after the 12 s pose');
  });

  test('petting dismisses it until another fifty minutes of work', () => {
    const s = stage();
    s.model.coffeeAfterMs = 0;
    work(s, FiftyMinutes + 1000);
    assert.equal(s.model.restReminder, true);
    s.model.pet();
    work(s, 2000);
    assert.equal(s.model.pose, 'sit');
    work(s, FiftyMinutes - 10000);
    assert.equal(s.model.restReminder, false, 'no re-arming on the next frames');
    work(s, 20000);
    assert.equal(s.model.restReminder, true);
  });

  test('two minutes of idleness dismiss it and restart the work time', () => {
    const s = stage();
    s.model.coffeeAfterMs = 0;
    s.model.idleRestMs = 1800000;
    work(s, FiftyMinutes + 1000);
    s.run(120000 - s.model.idleMs, { dt: 60 });
    assert.equal(s.model.restReminder, true, 'exactly two minutes do not dismiss it yet');
    s.run(120, { dt: 60 });
    assert.equal(s.model.restReminder, false);
    work(s, 60000);
    assert.equal(s.model.restReminder, false);
    assert.ok(s.model.workMs < 300000, `work time restarted: ${s.model.workMs}`);
  });

  test('five minutes of idleness reset the work time', () => {
    const s = stage();
    work(s, 600000);
    s.run(300060, { dt: 60 });
    assert.equal(s.model.workMs, 0);
  });
});

describe('time away', () => {
  const timers = (m) => ({ idleMs: m.idleMs, workMs: m.workMs, continuousMs: m.continuousMs, coffeeFired: m.coffeeFired, restReminder: m.restReminder, pomodoroLeft: Math.round(m.pomodoroLeft * 1000) });
  /** A model after 55 minutes of steady work, reminder armed, coffee break taken, pomodoro running. */
  const worked = () => {
    const s = stage();
    s.model.idleRestMs = 1800000;
    s.model.coffeeAfterMs = 60000;
    for (let t = 0; t < 3300000; t += 1000) {
      s.key(65);
      s.run(1000, { dt: 60 });
    }
    s.model.pomodoroLeft = 1500;
    return s;
  };
  // Away for as long as idle frames would run: 3 s ends the coffee stretch, 2.5 minutes the
  // reminder, 6 minutes the work time, 30 minutes the pomodoro.
  for (const ms of [3000, 150000, 360000, 1800000]) {
    test(`passing ${ms / 1000} s leaves the timers as idle frames of that length would`, () => {
      const framed = worked();
      const passed = worked();
      assert.equal(framed.model.restReminder, true);
      framed.run(ms, { dt: 60 });
      passed.model.passTime(ms);
      // Frames notice a threshold up to one frame late.
      assert.ok(Math.abs(passed.model.workMs - framed.model.workMs) <= 60, `work ${passed.model.workMs} ${framed.model.workMs}`);
      assert.deepEqual({ ...timers(passed.model), workMs: 0 }, { ...timers(framed.model), workMs: 0 });
      assert.equal(passed.model.breath, worked().model.breath, 'no animation moved');
    });
  }
});

describe('demo player', () => {
  test('the full sequence frame by frame', () => {
    const s = stage();
    s.at(1000);
    s.model.startDemoSequence();
    s.run(16);
    assert.deepEqual([s.model.pose, s.model.eyeClose, s.model.demoLock], ['yawn', 1, true]);

    // Walk every step: the step changes on the first frame at or after its end.
    let until = 1000;
    for (const [i, step] of DemoScripts.sequence.entries()) {
      until += step.ms;
      assert.equal(s.model.demoStep, i);
      const expected = step.pose === 'gap' ? 'sit' : step.pose;
      assert.equal(s.model.pose, expected, `step ${i}`);
      s.at(until - 1);
      s.model.update(16);
      assert.equal(s.model.demoStep, i, `step ${i} still on 1 ms before its end`);
      s.at(until);
      s.model.update(16);
    }
    assert.equal(s.model.demoLock, false);
    assert.equal(s.model.pose, 'sit');
  });

  test('input is ignored and idleness stays zero while a demo plays', () => {
    const s = stage();
    s.model.demoRest();
    s.key(65);
    s.mouse(400, 100, 5);
    s.run(3000);
    assert.deepEqual(
      [s.model.activeCode, s.model.mouseUntil, s.model.curiosity, s.model.idleMs, s.model.pose],
      [0, 0, 0, 0, 'rest'],
    );
  });

  test('the coffee step runs the real cup curve and counts as the stretch coffee', () => {
    const s = stage();
    s.model.demoCoffee();
    assert.equal(s.model.coffeeFired, true);
    s.run(1500);
    assert.equal(s.model.cupOffset, 1);
    assert.ok(s.model.coffeeSip > 0);
  });

  test('stopDemo returns to sit at once with the cup home', () => {
    const s = stage();
    s.model.demoCoffee();
    s.run(1500);
    s.model.stopDemo();
    assert.deepEqual(
      [s.model.demoLock, s.model.pose, s.model.poseUntil, s.model.cupOffset, s.model.coffeeSip],
      [false, 'sit', 0, 0, 0],
    );
  });

  test('a random demo picks from its six actions', () => {
    const seen = new Set();
    for (const r of [0, 0.17, 0.34, 0.5, 0.67, 0.84, 0.999999]) {
      const s = stage({ random: () => r });
      s.model.setDemo();
      seen.add(s.model.pose);
      assert.equal(s.model.poseUntil - s.model.poseStart, 1500);
      assert.deepEqual(s.model.demoSteps[1], { pose: 'gap', ms: 400 });
    }
    assert.deepEqual([...seen].sort(), ['annoyed', 'curious', 'stretch', 'tailSlap', 'wave', 'yawn']);
  });

  test('an annoyed cat swings its tail faster', () => {
    const s = stage();
    s.model.playDemo([{ pose: 'annoyed', ms: 1000 }]);
    s.model.update(90);
    assert.equal(s.model.tailPhase, 1);
  });
});

describe('date and pomodoro', () => {
  test('anniversary without leading zeros, festivals by date', () => {
    const cases = [
      [new Date(2026, 2, 7), '2026-3-7', 'none'],
      [new Date(2026, 11, 24), '2026-12-24', 'christmas'],
      [new Date(2026, 11, 26), '2026-12-26', 'christmas'],
      [new Date(2026, 11, 27), '2026-12-27', 'none'],
      [new Date(2026, 9, 31), '2026-10-31', 'halloween'],
      [new Date(2027, 0, 1), '2027-1-1', 'newyear'],
    ];
    for (const [date, anniversary, festival] of cases) {
      const s = stage({ date });
      s.model.initDate();
      assert.deepEqual([s.model.anniversary, s.model.festival], [anniversary, festival]);
    }
  });

  test('the pomodoro counts down to zero and stays there', () => {
    const s = stage();
    s.model.pomodoroLeft = 1500;
    s.run(1000000, { dt: 60 });
    assert.ok(Math.abs(s.model.pomodoroLeft - 500) < 1e-6);
    s.run(600000, { dt: 60 });
    assert.equal(s.model.pomodoroLeft, 0);
  });
});

describe('quiet mode', () => {
  /** A key every second: the user working and typing without a pause. */
  const typing = (s, ms) => {
    let next = s.clock.t;
    s.run(ms, {
      dt: 60,
      each: (t) => {
        if (t >= next) {
          s.key(65);
          next += 1000;
        }
      },
    });
  };

  test('no coffee break or rest reminder while quiet, none owed after, both again later', () => {
    const s = stage();
    s.model.coffeeAfterMs = 120000;
    s.model.setQuiet(true);
    // Even with input reaching the model, an hour of typing brings neither.
    typing(s, 3600000);
    assert.equal(s.model.restReminder, false);
    assert.notEqual(s.model.pose, 'coffee');
    assert.notEqual(s.model.pose, 'remind');

    s.model.setQuiet(false);
    typing(s, 60000);
    assert.notEqual(s.model.pose, 'coffee', 'the skipped break is not made up');
    assert.equal(s.model.restReminder, false, 'the skipped reminder is not made up');
    typing(s, 61500);
    assert.equal(s.model.pose, 'coffee', 'a full stretch after quiet brings the break');
  });

  test('going quiet ends a reminder or a coffee break on the stage', () => {
    for (const start of [(m) => m.triggerCoffee(), (m) => { m.restReminder = true; m.setPose('remind', 12000); }]) {
      const s = stage();
      s.at(1000);
      start(s.model);
      s.model.update(16);
      s.model.setQuiet(true);
      s.run(100);
      assert.equal(s.model.pose, 'sit');
      assert.equal(s.model.restReminder, false);
    }
  });
});
