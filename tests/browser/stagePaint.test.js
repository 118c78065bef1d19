// What the stage paints and when: repaints only on a change of the picture or after input, the
// idle motion and the pointer-following at a bounded rate, the keyboard bitmap only when a key
// lights or goes out, and the two cats where the composition puts them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engine, openBrowser } from './harness.js';
import { sendEvent } from './fakeHost.js';
import { openStage, frames, input, pixel } from './stageHarness.js';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

const counts = (page) =>
  page.evaluate(() => {
    const s = /** @type {any} */ (window).__stage;
    return { frames: s.frames, paints: s.paints, keyboard: s.keyboardPaints };
  });

/** Records, for every cat drawn, its centre and where its paws went. */
function recordDraws(page) {
  return page.evaluate(() => {
    const w = /** @type {any} */ (window);
    const r = w.__stage.renderer;
    const draw = r.draw.bind(r);
    w.__draws = [];
    r.draw = (ctx, model, W, H, offsetX, options) => {
      draw(ctx, model, W, H, offsetX, options);
      const p = r.placement;
      w.__draws.push({
        cx: W / 2 + offsetX,
        keyHere: p.keyHere,
        side: p.target ? p.side : null,
      });
    };
  });
}

/** The draws of the latest painted frame. */
function lastDraws(page, n) {
  return page.evaluate((k) => /** @type {any} */ (window).__draws.slice(-k), n);
}

/** Holds breathing and the tail still, so nothing on the stage moves by itself. */
function holdStill(page) {
  return page.evaluate(() => {
    const m = /** @type {any} */ (window).__stage.model;
    const update = m.update.bind(m);
    m.update = (dt) => {
      update(dt);
      m.breath = 0;
      m.tailPhase = 0;
    };
  });
}

test('a still cat is not repainted; input repaints on the next frame; the keyboard only when a key lights or goes out', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  await holdStill(page);
  // A step of the idle motion may still wait for its turn (at most 125 ms).
  await frames(page, 3);
  await page.waitForTimeout(150);
  await frames(page, 2);
  const still = await counts(page);
  await frames(page, 20);
  const later = await counts(page);
  assert.ok(later.frames >= still.frames + 20, 'the loop keeps running');
  assert.deepEqual([later.paints, later.keyboard], [still.paints, still.keyboard], 'nothing repainted');

  // Any input event repaints the cats on the next frame, even one that changes nothing.
  await sendEvent(page, 'input-event', input('mouseup'));
  await page.waitForFunction((n) => /** @type {any} */ (window).__stage.paints > n, later.paints);
  await frames(page, 5);
  const after = await counts(page);
  assert.deepEqual([after.paints, after.keyboard], [later.paints + 1, later.keyboard]);

  // A key lights (one keyboard paint) and goes out 480 ms later (one more).
  await sendEvent(page, 'input-event', input('key', { code: 65 }));
  await page.waitForFunction((n) => /** @type {any} */ (window).__stage.keyboardPaints >= n + 2, after.keyboard);
  await frames(page, 10);
  const out = await counts(page);
  assert.equal(out.keyboard, after.keyboard + 2);
  assert.ok(out.paints > after.paints, 'the paw moved');
  await frames(page, 10);
  assert.equal((await counts(page)).paints, out.paints, 'still again');

  // A look change made without input shows at once.
  await page.evaluate(() => {
    /** @type {any} */ (window).__stage.model.sauce = 'white';
  });
  await frames(page, 2);
  assert.equal((await counts(page)).paints, out.paints + 1);
  assert.deepEqual(errors, []);
  await close();
});

/** A stage held still and left to go quiet, for counting the frames its loop runs. */
async function quietStage() {
  const stage = await openStage(env, { settings: { speechOn: false } });
  await holdStill(stage.page);
  await stage.page.waitForTimeout(300);
  return stage;
}

test('pointer moves repaint only when the picture moves', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  await holdStill(page);
  // Hold the pointer at one place until the following paw has settled on it.
  const here = input('mouse', { lx: 300, ly: 220, x: 700, y: 520 });
  for (let i = 0; i < 8; i++) {
    await sendEvent(page, 'input-event', here);
    await page.waitForTimeout(300);
  }
  const settled = await counts(page);
  await sendEvent(page, 'input-event', here);
  await frames(page, 10);
  assert.equal((await counts(page)).paints, settled.paints, 'the same place again paints nothing');

  await sendEvent(page, 'input-event', input('mouse', { lx: 120, ly: 220, x: 520, y: 520, speed: 0.2 }));
  await frames(page, 10);
  assert.ok((await counts(page)).paints > settled.paints, 'the paw follows a move');
  assert.deepEqual(errors, []);
  await close();
});

