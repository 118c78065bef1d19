import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { SpeechEngine, OccasionLines, DuetLines, occasionLines } from '../../pages/assets/speech.js';

/**
 * A scripted stage: a monotonic clock that runs due timers as it passes them, random values
 * taken from a queue (then `fallback`), and a voice player that records its calls.
 */
function scripted({ at = '2026-03-07T14:00:00', randoms = [], fallback = 0, options = {} } = {}) {
  const env = {
    mono: 0,
    queue: [...randoms],
    fallback,
    timers: [],
    now: () => env.mono,
    date: () => new Date(at),
    random: () => (env.queue.length ? env.queue.shift() : env.fallback),
    setTimeout: (fn, ms) => env.timers.push({ due: env.mono + ms, fn }),
    advance(ms) {
      const target = env.mono + ms;
      for (;;) {
        env.timers.sort((a, b) => a.due - b.due);
        if (!env.timers.length || env.timers[0].due > target) break;
        const timer = env.timers.shift();
        env.mono = timer.due;
        timer.fn();
      }
      env.mono = target;
    },
    to(ms) {
      env.advance(ms - env.mono);
    },
  };
  const voice = { calls: [], playLine: (...args) => voice.calls.push(args) };
  const engine = new SpeechEngine(env, voice);
  engine.configure(options);
  // Every line goes through say(); record them with the time and the occasion they came from.
  const said = [];
  const say = engine.say.bind(engine);
  engine.say = (text, who, ttl) => {
    say(text, who, ttl);
    said.push({ at: env.mono, occasion: occasionOf(text), text, who, ttl: engine.bubbles.at(-1).ttl });
  };
  return { env, engine, voice, said };
}

function occasionOf(text) {
  const entry = OccasionLines.find((o) => o.lines.includes(text));
  if (entry) return entry.occasion;
  return DuetLines.some((pair) => pair.includes(text)) ? 'duet' : '?';
}

describe('occasionLines and pick', () => {
  it('finds lines by occasion and maps random values uniformly over them', () => {
    assert.deepEqual(occasionLines('rest'), ['我先眯一会儿', '困了\u2026一起趴着吧', 'Zzz\u2026']);
    assert.deepEqual(occasionLines('nope'), []);
    const { engine, env } = scripted();
    const picks = [0, 0.33, 0.34, 0.67, 0.999999].map((r) => {
      env.queue.push(r);
      return engine.pick('rest');
    });
    assert.deepEqual(picks, ['我先眯一会儿', '我先眯一会儿', '困了\u2026一起趴着吧', 'Zzz\u2026', 'Zzz\u2026']);
  });
});

describe('fire cool-downs', () => {
  const cases = [
    // name, [time, occasion] requests, occasions said
    ['nothing in the first 1200 ms', [[0, 'pet'], [1199, 'coffee'], [1200, 'levelup']], ['levelup']],
    ['1000 ms apart, other occasion', [[5000, 'pet'], [6000, 'coffee']], ['pet']],
    ['1000 ms apart, same occasion', [[5000, 'pet'], [6000, 'pet']], ['pet']],
    ['same occasion 2000 ms apart', [[5000, 'pet'], [7000, 'pet']], ['pet']],
    ['same occasion 3000 ms apart', [[5000, 'pet'], [8000, 'pet']], ['pet', 'pet']],
    ['other occasion 2000 ms apart', [[5000, 'pet'], [7000, 'coffee']], ['pet', 'coffee']],
    ['a dropped request moves no cool-down', [[5000, 'pet'], [6000, 'coffee'], [6200, 'coffee']], ['pet', 'coffee']],
    ['an occasion without lines is not accepted', [[5000, 'nope'], [5100, 'pet']], ['pet']],
  ];
  for (const [name, requests, expected] of cases) {
    it(name, () => {
      const { env, engine, said } = scripted();
      for (const [at, occasion] of requests) {
        env.to(at);
        engine.fire(occasion);
      }
      assert.deepEqual(said.map((s) => s.occasion), expected);
      assert.ok(said.every((s) => s.ttl === 4200));
    });
  }
});

