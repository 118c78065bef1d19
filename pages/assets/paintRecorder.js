// @ts-check
// A 2D context that draws and also writes down what it drew: for each painting call, the values
// that decide its pixels (the call and its arguments, its path, the styles, the transform and
// the clip) and a box in device pixels holding every pixel the call can touch. Comparing two
// frames' lists gives the box where they can differ without reading a pixel back: a pixel
// outside every changed call's box is painted by the same calls in the same order in both
// frames. (Reading the frame back to compare pixels cost more than the compositing it saved.)
// The values are kept as they are, numbers and strings in flat arrays: formatting them into
// text cost more than the drawing.

/** @typedef {{x0: number, y0: number, x1: number, y1: number}} Box */
/** @typedef {{values: any[], starts: number[], boxes: number[]}} PaintCalls */

/** Anti-aliasing reaches about a pixel past a shape's edge; two keep every case inside. */
const Fringe = 2;

/** Objects drawn or used as styles (images, canvases, gradients) are told apart by a number. */
const objectIds = new WeakMap();
let nextObjectId = 1;
/** @param {any} value */
function plain(value) {
  if (value === null || typeof value !== 'object') return value;
  let id = objectIds.get(value);
  if (id === undefined) {
    id = nextObjectId++;
    objectIds.set(value, id);
  }
  return id;
}