test('a pointer circling wakes the stage for its repaints, not for every display frame', async () => {
  const { page, errors, close } = await quietStage();
  const start = await counts(page);
  for (let i = 0; i < 150; i++) {
    const a = i / 12;
    const lx = 230 + 200 * Math.cos(a);
    const ly = 180 + 150 * Math.sin(a);
    await sendEvent(page, 'input-event', input('mouse', { lx, ly, x: lx + 400, y: ly + 300 }));
    await page.waitForTimeout(8);
  }
  const end = await counts(page);
  const paints = end.paints - start.paints;
  const ran = end.frames - start.frames;
  assert.ok(paints >= 5, `the cat follows: ${paints} repaints`);
  // Each repaint takes a frame, and a pointer move may take one more to find nothing due.
  assert.ok(ran <= 2 * paints + 5, `${ran} frames for ${paints} repaints`);
  assert.deepEqual(errors, []);
  await close();
});

test('a stage whose only motion is the sway wakes for its steps alone: each frame repaints, fewer towards the ends of the sway', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  await page.waitForFunction(() => performance.now() - /** @type {any} */ (window).__stage.lastActiveAt > 1200);
  const start = await counts(page);
  await page.waitForTimeout(3000);
  const end = await counts(page);
  const paints = end.paints - start.paints;
  // 2 px steps at up to 8 a second made about 22 repaints in 3 s, each frame between them
  // finding nothing due.
  assert.ok(paints >= 10 && paints <= 19, `${paints} repaints in 3 s`);
  assert.ok(end.frames - start.frames <= paints + 2, `${end.frames - start.frames} frames for ${paints} repaints`);
  assert.deepEqual(errors, []);
  await close();
});

test('for a second after a key the stage runs every display frame, so the next key lights without waiting for the display link', async () => {
  const { page, errors, close } = await quietStage();
  // The page's own display rate, measured while it runs every frame.
  const rate = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let n = 0;
        const t0 = performance.now();
        const tick = () => (++n < 30 ? requestAnimationFrame(tick) : resolve((n * 1000) / (performance.now() - t0)));
        requestAnimationFrame(tick);
      }),
  );
  await sendEvent(page, 'input-event', input('key', { code: 65 }));
  const start = await counts(page);
  const t0 = Date.now();
  await page.waitForTimeout(700);
  const ran = (await counts(page)).frames - start.frames;
  const expected = (rate * (Date.now() - t0)) / 1000;
  assert.ok(ran >= 0.6 * expected, `${ran} frames in a stretch of ${Math.round(expected)} display frames`);
  assert.deepEqual(errors, []);
  await close();
});

/**
 * Runs the stage for `ms` and lists its repaints: the page clock of each and whether its state
 * part differed from the one before. `pointer`: the pointer moves on every animation frame, and
 * a key is pressed right after the first repaint that follows it. `typing`: a key every 200 ms,
 * two keys taking turns.
 */