describe('speaker', () => {
  const cases = [
    // secondCat, random values, expected who, expected line ('pet' list index)
    [true, [0.39, 0], 1, 0],
    [true, [0.4, 0], 0, 0],
    // With one cat no value is spent on the speaker: the first one picks the line.
    [false, [0.99, 0], 0, 3],
  ];
  for (const [secondCat, randoms, who, line] of cases) {
    it(`secondCat ${secondCat}, random ${randoms[0]} → cat ${who}`, () => {
      const { env, engine, said } = scripted({ randoms, options: { secondCat } });
      env.to(5000);
      engine.fire('pet');
      assert.deepEqual(said.map((s) => [s.who, s.text]), [[who, occasionLines('pet')[line]]]);
    });
  }
});

describe('key bursts', () => {
  const every = (n, ms) => Array(n).fill(ms);
  const cases = [
    // name, gaps before each key (ms), typing chance draw, [key number, occasion] said
    ['15 keys, typing chance hit', every(15, 300), 0.34, [[15, 'typing']]],
    ['15 keys, typing chance missed', every(15, 300), 0.35, []],
    ['14 keys are not enough', every(14, 300), 0, []],
    ['one burst: typing once, fast typing once', every(60, 300), 0, [[15, 'typing'], [45, 'fastTyping']]],
    ['45 keys bring fast typing without the typing line', every(45, 300), 0.9, [[45, 'fastTyping']]],
    ['a 399 ms gap keeps the burst', [...every(14, 300), 399], 0, [[15, 'typing']]],
    ['a 400 ms gap starts a new burst', [...every(14, 300), 400, ...every(14, 300)], 0, [[29, 'typing']]],
  ];
  for (const [name, gaps, chance, expected] of cases) {
    it(name, () => {
      const { env, engine, said } = scripted({ fallback: chance });
      env.to(10000);
      const heard = [];
      gaps.forEach((gap, i) => {
        env.advance(gap);
        const before = said.length;
        engine.onKey();
        for (const s of said.slice(before)) heard.push([i + 1, s.occasion]);
      });
      assert.deepEqual(heard, expected);
    });
  }

  it('fast typing is still subject to the 1200 ms cool-down', () => {
    const { env, engine, said } = scripted({ fallback: 0.9 });
    env.to(10000);
    for (let i = 0; i < 44; i++) {
      env.advance(10);
      engine.onKey();
    }
    engine.fire('pet');
    env.advance(10);
    engine.onKey();
    assert.deepEqual(said.map((s) => s.occasion), ['pet']);
  });
});

describe('startup greeting by local hour', () => {
  const cases = [
    ['2026-03-07T02:00:00', 'night'],
    ['2026-03-07T04:59:00', 'night'],
    ['2026-03-07T05:00:00', 'morning'],
    ['2026-03-07T10:59:00', 'morning'],
    ['2026-03-07T11:00:00', 'startup'],
    ['2026-03-07T22:59:00', 'startup'],
    ['2026-03-07T23:00:00', 'night'],
  ];
  for (const [at, occasion] of cases) {
    it(`${at.slice(11, 16)} → ${occasion}`, () => {
      const { env, engine, said } = scripted({ at });
      env.to(1800);
      engine.startup();
      assert.deepEqual(said.map((s) => s.occasion), [occasion]);
    });
  }
});

describe('random chat', () => {
  /** Ticks every 100 ms up to `until`, with `pets` fired at their times. */
  function run({ every, idleMs, until, pets = [], fallback = 0 }) {
    const { env, engine, said } = scripted({ fallback, options: { randomEveryMs: every } });
    for (let t = 100; t <= until; t += 100) {
      env.to(t);
      if (pets.includes(t)) engine.fire('pet');
      engine.tick(idleMs);
    }
    return said.map((s) => [s.at, s.occasion]);
  }

  it('randomEveryMs 0 never chats', () => {
    assert.deepEqual(run({ every: 0, idleMs: 600000, until: 600000 }), []);
    assert.deepEqual(run({ every: 0, idleMs: 0, until: 600000 }), []);
  });

  it('idle over 20 s brings an idle line at every check after more than the interval', () => {
    assert.deepEqual(run({ every: 30000, idleMs: 20001, until: 95000 }), [
      [30100, 'idle'],
      [60200, 'idle'],
      [90300, 'idle'],
    ]);
  });

  it('a check inside a cool-down is lost, not retried', () => {
    assert.deepEqual(run({ every: 30000, idleMs: 25000, until: 65000, pets: [29500] }), [
      [29500, 'pet'],
      [60200, 'idle'],
    ]);
  });

  const chances = [
    [0.49, [[30100, 'random']]],
    [0.5, []],
  ];
  for (const [draw, expected] of chances) {
    it(`not idle: random chat when the draw ${draw} is below 0.5`, () => {
      assert.deepEqual(run({ every: 30000, idleMs: 20000, until: 35000, fallback: draw }), expected);
    });
  }
});

