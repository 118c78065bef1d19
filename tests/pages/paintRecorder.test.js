// The painting-call recorder: each call's box holds what it can paint, and two frames' calls give
// the box where they can differ. (That the stage shows every frame exactly with these boxes is
// checked on real canvases in tests/browser/stagePaint.test.js.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PaintRecorder, changedArea } from '../../pages/assets/paintRecorder.js';

/** A context that draws nothing, with the state a recorder reads. */
function fakeContext() {
  const ctx = {
    canvas: { width: 460, height: 360 },
    fillStyle: '#000000', strokeStyle: '#000000', lineWidth: 1, lineCap: 'butt', lineJoin: 'miter',
    miterLimit: 10, font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic',
    globalAlpha: 1, globalCompositeOperation: 'source-over', shadowBlur: 0, shadowColor: 'rgba(0, 0, 0, 0)',
    shadowOffsetX: 0, shadowOffsetY: 0,
    getTransform: () => ({ a: 2, b: 0, c: 0, d: 2, e: 0, f: 0 }),
  };
  for (const name of ['save', 'restore', 'translate', 'rotate', 'scale', 'setTransform', 'setLineDash', 'beginPath',
    'closePath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'bezierCurveTo', 'arc', 'ellipse', 'arcTo', 'roundRect',
    'rect', 'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText', 'drawImage']) {
    ctx[name] = () => {};
  }
  return ctx;
}

/** The calls one drawing makes, recorded at device scale 2. */
function record(draw) {
  const rec = new PaintRecorder(/** @type {any} */ (fakeContext()));
  draw(rec);
  return rec.calls();
}

const box = (calls, k) => calls.boxes.slice(4 * k, 4 * k + 4);

test('each call is boxed in device pixels, strokes and text with room to spare', () => {
  const cases = [
    ['a filled disc', (c) => { c.beginPath(); c.arc(50, 40, 10, 0, 7); c.fill(); }, [78, 58, 122, 102]],
    ['a translated, rotated square', (c) => {
      c.translate(100, 100);
      c.rotate(Math.PI / 4);
      c.fillRect(-10, -10, 20, 20);
    }, [200 - 2 * 14.15 - 2, 200 - 2 * 14.15 - 2, 200 + 2 * 14.15 + 2, 200 + 2 * 14.15 + 2]],
    // One curve has no corner: half the width times √2 at the caps, at scale 2.
    ['a thick curve', (c) => {
      c.lineWidth = 10;
      c.beginPath(); c.moveTo(0, 0); c.quadraticCurveTo(20, 40, 40, 0); c.stroke();
    }, [-16.2, -16.2, 96.2, 96.2]],
    // Two segments meet in a mitred corner: up to ten half-widths out.
    ['a mitred corner', (c) => {
      c.lineWidth = 2;
      c.beginPath(); c.moveTo(0, 0); c.lineTo(10, 10); c.lineTo(20, 0); c.stroke();
    }, [-22, -22, 62, 42]],
  ];
  for (const [name, draw, want] of cases) {
    const got = box(record(draw), 0);
    for (let i = 0; i < 4; i++) assert.ok(Math.abs(got[i] - want[i]) < 0.1, `${name}: ${got} against ${want}`);
  }
  // Centred text of two characters at 12 px: far wider and taller than its glyphs.
  const [x0, y0, x1, y1] = box(record((c) => {
    c.font = '12px sans-serif'; c.textAlign = 'center'; c.fillText('喵喵', 100, 50);
  }), 0);
  assert.ok(x0 <= 2 * (100 - 12) && x1 >= 2 * (100 + 12) && y0 <= 2 * (50 - 12) && y1 >= 2 * (50 + 12), `${[x0, y0, x1, y1]}`);
});

test('the changed area is where calls differ, whatever they are drawn with', () => {
  /** Three discs; `vary` changes what one frame draws. */
  const frame = (vary = {}) => record((c) => {
    c.fillStyle = '#112233';
    c.beginPath(); c.arc(20, 20, 5, 0, 7); c.fill();
    if (vary.extra) { c.beginPath(); c.arc(120, 120, 5, 0, 7); c.fill(); }
    c.fillStyle = vary.color ?? '#445566';
    c.beginPath(); c.arc(60, 20, 5, 0, 7); c.fill();
    c.save();
    c.translate(vary.shift ?? 0, 0);
    c.beginPath(); c.arc(100, 20, 5, 0, 7); c.fill();
    c.restore();
  });
  const base = frame();
  const disc = (x, y) => ({ x0: 2 * (x - 5) - 2, y0: 2 * (y - 5) - 2, x1: 2 * (x + 5) + 2, y1: 2 * (y + 5) + 2 });
  const cases = [
    ['the same drawing', frame(), null],
    // The colour stays set for the disc after it too.
    ['another colour', frame({ color: '#ff0000' }), { ...disc(60, 20), x1: disc(100, 20).x1 }],
    // A transform moves the disc drawn under it: its old and new places.
    ['moved by the transform', frame({ shift: 30 }), { ...disc(100, 20), x1: disc(130, 20).x1 }],
    // A call put in between: only its own box, the calls after it still match.
    ['a call added', frame({ extra: true }), disc(120, 120)],
  ];
  for (const [name, after, want] of cases) {
    assert.deepEqual(changedArea(base, after), want, name);
    assert.deepEqual(changedArea(after, base), want, `${name}, the other way`);
  }
});

test('a change a call cannot show is given by its box', () => {
  const image = { width: 460, height: 360 };
  const frame = (redrawn) => record((c) => {
    c.drawImage(image, 0, 0);
    if (redrawn) c.recordDevice(redrawn, { x0: 10, y0: 20, x1: 30, y1: 40 });
  });
  assert.equal(changedArea(frame(0), frame(0)), null, 'the same bitmap object, not redrawn');
  assert.deepEqual(changedArea(frame(0), frame(7)), { x0: 10, y0: 20, x1: 30, y1: 40 });
  assert.deepEqual(changedArea(frame(7), frame(8)), { x0: 10, y0: 20, x1: 30, y1: 40 });
});