function paintLog(page, ms, pointer, typing = false) {
  return page.evaluate(
    ([duration, moving, keys]) =>
      new Promise((done) => {
        const w = /** @type {any} */ (window);
        const s = w.__stage;
        const log = [];
        let paints = s.paints;
        // A key lights at once: its paint keys are the state's and the paws'.
        const picture = () => JSON.stringify([s.lastPaintKeys.state, s.lastPaintKeys.press]);
        let state = picture();
        let following = '';
        let keyAt = -1;
        const end = performance.now() + duration;
        let typed = 0;
        const type = () => {
          if (performance.now() > end) return;
          typed += 1;
          w.__fakeHost.send('input-event', { kind: 'key', code: typed % 2 ? 70 : 74, x: 0, y: 0, lx: 0, ly: 0, speed: 0 });
          setTimeout(type, 200);
        };
        if (keys) type();
        const step = () => {
          if (s.paints !== paints) {
            const now = picture();
            const k = s.lastPaintKeys;
            const moved = JSON.stringify([k.follow, k.turn, k.reach]);
            log.push({
              at: s.lastPaintAt,
              frame: s.lastPaintFrame,
              changed: now !== state,
              count: s.paints - paints,
              tail: String(k.tail),
              followed: moved !== following,
            });
            following = moved;
            paints = s.paints;
            state = now;
          }
          if (performance.now() > end) return done({ log, keyAt, keys: typed });
          if (moving) {
            const a = performance.now() / 300;
            const lx = 230 + 150 * Math.cos(a);
            const ly = 250 + 80 * Math.sin(a);
            w.__fakeHost.send('input-event', { kind: 'mouse', code: 0, x: lx, y: ly, lx, ly, speed: 0.3 });
            if (keyAt < 0 && log.length > 3) {
              keyAt = s.frames;
              w.__fakeHost.send('input-event', { kind: 'key', code: 70, x: 0, y: 0, lx: 0, ly: 0, speed: 0 });
            }
          }
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    [ms, pointer, typing],
  );
}

test('the idle motion repaints at most 8 times a second, 5 while keys come, the following paw at most 30; a key at once', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  await frames(page, 5);
  for (const { pointer, typing, gap } of [
    { pointer: false, typing: false, gap: 125 },
    { pointer: true, typing: false, gap: 33 },
    { pointer: false, typing: true, gap: 0 },
  ]) {
    const { log, keyAt, keys } = await paintLog(page, 2500, pointer, typing);
    if (typing) {
      // The keys' repaints carry the idle motion along. A paw going back to rest or to the next
      // key follows at its own spacing; the idle motion alone repaints hardly ever between keys
      // 200 ms apart (at 8 a second it would once between each two).
      assert.ok(new Set(log.map((p) => p.tail)).size >= 3, `the tail still moves: ${log.map((p) => p.tail)}`);
      const idleOnly = log.filter((p) => !p.changed && !p.followed);
      assert.ok(idleOnly.length <= keys / 2, `${idleOnly.length} repaints of the idle motion alone among ${keys} keys`);
    } else {
      const paced = log.slice(1).filter((p, i) => !p.changed && log[i].at > 0);
      assert.ok(paced.length >= 3, `the motion still shows (${log.length} repaints)`);
    }
    for (const [i, p] of log.entries()) {
      assert.equal(p.count, 1, 'one repaint a frame');
      if (i > 0 && !p.changed && gap > 0) assert.ok(p.at - log[i - 1].at >= gap - 0.01, `${p.at - log[i - 1].at} ms apart`);
    }
    if (pointer) {
      // The key arrives between two display frames; one of the next frames draws it. That is
      // the frame after the send, or the one after that when the page runs this step before
      // the stage's loop within a display frame (the key then lands after that loop); a loaded
      // machine may deliver the event a frame later still.
      const first = log.find((p) => p.frame > keyAt && p.changed);
      assert.ok(
        first && first.frame <= keyAt + 3,
        `the lit key is drawn at once: ${JSON.stringify(log.map((p) => p.frame))}, key at ${keyAt}`,
      );
    }
  }
  assert.deepEqual(errors, []);
  await close();
});

test('a breath step alone waits for the tail\'s next step to go with, and repaints by itself only when none comes', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  // Breathing and the tail where the test puts them, whatever the clock.
  await page.evaluate(() => {
    const w = /** @type {any} */ (window);
    const m = w.__stage.model;
    w.__hold = { breath: 0.3, tail: 0 };
    const update = m.update.bind(m);
    m.update = (dt) => {
      update(dt);
      m.breath = w.__hold.breath;
      m.tailPhase = w.__hold.tail;
    };
  });
  await frames(page, 3);
  await page.waitForTimeout(600);
  /** Sets the held values and answers with the next repaint: when it came and what it drew. */
  const step = (hold) =>
    page.evaluate(
      (h) =>
        new Promise((done) => {
          const w = /** @type {any} */ (window);
          const s = w.__stage;
          const paints = s.paints;
          Object.assign(w.__hold, h);
          const look = () => {
            if (s.paints === paints) return requestAnimationFrame(look);
            done({ at: s.lastPaintAt, breath: s.painted.breath, tail: s.painted.tailPhase, count: s.paints - paints });
          };
          requestAnimationFrame(look);
        }),
      hold,
    );
  // Long after the last repaint a breath step shows at once; right after the tail's step it
  // waits, and then shows alone.
  const first = await step({ breath: 1.4 });
  assert.deepEqual([first.breath, first.count], [1.4, 1]);
  const tail = await step({ tail: 1.3 });
  const alone = await step({ breath: -0.9 });
  assert.ok(alone.at - tail.at >= 400 - 1, `a breath step alone repainted ${alone.at - tail.at} ms after the tail's`);
  assert.deepEqual([alone.breath, alone.tail, alone.count], [-0.9, 1.3, 1]);
  // With a tail step: both go in one repaint, without waiting.
  const both = await step({ breath: 1.4, tail: 0 });
  assert.ok(both.at - alone.at < 400, `the tail's step came ${both.at - alone.at} ms after the last`);
  assert.deepEqual([both.breath, both.tail, both.count], [1.4, 0, 1]);
  assert.deepEqual(errors, []);
  await close();
});

test('two cats sit at their places and rest together under a heart; with split each serves its half', async () => {
  const { page, close } = await openStage(env, { settings: { speechOn: false, secondCat: true } });
  await recordDraws(page);
  await page.evaluate(() => /** @type {any} */ (window).__stage.markDirty());
  await frames(page, 2);
  const sitting = await lastDraws(page, 2);
  assert.deepEqual(sitting.map((d) => Math.round(d.cx * 10) / 10), [119.6, 340.4]);

  // Split on: "A" belongs to the left cat's left paw, "L" to the right cat's right paw.
  for (const [code, sides] of [[65, ['left', null]], [76, [null, 'right']]]) {
    await sendEvent(page, 'input-event', input('key', { code }));
    await page.waitForFunction((c) => /** @type {any} */ (window).__stage.model.activeCode === c, code);
    await frames(page, 2);
    assert.deepEqual((await lastDraws(page, 2)).map((d) => d.side), sides, `key ${code}`);
  }

  const heart = [230, 166];
  const pink = ([r, g, b, a]) => a > 150 && r > 180 && g < 140 && b > 100;
  assert.ok(!pink(await pixel(page, 'scene', ...heart)), 'no heart while sitting');
  await page.evaluate(() => /** @type {any} */ (window).__stage.model.demoRest());
  await frames(page, 2);
  const resting = await lastDraws(page, 2);
  assert.deepEqual(resting.map((d) => Math.round(d.cx * 10) / 10), [170.2, 289.8]);
  const drawn = await pixel(page, 'scene', ...heart);
  assert.ok(pink(drawn), `heart: ${drawn}`);
  await close();
});

test('quiet mode shows a still moon beside the head: one repaint when it comes, none while still', async () => {
  const { page, errors, close } = await openStage(env, { settings: { speechOn: false } });
  await holdStill(page);
  // Inside the moon's lit part, left of its centre (0.5 W + 78, 0.63 H − 138 at scale 1).
  const moon = [302, 89];
  const moonish = (p) => p[3] > 200 && Math.abs(p[0] - 250) < 12 && Math.abs(p[1] - 214) < 12 && Math.abs(p[2] - 120) < 12;
  await frames(page, 3);
  await page.waitForTimeout(150);
  assert.ok(!moonish(await pixel(page, 'scene', ...moon)), 'a moon before quiet mode');

  await page.evaluate(() => /** @type {any} */ (window).__stage.setQuiet(true));
  await frames(page, 3);
  await page.waitForTimeout(150);
  await frames(page, 2);
  assert.ok(moonish(await pixel(page, 'scene', ...moon)), `no moon: ${await pixel(page, 'scene', ...moon)}`);
  const still = await counts(page);
  await frames(page, 20);
  assert.equal((await counts(page)).paints, still.paints, 'the sign repaints nothing by itself');

  await page.evaluate(() => /** @type {any} */ (window).__stage.setQuiet(false));
  await frames(page, 3);
  assert.ok(!moonish(await pixel(page, 'scene', ...moon)), 'the moon stayed');
  assert.deepEqual(errors, []);
  await close();
});

/** The stage's pixels and the breathing they were painted with, read at one moment: the
 * stage may repaint in full now and then (an idle action it picks), breathing as it is then. */
function paintedStage(page) {
  return page.evaluate(() => {
    const c = /** @type {HTMLCanvasElement} */ (document.getElementById('scene'));
    const data = /** @type {CanvasRenderingContext2D} */ (c.getContext('2d')).getImageData(0, 0, c.width, c.height).data;
    return { pixels: Array.from(data), breath: /** @type {any} */ (window).__stage.painted?.breath };
  });
}

/** The stage's canvas, as its pixels. */
async function stagePixels(page) {
  return (await paintedStage(page)).pixels;
}

/** How many pixels differ between two of stagePixels' answers. */
function pixelsApart(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) n += 1;
  }
  return n;
}

