// When the stage checks its input shape after repaints: soon after a change of what it shows,
// and less often while only the idle motion moves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ShapeSender, ShapeCheckMs, IdleShapeCheckMs } from '../../pages/assets/stageShape.js';

/**
 * Runs a script of repaints against a sender on a fake clock and answers the times of its
 * checks. Each step is [at ms, idleOnly], or [at ms, 'now'] for a panel that shows or goes; the
 * clock then runs to `until`.
 * @param {[number, boolean | 'now'][]} steps @param {number} until
 */
function checkTimes(steps, until) {
  let now = 0;
  /** @type {{at: number, fn: () => void}[]} */
  let timers = [];
  const env = { now: () => now, setTimeout: (fn, ms) => timers.push({ at: now + ms, fn }) };
  const sender = new ShapeSender(/** @type {any} */ ({ env }));
  const checks = [];
  sender.send = () => checks.push(now);
  const runTo = (t) => {
    for (;;) {
      const next = timers.filter((x) => x.at <= t).sort((a, b) => a.at - b.at)[0];
      if (!next) break;
      timers = timers.filter((x) => x !== next);
      now = next.at;
      next.fn();
    }
    now = t;
  };
  for (const [at, what] of steps) {
    runTo(at);
    if (what === 'now') sender.checkNow();
    else sender.queue(what);
  }
  runTo(until);
  return checks;
}

test('the shape check waits ShapeCheckMs after a change, IdleShapeCheckMs for the idle motion alone, none for a panel', () => {
  const S = ShapeCheckMs;
  const I = IdleShapeCheckMs;
  const cases = [
    { name: 'a first change is checked at once', steps: [[0, false]], want: [0] },
    { name: 'a first idle repaint too', steps: [[0, true]], want: [0] },
    { name: 'changes in a row: one check per spacing', steps: [[0, false], [50, false], [120, false]], want: [0, S] },
    { name: 'idle repaints in a row: one check per idle spacing', steps: [[0, true], [125, true], [250, true], [375, true]], want: [0, I] },
    { name: 'a change brings a waiting idle check forward', steps: [[0, true], [125, true], [200, false]], want: [0, S] },
    { name: 'an idle repaint does not put off a change already waiting', steps: [[0, false], [100, false], [150, true]], want: [0, S] },
    { name: 'after a quiet spell an idle repaint is checked at once', steps: [[0, true], [5000, true]], want: [0, 5000] },
    { name: 'a panel is checked at once, a waiting check is dropped', steps: [[0, false], [100, false], [150, 'now']], want: [0, 150] },
    { name: 'a change after a panel waits its spacing from it', steps: [[0, 'now'], [100, false]], want: [0, S] },
  ];
  for (const c of cases) {
    assert.deepEqual(checkTimes(/** @type {[number, boolean | 'now'][]} */ (c.steps), 10000), c.want, c.name);
  }
});
