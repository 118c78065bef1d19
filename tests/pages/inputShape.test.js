// The stage's input shape: the picture's outline in coarse cells merged into rectangles, the
// page's hit areas and the edge bands, within the host's bound on rectangles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { alphaRects, stageShape, MaxShapeRects } from '../../pages/assets/inputShape.js';

/** A width × height RGBA image, transparent but for the given opaque canvas-pixel boxes. */
function image(width, height, boxes, alpha = 255) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (const [x0, y0, w, h] of boxes)
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) data[(y * width + x) * 4 + 3] = alpha;
  return { data, width, height };
}

test('alphaRects covers exactly the cells holding drawn pixels, merged by row and column', () => {
  const cases = [
    { name: 'nothing drawn', img: image(24, 24, []), ratio: 1, want: [] },
    { name: 'one pixel marks its whole cell', img: image(24, 24, [[7, 13, 1, 1]]), ratio: 1, want: [[6, 12, 6, 6]] },
    { name: 'nearly transparent pixels do not count', img: image(24, 24, [[0, 0, 24, 24]], 7), ratio: 1, want: [] },
    { name: 'a block spanning cells is one rectangle', img: image(24, 24, [[6, 6, 12, 12]]), ratio: 1, want: [[6, 6, 12, 12]] },
    {
      name: 'rows of different runs stay apart',
      img: image(24, 24, [[0, 0, 24, 6], [6, 6, 6, 6]]),
      ratio: 1,
      want: [[0, 0, 24, 6], [6, 6, 6, 6]],
    },
    { name: 'two runs in one row', img: image(24, 6, [[0, 0, 1, 1], [20, 0, 1, 1]]), ratio: 1, want: [[0, 0, 6, 6], [18, 0, 6, 6]] },
    // At two canvas pixels per logical one the rectangles stay in logical pixels.
    { name: 'scaled canvas', img: image(48, 48, [[24, 24, 2, 2]]), ratio: 2, want: [[12, 12, 6, 6]] },
    { name: 'a partial last cell', img: image(20, 20, [[19, 19, 1, 1]]), ratio: 1, want: [[18, 18, 6, 6]] },
  ];
  for (const c of cases) assert.deepEqual(alphaRects(c.img, c.ratio, 6), c.want, c.name);
});

test('stageShape adds the edge bands and hit areas, clips to the stage and bounds the count', () => {
  const bands = [[0, 0, 100, 10], [0, 70, 100, 10], [0, 10, 10, 60], [90, 10, 10, 60]];
  assert.deepEqual(stageShape([[30, 30, 12, 12]], [{ x: 60.4, y: -5, width: 80, height: 20.2 }], 100, 80, 10), [
    ...bands,
    [60, 0, 40, 16],
    [30, 30, 12, 12],
  ]);
  // Too many pieces: the picture goes as its bounding box, the hit areas stay exact.
  const many = Array.from({ length: MaxShapeRects }, (_, i) => [i % 50, Math.floor(i / 50) * 2, 1, 1]);
  const shape = stageShape(many, [{ x: 20, y: 20, width: 5, height: 5 }], 100, 80, 10);
  assert.deepEqual(shape, [...bands, [20, 20, 5, 5], [0, 0, 50, 11]]);
  assert.ok(stageShape(many, Array(400).fill({ x: 1, y: 1, width: 1, height: 1 }), 100, 80, 10).length <= MaxShapeRects);
});
