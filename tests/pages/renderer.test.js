// Paw placement: which paw reaches, and where, from the model, the options and the clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { placePaws, StageRenderer } from '../../pages/assets/renderer.js';
import { findKeyRect } from '../../pages/assets/tables.js';

const W = 460;
const H = 360;
const NOW = 1000;

/** A sitting cat with nothing pressed and the pointer idle; fields overridden per case. */
function model(fields = {}) {
  return {
    pose: 'sit',
    paw: { x: 0.5, y: 0.7 },
    activeCode: 0,
    activeUntil: 0,
    mouseSmooth: { x: 0.5, y: 0.8 },
    mouseUntil: 0,
    cupOffset: 0,
    ...fields,
  };
}

const pressed = (code) => ({ activeCode: code, activeUntil: NOW + 480 });
const pointer = (x, y) => ({ mouseSmooth: { x, y }, mouseUntil: NOW + 1400 });

/** Key centre, 2u lower. */
function strike(code, u = 1) {
  const k = findKeyRect(code, W, H);
  return { x: k.x + k.w / 2, y: k.y + k.h / 2 + 2 * u };
}

function assertPoint(actual, expected, what) {
  assert.ok(actual, `${what}: a reach`);
  assert.ok(Math.abs(actual.x - expected.x) < 1e-9 && Math.abs(actual.y - expected.y) < 1e-9,
    `${what}: got (${actual.x}, ${actual.y}), want (${expected.x}, ${expected.y})`);
}

