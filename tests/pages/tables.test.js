import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  KeyboardLayout,
  layoutCode,
  isLayoutKey,
  layoutKeys,
  findKeyRect,
  KeyboardStyleTable,
  CoatTable,
  CoatKeys,
  coatPalette,
  EyeColorCycle,
  DefaultSecondLook,
  copyLook,
  defaultPhotoStyle,
  normalizePhotoStyle,
  photoFilterCss,
  PhotoFrameTable,
  photoForTime,
  WindowSizePresets,
} from '../../pages/assets/tables.js';

const EPS = 1e-3;

/** @param {number} actual @param {number} expected @param {string} what */
function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < EPS, `${what}: ${actual} is not ${expected}`);
}

test('keyboard layout: 64 keys in five rows of 15 units, with the special labels', () => {
  assert.equal(KeyboardLayout.length, 5);
  assert.equal(KeyboardLayout.flat().length, 64);
  for (const row of KeyboardLayout) {
    near(
      row.reduce((sum, k) => sum + k.w, 0),
      15,
      'row units',
    );
  }
  const label = (code) => KeyboardLayout.flat().find((k) => k.code === code)?.label;
  assert.equal(label(192), '`');
  assert.equal(label(220), '\\');
  assert.equal(label(222), "'");
  assert.equal(label(8), '⌫');
  assert.equal(label(32), '');
  assert.equal(label(-1), 'Fn');
  assert.deepEqual(
    KeyboardLayout[4].slice(-4).map((k) => k.label),
    ['←', '↑', '↓', '→'],
  );
});

test('layoutKeys geometry matches the reference sizes', () => {
  const cases = [
    { W: 460, H: 360, code: 192, x: 12.88, y: 287.4, w: 38.329, h: 11.24 },
    { W: 460, H: 360, code: 32, x: 105.518, y: 341.16, w: 130.967, h: 11.24 },
    { W: 800, H: 600, code: 192, x: 22.4, y: 479.0, w: 66.819, h: 18.733 },
  ];
  for (const c of cases) {
    const rect = findKeyRect(c.code, c.W, c.H);
    assert.ok(rect, `key ${c.code} at ${c.W}x${c.H}`);
    const where = `key ${c.code} at ${c.W}x${c.H}`;
    near(rect.x, c.x, `${where} x`);
    near(rect.y, c.y, `${where} y`);
    near(rect.w, c.w, `${where} w`);
    near(rect.h, c.h, `${where} h`);
  }
});

test('layoutKeys: every row fills the usable width at several stage sizes', () => {
  for (const [W, H] of [
    [460, 360],
    [800, 600],
    [360, 280],
    [1200, 250],
  ]) {
    const rects = layoutKeys(W, H);
    assert.equal(rects.length, 64);
    const u = Math.min(W / 460, H / 360);
    const side = 0.028 * W;
    let i = 0;
    for (const row of KeyboardLayout) {
      const rowRects = rects.slice(i, i + row.length);
      i += row.length;
      assert.deepEqual(
        rowRects.map((r) => r.code),
        row.map((k) => k.code),
      );
      near(rowRects[0].x, side, `${W}x${H} row start`);
      // Each key is followed by one gap, the last one included.
      const last = rowRects[rowRects.length - 1];
      near(last.x + last.w + 2.2 * u, W - side, `${W}x${H} row end`);
      assert.ok(rowRects.every((r) => r.y === rowRects[0].y));
    }
  }
});

test('layoutCode folds received codes onto drawn keys', () => {
  const folds = [
    [160, 16],
    [162, 17],
    [164, 18],
    [92, 91],
    [96, 48],
    [100, 52],
    [105, 57],
    [161, 161],
    [163, 163],
    [165, 165],
    [65, 65],
    [112, 112],
    [226, 16],
  ];
  for (const [code, expected] of folds) assert.equal(layoutCode(code), expected, `code ${code}`);

  for (const code of [112, 27, 95, 106, -2]) assert.equal(isLayoutKey(code), false, `${code}`);
  for (const code of [160, 161, 92, 100, -1, 32, 226]) assert.equal(isLayoutKey(code), true, `${code}`);

  assert.equal(findKeyRect(100, 460, 360)?.label, '4');
  assert.equal(findKeyRect(27, 460, 360), null);
  const left = findKeyRect(160, 460, 360);
  const right = findKeyRect(161, 460, 360);
  assert.equal(left?.label, 'Shift');
  assert.equal(right?.label, 'Shift');
  assert.ok(left && right && left.x < 50 && right.x > 300, 'left and right Shift are distinct');
});