describe('duet of the second cat', () => {
  it('first line as cat 0 at once, the reply as cat 1 900 ms later', () => {
    const { env, engine, said } = scripted({ randoms: [0.2], options: { secondCat: true } });
    env.to(5000);
    engine.fire('second');
    env.advance(899);
    assert.equal(said.length, 1);
    env.advance(1);
    assert.deepEqual(said.map((s) => [s.at, s.who, s.text]), [
      [5000, 0, DuetLines[1][0]],
      [5900, 1, DuetLines[1][1]],
    ]);
    assert.deepEqual(engine.active().map((b) => b.who), [0, 1]);
  });

  it('the reply is dropped when speech was turned off meanwhile', () => {
    const { env, engine, said } = scripted({ options: { secondCat: true } });
    env.to(5000);
    engine.fire('second');
    env.advance(500);
    engine.configure({ on: false });
    env.advance(1000);
    assert.deepEqual(said.map((s) => s.who), [0]);
  });

  it('with one cat a line of the second list is said as cat 0', () => {
    const { env, engine, said } = scripted({ randoms: [0.3] });
    env.to(5000);
    engine.fire('second');
    env.advance(2000);
    assert.deepEqual(said.map((s) => [s.who, s.text]), [[0, occasionLines('second')[1]]]);
    assert.equal(env.timers.length, 0);
  });

  it('a preview 100 ms after a duet: three lines, the two newest remain', () => {
    const { env, engine, said } = scripted({ options: { secondCat: true } });
    env.to(5000);
    engine.fire('second');
    env.advance(100);
    engine.preview(1);
    env.advance(800);
    assert.deepEqual(said.map((s) => s.occasion), ['duet', 'random', 'duet']);
    assert.deepEqual(engine.active(), [
      { text: said[1].text, who: 1, ttl: 4500 },
      { text: said[2].text, who: 1, ttl: 4200 },
    ]);
  });
});

describe('speech turned off', () => {
  it('fire and onKey do nothing; bubbles go at the next tick; a preview still shows', () => {
    const { env, engine, said } = scripted({ fallback: 0 });
    env.to(5000);
    engine.fire('pet');
    engine.configure({ on: false });
    env.to(7000);
    engine.fire('coffee');
    for (let i = 0; i < 50; i++) {
      env.advance(10);
      engine.onKey();
    }
    assert.equal(said.length, 1);
    assert.equal(engine.active().length, 1);
    engine.tick(0);
    assert.deepEqual(engine.active(), []);

    engine.preview();
    assert.equal(said.length, 2);
    env.advance(4499);
    assert.deepEqual(engine.active(), [{ text: said[1].text, who: 0, ttl: 4500 }]);
    env.advance(1);
    assert.deepEqual(engine.active(), []);
  });

  it('a preview ignores the cool-downs', () => {
    const { env, engine, said } = scripted();
    env.to(100);
    engine.preview(0);
    engine.preview(0);
    assert.deepEqual(said.map((s) => s.occasion), ['random', 'random']);
  });

  const previewSpeakers = [
    // secondCat, who, random draws, expected speaker
    [false, undefined, [0.1, 0], 0],
    [true, undefined, [0.49, 0], 1],
    [true, undefined, [0.5, 0], 0],
    [true, 0, [0, 0], 0],
    [false, 1, [0, 0], 1],
  ];
  for (const [secondCat, who, randoms, expected] of previewSpeakers) {
    it(`preview(${who}) with secondCat ${secondCat} and draw ${randoms[0]} → cat ${expected}`, () => {
      const { engine, said } = scripted({ randoms, options: { secondCat } });
      engine.preview(who);
      assert.equal(said[0].who, expected);
    });
  }
});