test('paw placement', async (t) => {
  const cases = [
    // Keys: the paw on the key's centre, 2u lower, on the key's side of the keyboard.
    { name: 'A, left half', m: pressed(65), want: { keyHere: true, follow: false, side: 'left', target: strike(65) } },
    { name: 'L, right half', m: pressed(76), want: { keyHere: true, side: 'right', target: strike(76) } },
    { name: 'key 2u lower at scale 0.9', m: pressed(76), u: 0.9, want: { side: 'right', target: strike(76, 0.9) } },
    { name: 'right Shift 161', m: pressed(161), want: { keyHere: true, side: 'right', target: strike(161) } },
    { name: 'keypad 4 strikes the digit 4', m: pressed(100), want: { keyHere: true, target: strike(52) } },
    { name: 'key time over', m: { activeCode: 65, activeUntil: NOW }, want: { keyHere: false, target: null } },
    { name: 'key without a drawn key', m: pressed(112), want: { keyHere: false, target: null } },

    // Key zones: the space bar's centre (171) is in the left half.
    { name: 'zone left, key right', m: pressed(76), o: { keyZone: 'left' }, want: { keyHere: false, target: null, side: 'right' } },
    { name: 'zone right, key right', m: pressed(76), o: { keyZone: 'right' }, want: { keyHere: true, target: strike(76) } },
    { name: 'zone right, space', m: pressed(32), o: { keyZone: 'right' }, want: { keyHere: false, target: null } },
    { name: 'zone left, space', m: pressed(32), o: { keyZone: 'left' }, want: { keyHere: true, side: 'left', target: strike(32) } },
    {
      name: 'zone left, key right, pointer in the left half follows',
      m: { ...pressed(76), ...pointer(0.3, 0.8) },
      o: { keyZone: 'left', mouseZone: 'left' },
      want: { keyHere: false, follow: true, side: 'left', target: { x: 138, y: 288 } },
    },

    // Pointer: follow within its zone, clamped to 0.1W..0.9W and 0.44H..0.96H.
    { name: 'pointer followed', m: pointer(0.7, 0.8), want: { follow: true, side: 'right', target: { x: 322, y: 288 } } },
    { name: 'clamped to the top left', m: pointer(0.02, 0.1), want: { follow: true, side: 'left', target: { x: 46, y: 158.4 } } },
    { name: 'clamped to the bottom right', m: pointer(0.99, 1), want: { follow: true, target: { x: 414, y: 345.6 } } },
    { name: 'mouse zone left, pointer right', m: pointer(0.7, 0.8), o: { mouseZone: 'left' }, want: { mouseHere: false, follow: false, target: null } },
    { name: 'mouse zone right, pointer right', m: pointer(0.7, 0.8), o: { mouseZone: 'right' }, want: { follow: true } },
    { name: 'mouse zone right at exactly 0.5', m: pointer(0.5, 0.8), o: { mouseZone: 'right' }, want: { follow: true } },
    { name: 'pointer time over', m: { mouseSmooth: { x: 0.3, y: 0.8 }, mouseUntil: NOW }, want: { follow: false, target: null, side: 'right' } },
    { name: 'a key wins over the pointer', m: { ...pressed(65), ...pointer(0.9, 0.8) }, want: { keyHere: true, follow: false, side: 'left', target: strike(65) } },

    // Side from the pointer is measured against this cat's centre line, not the stage's middle.
    { name: 'pointer right of a left cat', cx: 119.6, m: pointer(0.4, 0.8), want: { side: 'right' } },
    { name: 'pointer left of a right cat', cx: 340.4, m: pointer(0.6, 0.8), want: { side: 'left' } },

    // The paw option fixes the side whatever is reached for.
    { name: 'paw left for a right key', m: pressed(76), o: { paw: 'left' }, want: { side: 'left', target: strike(76) } },
    { name: 'paw right for a left key', m: pressed(65), o: { paw: 'right' }, want: { side: 'right' } },
    { name: 'paw auto', m: pressed(65), o: { paw: 'auto' }, want: { side: 'left' } },

    // Idle cats ignore the key and the pointer.
    { name: 'idle', m: { ...pressed(65), ...pointer(0.2, 0.8) }, o: { idle: true }, want: { keyHere: false, follow: false, target: null, side: 'right' } },

    // Coffee: a paw on the cup once it is more than 0.3 of the way up, on the reaching side.
    { name: 'coffee cup, right paw', m: { pose: 'coffee', cupOffset: 0.5 }, want: { side: 'right', target: { x: 264, y: 190.8 } } },
    { name: 'coffee cup, left paw', m: { pose: 'coffee', cupOffset: 0.5 }, o: { paw: 'left' }, want: { side: 'left', target: { x: 196, y: 190.8 } } },
    { name: 'coffee cup, facing −1', m: { pose: 'coffee', cupOffset: 0.5 }, o: { facing: -1 }, want: { side: 'right', target: { x: 196, y: 190.8 } } },
    { name: 'coffee cup still low', m: { pose: 'coffee', cupOffset: 0.3 }, want: { target: null } },
    { name: 'cup up outside coffee', m: { pose: 'wave', cupOffset: 1 }, want: { target: null } },

    // Reach pose: paw {0.5, 0.7} reaches (0.5W, 0.87H).
    { name: 'reach pose', m: { pose: 'reach' }, want: { target: { x: 230, y: 313.2 } } },
    { name: 'rest does not reach', m: { pose: 'rest' }, want: { target: null } },

    // Pouring: the pot above the target, beside it on the cat's side.
    {
      name: 'pouring, facing −1',
      m: { pose: 'coffee', cupOffset: 0.8 },
      o: { pour: true, pourTarget: { x: 200, y: 262.8 }, facing: -1 },
      want: { pouring: true, target: { x: 220, y: 232.8 } },
    },
    { name: 'pour option outside coffee', m: { pose: 'sit' }, o: { pour: true, pourTarget: { x: 200, y: 262.8 } }, want: { pouring: false, target: null } },
    {
      name: 'pouring without a target holds the cup',
      m: { pose: 'coffee', cupOffset: 0.8 },
      o: { pour: true },
      want: { pouring: true, target: { x: 264, y: 190.8 } },
    },
    {
      name: 'a key in its zone wins over pouring',
      m: { pose: 'coffee', cupOffset: 0.8, ...pressed(76) },
      o: { pour: true, pourTarget: { x: 200, y: 262.8 } },
      want: { pouring: true, keyHere: true, target: strike(76) },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const p = placePaws(model(c.m), W, H, c.cx ?? 230, c.u ?? 1, c.o ?? {}, NOW);
      for (const [field, want] of Object.entries(c.want)) {
        if (field === 'target' && want) assertPoint(p.target, want, c.name);
        else assert.equal(p[field], want, `${c.name}: ${field}`);
      }
    });
  }
});

test('a reused placement record is filled afresh each time', () => {
  const out = placePaws(model(pressed(65)), W, H, 230, 1, {}, NOW);
  placePaws(model(), W, H, 230, 1, {}, NOW, out);
  assert.equal(out.target, null);
  assert.equal(out.keyHere, false);
  placePaws(model({ pose: 'reach' }), W, H, 230, 1, {}, NOW, out);
  assertPoint(out.target, { x: 230, y: 313.2 }, 'reach after reuse');
});

test('without an image constructor photos are simply not drawn', () => {
  const renderer = new StageRenderer({ now: () => 0, date: () => new Date(0) });
  assert.equal(renderer.loadImageCached(''), null);
  assert.equal(renderer.loadImageCached('data:image/png;base64,AAAA'), null);
});