/** Canvas filters that can spread paint past a shape (a blur, a shadow). */
const Spreading = /blur|drop-shadow|url\(/;

/** Styles that change what a call paints; kept by save() and restore() as the context does. */
const StyleNames = /** @type {const} */ ([
  'fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'miterLimit', 'font', 'textAlign',
  'textBaseline', 'globalAlpha', 'globalCompositeOperation', 'filter', 'direction', 'lineDashOffset',
  'imageSmoothingEnabled', 'imageSmoothingQuality', 'shadowBlur', 'shadowColor', 'shadowOffsetX', 'shadowOffsetY',
]);
const Style = Object.fromEntries(StyleNames.map((name, i) => [name, i]));

// Path commands and calls, as the first value of their entries.
const MoveTo = 1;
const LineTo = 2;
const Quad = 3;
const Bezier = 4;
const Arc = 5;
const Ellipse = 6;
const ArcTo = 7;
const RoundRect = 8;
const Rect = 9;
const Close = 10;
const Transform = 11;
const Fill = 20;
const Stroke = 21;
const FillRect = 22;
const StrokeRect = 23;
const ClearRect = 24;
const FillText = 25;
const StrokeText = 26;
const DrawImage = 27;
const Device = 28;

export class PaintRecorder {
  /** @param {CanvasRenderingContext2D} ctx the context drawn into */
  constructor(ctx) {
    this.ctx = ctx;
    this.canvas = ctx.canvas;
    /** This frame's calls: their values one after another, where each starts, their boxes. */
    /** @type {any[]} */
    this.values = [];
    /** @type {number[]} */
    this.starts = [];
    /** @type {number[]} */
    this.boxes = [];
    /** @type {number[]} */
    this.m = [1, 0, 0, 1, 0, 0];
    /** @type {any[]} */
    this.style = [];
    /** The clip's paths, as values; the dash, as text. */
    /** @type {any[]} */
    this.clipValues = [];
    this.dash = '';
    /** @type {{m: number[], style: any[], clipValues: any[], dash: string}[]} */
    this.stack = [];
    /** The path being built: its values, and its device box so far. */
    /** @type {any[]} */
    this.path = [];
    /** Whether the path's transform is written down since its last change. */
    this.pathM = false;
    this.px0 = Infinity;
    this.py0 = Infinity;
    this.px1 = -Infinity;
    this.py1 = -Infinity;
    /** Whether the path has a corner a mitred stroke can spike out of; its current run of segments. */
    this.joins = false;
    this.segments = 0;
    this.begin();
  }

  /** Starts a frame's list, taking the context's transform and styles as they are. */
  begin() {
    this.values = [];
    this.starts = [];
    this.boxes = [];
    const t = this.ctx.getTransform();
    this.m = [t.a, t.b, t.c, t.d, t.e, t.f];
    const ctx = /** @type {any} */ (this.ctx);
    this.style = StyleNames.map((name) => (name in ctx ? plain(ctx[name]) : undefined));
    this.clipValues = [];
    this.dash = '';
    this.stack = [];
    this.resetPath();
  }

  /** The calls written down since begin(). @returns {PaintCalls} */
  calls() {
    return { values: this.values, starts: this.starts, boxes: this.boxes };
  }

  resetPath() {
    this.path = [];
    this.pathM = false;
    this.px0 = Infinity;
    this.py0 = Infinity;
    this.px1 = -Infinity;
    this.py1 = -Infinity;
    this.joins = false;
    this.segments = 0;
  }

  // ---- bookkeeping

  /** A point in user space, added to the path's device box. @param {number} x @param {number} y */
  point(x, y) {
    const m = this.m;
    const dx = m[0] * x + m[2] * y + m[4];
    const dy = m[1] * x + m[3] * y + m[5];
    if (dx < this.px0) this.px0 = dx;
    if (dx > this.px1) this.px1 = dx;
    if (dy < this.py0) this.py0 = dy;
    if (dy > this.py1) this.py1 = dy;
  }

  /** The box x ± r, y ± r in user space. @param {number} x @param {number} y @param {number} r */
  around(x, y, r) {
    this.point(x - r, y - r);
    this.point(x + r, y - r);
    this.point(x - r, y + r);
    this.point(x + r, y + r);
  }

  /**
   * Starts a path command's values, after the transform it is made under when that changed
   * since the path's last command (a path keeps the transform of each of its commands).
   * @param {number} kind
   */
  cmd(kind) {
    const p = this.path;
    if (!this.pathM) {
      this.pathM = true;
      const m = this.m;
      p.push(Transform, m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    p.push(kind);
    return p;
  }

  /** The transform changed: the next path command writes it down again. */
  moved() {
    this.pathM = false;
  }

  /** A segment joined to the one before. */
  segment() {
    this.segments += 1;
    if (this.segments > 1) this.joins = true;
  }

  /** How far one user unit can reach in device pixels under the current transform. */
  reach() {
    const m = this.m;
    return Math.max(Math.hypot(m[0], m[1]), Math.hypot(m[2], m[3]));
  }

  /**
   * Writes down one painting call: its kind, the state it paints with, `args`, and its device
   * box grown by `spread` device pixels.
   * @param {number} kind @param {any[]} args
   * @param {number} x0 @param {number} y0 @param {number} x1 @param {number} y1
   * @param {number} spread
   */
  record(kind, args, x0, y0, x1, y1, spread) {
    const v = this.values;
    this.starts.push(v.length);
    v.push(kind);
    const m = this.m;
    v.push(m[0], m[1], m[2], m[3], m[4], m[5]);
    const s = this.style;
    for (let i = 0; i < s.length; i++) v.push(s[i]);
    v.push(this.dash, this.clipValues.length);
    for (let i = 0; i < this.clipValues.length; i++) v.push(this.clipValues[i]);
    for (let i = 0; i < args.length; i++) v.push(args[i]);

    const filter = s[Style.filter];
    const shadowed = s[Style.shadowBlur] || s[Style.shadowOffsetX] || s[Style.shadowOffsetY];
    if ((typeof filter === 'string' && Spreading.test(filter)) || shadowed) {
      // Not drawn here; the whole canvas is the only box sure to hold it.
      x0 = -Infinity;
      y0 = -Infinity;
      x1 = Infinity;
      y1 = Infinity;
    }
    const grow = spread + Fringe;
    this.boxes.push(x0 - grow, y0 - grow, x1 + grow, y1 + grow);
  }

  /**
   * A call that paints a user-space rectangle, written down.
   * @param {number} kind @param {any[]} args
   * @param {number} x @param {number} y @param {number} w @param {number} h @param {number} spread
   */
  recordRect(kind, args, x, y, w, h, spread) {
    const m = this.m;
    const xs = [x, x + w, x, x + w];
    const ys = [y, y, y + h, y + h];
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let i = 0; i < 4; i++) {
      const dx = m[0] * xs[i] + m[2] * ys[i] + m[4];
      const dy = m[1] * xs[i] + m[3] * ys[i] + m[5];
      x0 = Math.min(x0, dx);
      x1 = Math.max(x1, dx);
      y0 = Math.min(y0, dy);
      y1 = Math.max(y1, dy);
    }
    this.record(kind, args, x0, y0, x1, y1, spread);
  }

  /**
   * A change the calls cannot show, in device pixels: a bitmap drawn here that was redrawn.
   * `id` must differ from every other frame's.
   * @param {any} id @param {Box} box
   */
  recordDevice(id, box) {
    this.starts.push(this.values.length);
    this.values.push(Device, id);
    this.boxes.push(box.x0, box.y0, box.x1, box.y1);
  }

  /** How far a stroke reaches past its path, in device pixels. */
  strokeSpread() {
    const s = this.style;
    const half = (Number(s[Style.lineWidth]) || 1) / 2;
    // A mitred corner can reach miterLimit half-widths out; caps and round joins √2 at most.
    const mitred = this.joins && (s[Style.lineJoin] ?? 'miter') === 'miter';
    const factor = mitred ? Math.max(Math.SQRT2, Number(s[Style.miterLimit]) || 10) : Math.SQRT2;
    return half * factor * this.reach();
  }

  // ---- state

  save() {
    this.stack.push({ m: this.m.slice(), style: this.style.slice(), clipValues: this.clipValues, dash: this.dash });
    this.ctx.save();
  }

  restore() {
    const top = this.stack.pop();
    if (top) {
      this.m = top.m;
      this.style = top.style;
      this.clipValues = top.clipValues;
      this.dash = top.dash;
      this.moved();
    }
    this.ctx.restore();
  }

  /** @param {number} x @param {number} y */
  translate(x, y) {
    const m = this.m;
    m[4] += m[0] * x + m[2] * y;
    m[5] += m[1] * x + m[3] * y;
    this.moved();
    this.ctx.translate(x, y);
  }

  /** @param {number} angle */
  rotate(angle) {
    const m = this.m;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const [a, b, c, d] = m;
    m[0] = a * cos + c * sin;
    m[1] = b * cos + d * sin;
    m[2] = c * cos - a * sin;
    m[3] = d * cos - b * sin;
    this.moved();
    this.ctx.rotate(angle);
  }

  /** @param {number} x @param {number} y */
  scale(x, y) {
    const m = this.m;
    m[0] *= x;
    m[1] *= x;
    m[2] *= y;
    m[3] *= y;
    this.moved();
    this.ctx.scale(x, y);
  }

  /** @param {number} a @param {number} b @param {number} c @param {number} d @param {number} e @param {number} f */
  setTransform(a, b, c, d, e, f) {
    this.m = [a, b, c, d, e, f];
    this.moved();
    this.ctx.setTransform(a, b, c, d, e, f);
  }

  getTransform() {
    return this.ctx.getTransform();
  }

  /** @param {number[]} segments */
  setLineDash(segments) {
    this.dash = segments.join(',');
    this.ctx.setLineDash(segments);
  }

  getLineDash() {
    return this.ctx.getLineDash();
  }

  // ---- paths

  beginPath() {
    this.resetPath();
    this.ctx.beginPath();
  }

  closePath() {
    this.cmd(Close);
    this.joins = true;
    this.ctx.closePath();
  }

  /** @param {number} x @param {number} y */
  moveTo(x, y) {
    this.cmd(MoveTo).push(x, y);
    this.segments = 0;
    this.point(x, y);
    this.ctx.moveTo(x, y);
  }

  /** @param {number} x @param {number} y */
  lineTo(x, y) {
    this.cmd(LineTo).push(x, y);
    this.segment();
    this.point(x, y);
    this.ctx.lineTo(x, y);
  }

  /** @param {number} cx @param {number} cy @param {number} x @param {number} y */
  quadraticCurveTo(cx, cy, x, y) {
    this.cmd(Quad).push(cx, cy, x, y);
    this.segment();
    // A curve stays inside the hull of its control points.
    this.point(cx, cy);
    this.point(x, y);
    this.ctx.quadraticCurveTo(cx, cy, x, y);
  }

  /** @param {number} c1x @param {number} c1y @param {number} c2x @param {number} c2y @param {number} x @param {number} y */
  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this.cmd(Bezier).push(c1x, c1y, c2x, c2y, x, y);
    this.segment();
    this.point(c1x, c1y);
    this.point(c2x, c2y);
    this.point(x, y);
    this.ctx.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
  }

  /** @param {number} x @param {number} y @param {number} r @param {number} a0 @param {number} a1 @param {boolean} [ccw] */
  arc(x, y, r, a0, a1, ccw = false) {
    this.cmd(Arc).push(x, y, r, a0, a1, ccw);
    // The line from the current point to the arc's start is a segment of its own.
    this.segment();
    this.segment();
    this.around(x, y, r);
    this.ctx.arc(x, y, r, a0, a1, ccw);
  }

  /**
   * @param {number} x @param {number} y @param {number} rx @param {number} ry @param {number} rot
   * @param {number} a0 @param {number} a1 @param {boolean} [ccw]
   */
  ellipse(x, y, rx, ry, rot, a0, a1, ccw = false) {
    this.cmd(Ellipse).push(x, y, rx, ry, rot, a0, a1, ccw);
    this.segment();
    this.segment();
    this.around(x, y, Math.max(Math.abs(rx), Math.abs(ry)));
    this.ctx.ellipse(x, y, rx, ry, rot, a0, a1, ccw);
  }

  /** @param {number} x1 @param {number} y1 @param {number} x2 @param {number} y2 @param {number} r */
  arcTo(x1, y1, x2, y2, r) {
    this.cmd(ArcTo).push(x1, y1, x2, y2, r);
    this.segment();
    this.segment();
    // The arc touches both lines within r of the corner for the rounded boxes drawn here; the
    // corner's box grown by r holds it, and the second point bounds the line to it.
    this.around(x1, y1, Math.abs(r));
    this.point(x2, y2);
    this.ctx.arcTo(x1, y1, x2, y2, r);
  }

  /** @param {number} x @param {number} y @param {number} w @param {number} h @param {any} [radii] */
  roundRect(x, y, w, h, radii) {
    this.cmd(RoundRect).push(x, y, w, h, String(radii));
    this.segments = 0;
    this.joins = true;
    this.point(x, y);
    this.point(x + w, y + h);
    this.point(x + w, y);
    this.point(x, y + h);
    this.ctx.roundRect(x, y, w, h, radii);
  }

  /** @param {number} x @param {number} y @param {number} w @param {number} h */
  rect(x, y, w, h) {
    this.cmd(Rect).push(x, y, w, h);
    this.segments = 0;
    this.joins = true;
    this.point(x, y);
    this.point(x + w, y + h);
    this.point(x + w, y);
    this.point(x, y + h);
    this.ctx.rect(x, y, w, h);
  }

  // ---- painting

  /** @param {any[]} args */
  fill(...args) {
    const values = args.length ? [args[0], ...this.path] : this.path;
    this.record(Fill, values, this.px0, this.py0, this.px1, this.py1, 0);
    this.ctx.fill(...args);
  }

  stroke() {
    this.record(Stroke, this.path, this.px0, this.py0, this.px1, this.py1, this.strokeSpread());
    this.ctx.stroke();
  }

  /** @param {any[]} args */
  clip(...args) {
    this.clipValues = [...this.clipValues, args[0] ?? 'nonzero', this.path.length, ...this.path];
    this.ctx.clip(...args);
  }

  /** @param {number} x @param {number} y @param {number} w @param {number} h */
  fillRect(x, y, w, h) {
    this.recordRect(FillRect, [x, y, w, h], x, y, w, h, 0);
    this.ctx.fillRect(x, y, w, h);
  }

  /** @param {number} x @param {number} y @param {number} w @param {number} h */
  strokeRect(x, y, w, h) {
    const s = this.style;
    const half = ((Number(s[Style.lineWidth]) || 1) / 2) * Math.max(Math.SQRT2, Number(s[Style.miterLimit]) || 10);
    this.recordRect(StrokeRect, [x, y, w, h], x, y, w, h, half * this.reach());
    this.ctx.strokeRect(x, y, w, h);
  }

  /** @param {number} x @param {number} y @param {number} w @param {number} h */
  clearRect(x, y, w, h) {
    this.recordRect(ClearRect, [x, y, w, h], x, y, w, h, 0);
    this.ctx.clearRect(x, y, w, h);
  }

  /**
   * @param {number} kind @param {string} text @param {number} x @param {number} y
   * @param {number | undefined} maxWidth @param {number} spread
   */
  recordText(kind, text, x, y, maxWidth, spread) {
    const s = this.style;
    const size = Number(/(\d+(?:\.\d+)?)px/.exec(String(s[Style.font]))?.[1]) || 16;
    // Wider than any glyph run of these fonts (a full-width character is one em) and taller
    // than any line box, whatever the baseline.
    const width = (String(text).length + 1) * size * 1.25;
    const align = s[Style.textAlign];
    const left = align === 'center' ? x - width / 2 : align === 'right' || align === 'end' ? x - width : x;
    const wide = align === 'start' || align === 'end' ? width : 0;
    this.recordRect(kind, [text, x, y, maxWidth], left - wide, y - 1.6 * size, width + wide, 3.2 * size, spread);
  }

  /** @param {string} text @param {number} x @param {number} y @param {number} [maxWidth] */
  fillText(text, x, y, maxWidth) {
    this.recordText(FillText, text, x, y, maxWidth, 0);
    if (maxWidth === undefined) this.ctx.fillText(text, x, y);
    else this.ctx.fillText(text, x, y, maxWidth);
  }

  /** @param {string} text @param {number} x @param {number} y @param {number} [maxWidth] */
  strokeText(text, x, y, maxWidth) {
    const s = this.style;
    const spread = (Number(s[Style.lineWidth]) || 1) * (Number(s[Style.miterLimit]) || 10) * this.reach();
    this.recordText(StrokeText, text, x, y, maxWidth, spread);
    if (maxWidth === undefined) this.ctx.strokeText(text, x, y);
    else this.ctx.strokeText(text, x, y, maxWidth);
  }

  /** @param {string} text */
  measureText(text) {
    return this.ctx.measureText(text);
  }

  /** @param {any} image @param {number[]} args */
  drawImage(image, ...args) {
    // An image still loading draws nothing, and draws once it has loaded.
    const values = [plain(image), image && 'complete' in image ? image.complete && image.naturalWidth : 0, ...args];
    if (args.length === 2) {
      const w = 'naturalWidth' in image ? image.naturalWidth : image.width;
      const h = 'naturalHeight' in image ? image.naturalHeight : image.height;
      this.recordRect(DrawImage, values, args[0], args[1], w, h, 0);
    } else if (args.length === 4) {
      this.recordRect(DrawImage, values, args[0], args[1], args[2], args[3], 0);
    } else {
      this.recordRect(DrawImage, values, args[4], args[5], args[6], args[7], 0);
    }
    /** @type {any} */ (this.ctx).drawImage(image, ...args);
  }
}

// Style properties: read from the context, written to it and down here.
for (const name of StyleNames) {
  const index = Style[name];
  Object.defineProperty(PaintRecorder.prototype, name, {
    get() {
      return /** @type {any} */ (this.ctx)[name];
    },
    set(value) {
      /** @type {any} */ (this.ctx)[name] = value;
      this.style[index] = plain(value);
    },
  });
}

/**
 * Whether call i of `a` and call j of `b` have the same values.
 * @param {PaintCalls} a @param {number} i @param {PaintCalls} b @param {number} j
 */
function sameCall(a, i, b, j) {
  const ai = a.starts[i];
  const bj = b.starts[j];
  const n = (i + 1 < a.starts.length ? a.starts[i + 1] : a.values.length) - ai;
  if ((j + 1 < b.starts.length ? b.starts[j + 1] : b.values.length) - bj !== n) return false;
  const av = a.values;
  const bv = b.values;
  for (let k = 0; k < n; k++) if (av[ai + k] !== bv[bj + k]) return false;
  return true;
}

/**
 * The box where two frames' calls can differ: the union of the boxes of the calls that are not
 * in both, matched in order (a call inserted or removed shifts the ones after it, which still
 * match). Null when the calls are the same.
 * @param {PaintCalls} before @param {PaintCalls} after
 * @returns {Box | null}
 */
export function changedArea(before, after) {
  const na = before.starts.length;
  const nb = after.starts.length;
  const box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  /** @param {number[]} boxes @param {number} k */
  const add = (boxes, k) => {
    box.x0 = Math.min(box.x0, boxes[4 * k]);
    box.y0 = Math.min(box.y0, boxes[4 * k + 1]);
    box.x1 = Math.max(box.x1, boxes[4 * k + 2]);
    box.y1 = Math.max(box.y1, boxes[4 * k + 3]);
  };
  let i = 0;
  let j = 0;
  // Past a mismatch, the nearest call the other list has again (within a few) resynchronises,
  // and the calls skipped on either side count as changed.
  const Window = 24;
  while (i < na && j < nb) {
    if (sameCall(before, i, after, j)) {
      i++;
      j++;
      continue;
    }
    let found = false;
    for (let d = 1; d <= Window && !found; d++) {
      if (j + d < nb && sameCall(before, i, after, j + d)) {
        for (let k = j; k < j + d; k++) add(after.boxes, k);
        j += d;
        found = true;
      } else if (i + d < na && sameCall(before, i + d, after, j)) {
        for (let k = i; k < i + d; k++) add(before.boxes, k);
        i += d;
        found = true;
      }
    }
    if (!found) {
      add(before.boxes, i);
      add(after.boxes, j);
      i++;
      j++;
    }
  }
  for (; i < na; i++) add(before.boxes, i);
  for (; j < nb; j++) add(after.boxes, j);
  return box.x0 > box.x1 ? null : box;
}