describe('speak', () => {
  const cases = [
    // voice2, who, tts, expected voice id (null = no playback)
    ['', 1, true, 'yunxi'],
    ['xiaoyi', 1, true, 'xiaoyi'],
    ['xiaoyi', 0, true, 'yunxi'],
    ['xiaoyi', 1, false, null],
  ];
  for (const [voice2, who, tts, expected] of cases) {
    it(`voice2 "${voice2}", cat ${who}, tts ${tts} → ${expected}`, () => {
      const { engine, voice } = scripted({ options: { tts, voice: 'yunxi', voice2, rate: 1.25 } });
      engine.say('咕噜咕噜\uFF5E', who);
      const expectedCalls = expected ? [['咕噜咕噜\uFF5E', expected, { rate: 1.25, volume: 0.85 }]] : [];
      assert.deepEqual(voice.calls, expectedCalls);
    });
  }

  it('without a voice player lines are only shown', () => {
    const engine = new SpeechEngine({ now: () => 0 }, null);
    engine.configure({ tts: true });
    engine.say('喵～开工！', 0);
    assert.equal(engine.active().length, 1);
  });

  it('configure merges only the given fields over the defaults', () => {
    const { engine } = scripted();
    engine.configure({ tts: true, rate: undefined });
    assert.deepEqual(engine.options, {
      on: true,
      tts: true,
      randomEveryMs: 120000,
      secondCat: false,
      voice: 'xiaoxiao',
      voice2: '',
      rate: 1,
    });
  });
});

describe('bubbles', () => {
  it('active() and tick() honour the expiry', () => {
    const { env, engine } = scripted();
    engine.say('A', 0, 1000);
    engine.say('B', 1, 3000);
    env.to(999);
    assert.deepEqual(engine.active().map((b) => b.text), ['A', 'B']);
    env.to(1000);
    assert.deepEqual(engine.active().map((b) => b.text), ['B']);
    engine.tick(0);
    assert.deepEqual(engine.bubbles.map((b) => b.text), ['B']);
    env.to(3000);
    engine.tick(0);
    assert.deepEqual(engine.bubbles, []);
  });

  it('keeps the two newest, dropping expired ones before counting', () => {
    const { env, engine } = scripted();
    engine.say('A', 0, 5000);
    engine.say('B', 1, 100);
    env.to(200);
    engine.say('C', 0);
    assert.deepEqual(engine.active().map((b) => b.text), ['A', 'C']);
    engine.say('D', 1);
    assert.deepEqual(engine.active(), [
      { text: 'C', who: 0, ttl: 4200 },
      { text: 'D', who: 1, ttl: 4200 },
    ]);
  });
});

describe('quiet mode', () => {
  it('says and voices nothing, drops what falls due, and gives the options back as they were', () => {
    const { env, engine, voice, said } = scripted({ options: { secondCat: true, tts: true, randomEveryMs: 30000 } });
    let stops = 0;
    voice.stopVoice = () => stops++;
    env.to(5000);
    engine.fire('second');
    assert.equal(engine.active().length, 1);
    env.advance(300);
    engine.setQuiet(true);
    assert.equal(stops, 1, 'the line being voiced is cut off');
    assert.deepEqual(engine.active(), [], 'bubbles go at once');

    // The duet's reply, every occasion, a burst of keys, the greeting, the random chat and a
    // preview: nothing is said while quiet, and nothing is kept for later.
    for (let t = 5400; t <= 200000; t += 100) {
      env.to(t);
      if (t % 5000 === 0) engine.fire('pet');
      engine.onKey();
      engine.tick(60000);
    }
    engine.startup();
    engine.preview(0);
    assert.deepEqual(said.map((s) => s.occasion), ['duet']);
    assert.equal(voice.calls.length, 1);

    engine.setQuiet(false);
    assert.deepEqual(engine.options, { ...engine.options, on: true, tts: true, secondCat: true, randomEveryMs: 30000 });
    engine.tick(60000);
    assert.equal(said.length, 1, 'no random chat owed from the quiet time');
    env.advance(5000);
    engine.fire('pet');
    assert.deepEqual(said.map((s) => s.occasion), ['duet', 'pet']);
    assert.equal(voice.calls.length, 2, 'voiced again');
  });
});