test('a step of the tail, breathing, the head\'s turn, a paw or a lit key alone repaints only their boxes, as a full repaint would', async () => {
  const sub = { breath: 0.33 }; // breathing moves on by less than its step shows
  for (const { name, settings, pose, steps } of [
    {
      name: 'one cat',
      settings: { speechOn: false },
      steps: [
        { hold: { tail: 1.3, ...sub }, partial: true },
        { hold: { turn: 0.7 }, partial: true },
        { hold: { mouse: { x: 0.8, y: 0.6 } }, partial: false },
        { hold: { mouse: { x: 0.86, y: 0.82 } }, partial: true },
        { hold: { mouse: { x: 0.7, y: 0.9 }, tail: 0.1, turn: -0.5 }, partial: true },
        { hold: { mouse: null }, partial: false },
        // A key lights with the paw on it, another takes the other paw, the last goes out.
        { hold: { key: 70 }, partial: true },
        { hold: { key: 74, tail: 1.1 }, partial: true },
        { hold: { key: 0 }, partial: true },
        // A space slaps the tail, a pose drawn as sitting: the space bar lights, nothing more.
        { hold: { key: 32, pose: 'tailSlap' }, partial: true },
        { hold: { key: 0, pose: null }, partial: true },
        { hold: { breath: 1.4 }, partial: true },
        { hold: { breath: -0.9, tail: -0.3, turn: 0.4 }, partial: true },
      ],
    },
    {
      name: 'two cats',
      settings: { speechOn: false, secondCat: true },
      steps: [
        { hold: { tail: 1.3, ...sub }, partial: true },
        { hold: { key: 65 }, partial: true },
        { hold: { key: 0 }, partial: true },
        { hold: { breath: 1.4 }, partial: true },
      ],
    },
    {
      name: 'one cat lying',
      settings: { speechOn: false },
      pose: 'rest',
      steps: [
        { hold: { tail: 1.3, ...sub }, partial: true },
        // The head's box holds the rest sign's text, which Chromium draws a few pixels apart on
        // the scratch canvas and on the stage's; WebKitGTK draws them alike.
        ...(engine() === 'webkit' ? [{ hold: { breath: 1.4 }, partial: true }] : []),
      ],
    },
    // Purring's arcs rise and fall with the head, beside it: breathing repaints everything.
    {
      name: 'one cat purring',
      settings: { speechOn: false },
      pose: 'purr',
      steps: [{ hold: { tail: 1.3, ...sub }, partial: true }, { hold: { breath: 1.4 }, partial: false }],
    },
  ]) {
    const { page, errors, close } = await openStage(env, { settings });
    // Breathing, the tail's phase, the head's turn, the pointer, the lit key and the pose as the
    // test sets them, whatever the clock; no blinking, no pose of the cat's own, and no cup on
    // its way home from one (after 20 s without input the cat may wave, which lifts the cup).
    await page.evaluate((p) => {
      const w = /** @type {any} */ (window);
      const m = w.__stage.model;
      w.__hold = { breath: 0.3, tail: 0, turn: 0, mouse: null, key: 0, pose: null };
      const update = m.update.bind(m);
      m.update = (dt) => {
        update(dt);
        const h = w.__hold;
        m.breath = h.breath;
        m.tailPhase = h.tail;
        m.headTurn = h.turn;
        m.eyeClose = 0;
        m.mouseUntil = h.mouse ? 1e12 : 0;
        if (h.mouse) m.mouseSmooth = { ...h.mouse };
        m.activeCode = h.key;
        m.activeUntil = h.key ? 1e12 : 0;
        m.pose = h.pose ?? p;
        m.cupOffset = 0;
        m.coffeeSip = 0;
      };
      w.__stage.markDirty();
    }, pose ?? 'sit');
    const partials = () => page.evaluate(() => /** @type {any} */ (window).__stage.partialPaints);
    await frames(page, 3);
    await page.waitForTimeout(150);
    await frames(page, 2);
    let before = await paintedStage(page);
    for (const [i, { hold, partial }] of steps.entries()) {
      const counted = await partials();
      const paints = await page.evaluate((h) => {
        const w = /** @type {any} */ (window);
        Object.assign(w.__hold, h);
        return w.__stage.paints;
      }, hold);
      await page.waitForFunction((n) => /** @type {any} */ (window).__stage.paints > n, paints);
      await frames(page, 2);
      assert.equal(await partials(), counted + (partial ? 1 : 0), `${name}, step ${i}: partial ${partial}`);
      const stepped = await paintedStage(page);
      assert.ok(pixelsApart(before.pixels, stepped.pixels) > 50, `${name}, step ${i}: the picture moved`);

      // A full repaint of the same moment, breathing where it was painted, changes no pixel.
      await page.evaluate((breath) => {
        const w = /** @type {any} */ (window);
        w.__hold.breath = breath;
        w.__stage.markDirty();
      }, stepped.breath);
      await frames(page, 3);
      assert.equal(pixelsApart(stepped.pixels, await stagePixels(page)), 0, `${name}, step ${i}: the same picture`);
      before = stepped;
    }
    assert.deepEqual(errors, []);
    await close();
  }
});
