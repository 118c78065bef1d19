// The two-cat composition: places, head turns, zones and coffee roles, and the resting heart,
// at the reference stage of 460 × 360 (stage unit 1) unless a case says otherwise.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { composeTwoCats } from '../../pages/assets/twoCats.js';
import { placePaws } from '../../pages/assets/renderer.js';

const W = 460;
const H = 360;
const secondLook = Object.freeze({ sauce: 'orange', scale: 0.9 });

/** The model fields the composition reads, with the stored defaults; overridden per case. */
function model(fields = {}) {
  return {
    pose: 'sit',
    breath: 0.7,
    headTurn: 0.35,
    interaction: 'face',
    restTogether: true,
    coffeeShare: true,
    twoCatSplit: true,
    pawAuto: true,
    showCup: true,
    secondLook,
    ...fields,
  };
}

const close = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} ≠ ${expected}`);

test('the cats sit apart, and move together with a heart when they rest together', () => {
  const cases = [
    { fields: { pose: 'sit' }, centres: [119.6, 340.4], heart: null },
    { fields: { pose: 'coffee' }, centres: [119.6, 340.4], heart: null },
    { fields: { pose: 'rest' }, centres: [170.2, 289.8], heart: [230, 170, 0.9, 1.4] },
    { fields: { pose: 'sleep' }, centres: [170.2, 289.8], heart: [230, 170, 0.9, 1.4] },
    { fields: { pose: 'rest', restTogether: false }, centres: [119.6, 340.4], heart: null },
  ];
  for (const { fields, centres, heart } of cases) {
    const layout = composeTwoCats(model(fields), W, H);
    const what = JSON.stringify(fields);
    close(W / 2 + layout.first.offsetX, centres[0], `${what} first`);
    close(W / 2 + layout.second.offsetX, centres[1], `${what} second`);
    if (heart === null) assert.equal(layout.heart, null, what);
    else {
      const h = /** @type {any} */ (layout.heart);
      [h.x, h.y, h.size, h.phase].forEach((v, i) => close(v, heart[i], `${what} heart ${i}`));
    }
  }
  // A larger stage scales the heart's place and size by the stage unit.
  const big = composeTwoCats(model({ pose: 'rest' }), 920, 720).heart;
  assert.deepEqual([big?.x, big?.y, big?.size], [460, 340, 1.8]);
});

test('head turns follow the interaction mode; facing stays fixed', () => {
  const cases = [
    ['face', [1, -1]],
    ['back', [-1, 1]],
    ['screen', [0, 0]],
    ['free', [0.35, 0.35]],
    ['sideways', [1, -1]],
    [undefined, [1, -1]],
  ];
  for (const [interaction, turns] of cases) {
    for (const twoCatSplit of [true, false]) {
      const { first, second } = composeTwoCats(model({ interaction, twoCatSplit }), W, H);
      assert.deepEqual(
        [first.options.headTurn, second.options.headTurn, first.options.facing, second.options.facing],
        [...turns, 1, -1],
        `${interaction} split ${twoCatSplit}`,
      );
    }
  }
});

test('split on gives each cat one paw and one half; split off leaves the second cat idle', () => {
  const on = composeTwoCats(model(), W, H);
  assert.deepEqual(on.first.options, {
    headTurn: 1, facing: 1, paw: 'left', keyZone: 'left', mouseZone: 'left',
  });
  assert.deepEqual(on.second.options, {
    look: secondLook, headTurn: -1, facing: -1, paw: 'right', keyZone: 'right', mouseZone: 'right',
    pour: false, pourTarget: { x: 0.5 * W - 0.5 * 0.24 * W, y: 0.73 * H },
  });

  const off = composeTwoCats(model({ twoCatSplit: false }), W, H);
  assert.equal(off.first.options.paw, 'auto');
  assert.equal(off.first.options.keyZone, 'all');
  assert.equal(composeTwoCats(model({ twoCatSplit: false, pawAuto: false }), W, H).first.options.paw, 'right');
  assert.equal(off.second.options.idle, true);
  assert.equal(off.second.options.paw, undefined);

  // What the renderer makes of it: "A" is the left cat's, "L" and the pointer's right half the
  // right cat's; the space bar (centre 171 of 460) belongs to the left cat.
  const now = 1000;
  const u1 = 1;
  const u2 = 0.9;
  const reach = (layout, fields) => {
    const m = { paw: { x: 0.5, y: 0.7 }, mouseSmooth: { x: 0.5, y: 0.8 }, mouseUntil: 0, cupOffset: 0, ...model(), ...fields };
    const a = placePaws(m, W, H, W / 2 + layout.first.offsetX, u1, layout.first.options, now);
    const b = placePaws(m, W, H, W / 2 + layout.second.offsetX, u2, layout.second.options, now);
    return [a.target ? a.side : null, b.target ? b.side : null];
  };
  const key = (code) => ({ activeCode: code, activeUntil: now + 480 });
  assert.deepEqual(reach(on, key(65)), ['left', null]);
  assert.deepEqual(reach(on, key(76)), [null, 'right']);
  assert.deepEqual(reach(on, key(32)), ['left', null]);
  assert.deepEqual(reach(on, { mouseSmooth: { x: 0.8, y: 0.7 }, mouseUntil: now + 1400 }), [null, 'right']);
  assert.deepEqual(reach(off, key(76)), ['right', null]);
});

test('coffee with sharing: the first cat lifts the cup from the shared place, the second pours there', () => {
  const S = { x: 0.5 * W - 0.5 * 0.24 * W, y: 0.73 * H };
  for (const twoCatSplit of [true, false]) {
    const share = composeTwoCats(model({ pose: 'coffee', twoCatSplit }), W, H);
    assert.deepEqual(share.first.options.cupHome, S);
    assert.equal(share.second.options.pour, true);
    assert.deepEqual(share.second.options.pourTarget, S);
  }
  for (const fields of [{ coffeeShare: false }, { showCup: false }, { pose: 'sit' }]) {
    const plain = composeTwoCats(model({ pose: 'coffee', ...fields }), W, H);
    assert.equal(plain.first.options.cupHome, undefined, JSON.stringify(fields));
    assert.equal(plain.second.options.pour, false, JSON.stringify(fields));
  }
});