test('normalizePhotoStyle keeps only well-typed fields and answers a fresh record', () => {
  const a = 'data:image/jpeg;base64,AAA';
  const b = 'data:image/jpeg;base64,BBB';
  const cases = [
    [
      { photos: [a, 5, b], rotateMs: 'x' },
      { filter: 'none', frame: 'none', photos: [a, b], rotateMs: 0 },
    ],
    [
      { filter: 'warm', frame: 'gold', photos: [a], rotateMs: 60000 },
      { filter: 'warm', frame: 'gold', photos: [a], rotateMs: 60000 },
    ],
    // Ids are kept unchecked; the tables decide how an unknown one draws.
    [{ filter: 'nope', frame: 'nope' }, { filter: 'nope', frame: 'nope', photos: [], rotateMs: 0 }],
    [{ filter: 3, frame: null, photos: 'a', rotateMs: [1] }, defaultPhotoStyle()],
    [{ photos: { 0: a, length: 1 }, rotateMs: NaN }, defaultPhotoStyle()],
    [null, defaultPhotoStyle()],
    [undefined, defaultPhotoStyle()],
    [42, defaultPhotoStyle()],
    ['{"filter":"gray"}', defaultPhotoStyle()],
    [[a, b], defaultPhotoStyle()],
  ];
  for (const [input, expected] of cases) {
    assert.deepEqual(normalizePhotoStyle(input), expected, JSON.stringify(input));
  }

  const throwing = {
    get filter() {
      throw new Error('boom');
    },
  };
  assert.deepEqual(normalizePhotoStyle(throwing), defaultPhotoStyle());

  const stored = { filter: 'gray', frame: 'none', photos: [a], rotateMs: 0 };
  const out = normalizePhotoStyle(stored);
  assert.notEqual(out, stored);
  assert.notEqual(out.photos, stored.photos);
  assert.notEqual(normalizePhotoStyle(null), normalizePhotoStyle(null));
  assert.notEqual(defaultPhotoStyle().photos, defaultPhotoStyle().photos);
});

test('photoForTime rotates the album on the wall clock', () => {
  const single = 'single';
  const album = ['p0', 'p1', 'p2'];
  const style = (photos, rotateMs = 60000) => ({ filter: 'none', frame: 'none', photos, rotateMs });
  const cases = [
    [style(album), 180000, 'p0'],
    [style(album), 240000, 'p1'],
    [style(album), 59999, 'p0'],
    [style(album), 60000, 'p1'],
    [style(['only']), 240000, single],
    [style(['', 'p1', '', 'p2']), 60000, 'p2'],
    [style(['', 'p1', '']), 60000, single],
    [style(album, 0), 240000, single],
    [style(album, -60000), 240000, single],
    // Before 1970: step -1 is the last album photo, never an undefined index.
    [style(album), -1, 'p2'],
    [style(album), -180001, 'p2'],
    [style(album), NaN, 'p0'],
    [style(album), Infinity, 'p0'],
    [null, 240000, single],
    ['junk', 240000, single],
    [{ photos: ['p0', 7, 'p1'], rotateMs: 60000 }, 60000, 'p1'],
  ];
  for (const [s, now, expected] of cases) {
    assert.equal(photoForTime(single, s, now), expected, `${JSON.stringify(s)} at ${now}`);
  }
});

test('lookups: unknown coat draws black, unknown filter draws none', () => {
  assert.equal(coatPalette('nope'), CoatTable.black);
  assert.equal(coatPalette('toString'), CoatTable.black);
  assert.equal(coatPalette(undefined), CoatTable.black);
  assert.equal(coatPalette('tuxedo').patch, '#f6f4ef');
  assert.deepEqual(Object.keys(CoatTable), CoatKeys);
  assert.equal(photoFilterCss('gray'), 'grayscale(1) contrast(1.06)');
  assert.equal(photoFilterCss('nope'), 'none');
});

test('copyLook gives a mutable deep copy of a frozen look', () => {
  const look = copyLook(DefaultSecondLook);
  assert.deepEqual(look, DefaultSecondLook);
  look.sauce = 'white';
  look.photoStyle.photos.push('p');
  assert.equal(DefaultSecondLook.sauce, 'orange');
  assert.deepEqual(DefaultSecondLook.photoStyle.photos, []);

  const merged = copyLook({ ...DefaultSecondLook, sauce: 'white', photoStyle: 'bad' });
  assert.equal(merged.sauce, 'white');
  assert.deepEqual(merged.photoStyle, defaultPhotoStyle());
});

test('tables are deeply frozen', () => {
  const mutations = [
    () => {
      KeyboardLayout[0][0].label = 'x';
    },
    () => {
      KeyboardLayout[0].push({ code: 1, label: 'x', w: 1 });
    },
    () => {
      KeyboardStyleTable[0].base = 'red';
    },
    () => {
      CoatTable.black.main = 'red';
    },
    () => {
      EyeColorCycle[0].color = 'red';
    },
    () => {
      DefaultSecondLook.photoStyle.photos.push('p');
    },
    () => {
      PhotoFrameTable[4].rings[1].dash?.push(1);
    },
    () => {
      WindowSizePresets[2].w = 1;
    },
  ];
  for (const mutate of mutations) assert.throws(mutate, TypeError);
  assert.equal(KeyboardLayout[0][0].label, '`');
});
