// Photo filters by pixel operations: which CSS texts they take, and the renderer's filtered copies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyColorFilter, parseColorFilter } from '../../pages/assets/photoFilter.js';
import { StageRenderer } from '../../pages/assets/renderer.js';

/** One pixel through a filter text. */
function filterPixel(css, rgba) {
  const data = new Uint8ClampedArray(rgba);
  applyColorFilter(data, /** @type {any} */ (parseColorFilter(css)));
  return Array.from(data);
}

// Expected pixels are what Chromium's canvas filter gives for the same text.
test('filter texts: colour functions in their units; anything else is refused', () => {
  const cases = [
    ['none', [10, 200, 30, 77], [10, 200, 30, 77]],
    ['', [10, 200, 30, 255], [10, 200, 30, 255]],
    ['grayscale(1)', [255, 0, 0, 128], [54, 54, 54, 128]],
    ['grayscale(100%)', [255, 0, 0, 255], [54, 54, 54, 255]],
    ['grayscale(3)', [255, 0, 0, 255], [54, 54, 54, 255]], // amounts above 1 act as 1
    ['brightness(2)', [100, 200, 50, 255], [200, 255, 100, 255]], // clamped per channel
    ['contrast(0)', [0, 255, 30, 255], [128, 128, 128, 255]],
    ['hue-rotate(1turn) hue-rotate(360deg) hue-rotate(6.2831853rad)', [200, 40, 90, 255], [200, 40, 90, 255]],
    ['hue-rotate(180deg)', [200, 40, 90, 255], [0, 115, 65, 255]],
    ['saturate(0)', [0, 0, 255, 255], [18, 18, 18, 255]],
    ['sepia(1)', [255, 255, 255, 255], [255, 255, 239, 255]],
  ];
  for (const [css, input, want] of cases) {
    const got = filterPixel(css, input);
    assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= 1), `${css}: got ${got}, want ${want}`);
  }
  for (const css of ['blur(2px)', 'grayscale(1) drop-shadow(1px 1px red)', 'url(#f)', 'grayscale(1px)', 'hue-rotate(15)', 'grayscale(1', 'x']) {
    assert.equal(parseColorFilter(css), null, css);
  }
});

/** A document whose canvases record their size and can be made to refuse read-back. */
function fakeDocument({ tainted = false } = {}) {
  const made = [];
  return {
    made,
    createElement() {
      const canvas = {
        width: 0,
        height: 0,
        getContext: () => ({
          drawImage() {},
          getImageData: (x, y, w, h) => {
            if (tainted) throw new Error('SecurityError');
            return { data: new Uint8ClampedArray(w * h * 4) };
          },
          putImageData() {},
        }),
      };
      made.push(canvas);
      return canvas;
    },
  };
}

const image = (doc, w = 480, h = 480) => /** @type {any} */ ({ naturalWidth: w, naturalHeight: h, ownerDocument: doc });

test('filtered photos: made once per photo and filter, a bounded few kept, large ones reduced', () => {
  const doc = fakeDocument();
  const r = new StageRenderer({});
  const a = image(doc);
  const first = r.filteredPhoto(a, 'grayscale(1)');
  assert.ok(first);
  assert.equal(r.filteredPhoto(a, 'grayscale(1)'), first, 'the same copy again');
  assert.notEqual(r.filteredPhoto(a, 'sepia(1)'), first, 'another filter, another copy');
  assert.equal(r.filteredPhoto(a, 'none'), null, 'no copy for no filter');
  assert.equal(doc.made.length, 2);

  // An album of eight rotating on each of two cats stays filtered.
  const albums = Array.from({ length: 16 }, () => image(doc));
  for (const photo of albums) r.filteredPhoto(photo, 'grayscale(1)');
  const made = doc.made.length;
  for (const photo of albums) r.filteredPhoto(photo, 'grayscale(1)');
  assert.equal(doc.made.length, made, 'a second round filters nothing again');

  for (let i = 0; i < 30; i++) r.filteredPhoto(image(doc), 'grayscale(1)');
  assert.ok(r.filtered.length <= 18, `kept ${r.filtered.length}`);
  assert.notEqual(r.filteredPhoto(a, 'grayscale(1)'), first, 'the oldest was let go');

  const big = /** @type {any} */ (r.filteredPhoto(image(doc, 4000, 2000), 'grayscale(1)'));
  assert.deepEqual([big.width, big.height], [720, 360]);
});

test('filtered photos: a photo that cannot be read back, or an unknown filter, gets no copy', () => {
  const r = new StageRenderer({});
  assert.equal(r.filteredPhoto(image(fakeDocument({ tainted: true })), 'grayscale(1)'), null);
  assert.equal(r.filteredPhoto(image(fakeDocument()), 'blur(3px)'), null);
  assert.equal(r.filteredPhoto(image(null), 'grayscale(1)'), null);
});
