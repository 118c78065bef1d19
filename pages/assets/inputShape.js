// The stage's input shape: where clicks belong to the stage rather than to the window beneath.
// It follows what is drawn, coarsely (cells of a few pixels merged into rectangles), plus the
// page elements that must catch clicks while visible, plus the edge bands used for resizing.

/** Side of one cell of the outline, in logical pixels. */
export const ShapeCell = 6;
/** The host takes at most this many rectangles; a busier outline is sent coarser. */
export const MaxShapeRects = 256;
/** A pixel this opaque or more catches clicks (out of 255). */
const AlphaFloor = 8;

/**
 * Rectangles [x, y, w, h] in logical pixels covering every cell of the picture with a pixel
 * that is not (nearly) transparent. Runs of cells in a row merge, and equal runs of
 * consecutive rows merge into one taller rectangle.
 * @param {{data: ArrayLike<number>, width: number, height: number}} image canvas pixels, RGBA
 * @param {number} ratio canvas pixels per logical pixel
 * @param {number} [cell] logical pixels
 * @returns {number[][]}
 */
export function alphaRects(image, ratio, cell = ShapeCell) {
  const { data, width, height } = image;
  const r = ratio > 0 ? ratio : 1;
  const cols = Math.ceil(width / r / cell);
  const rows = Math.ceil(height / r / cell);
  /** @type {number[][]} */
  const out = [];
  /** Open rectangles of the previous row, by "x,w". @type {Map<string, number[]>} */
  let open = new Map();
  for (let row = 0; row < rows; row++) {
    const y0 = Math.floor(row * cell * r);
    const y1 = Math.min(height, Math.floor((row + 1) * cell * r));
    /** @type {Map<string, number[]>} */
    const next = new Map();
    let runStart = -1;
    for (let col = 0; col <= cols; col++) {
      let filled = false;
      if (col < cols) {
        const x0 = Math.floor(col * cell * r);
        const x1 = Math.min(width, Math.floor((col + 1) * cell * r));
        for (let y = y0; y < y1 && !filled; y++) {
          for (let i = (y * width + x0) * 4 + 3, end = (y * width + x1) * 4; i < end; i += 4) {
            if (data[i] >= AlphaFloor) {
              filled = true;
              break;
            }
          }
        }
      }
      if (filled && runStart < 0) runStart = col;
      if (!filled && runStart >= 0) {
        const key = `${runStart},${col - runStart}`;
        const above = open.get(key);
        if (above) {
          above[3] += cell;
          next.set(key, above);
        } else {
          const rect = [runStart * cell, row * cell, (col - runStart) * cell, cell];
          out.push(rect);
          next.set(key, rect);
        }
        runStart = -1;
      }
    }
    open = next;
  }
  return out;
}

/**
 * The whole input shape of a W × H stage: the picture's rectangles, the visible hit areas and
 * the four edge bands, clipped to the stage, in whole logical pixels. More than MaxShapeRects
 * falls back to the picture's bounding box.
 * @param {number[][]} picture @param {{x: number, y: number, width: number, height: number}[]} areas
 * @param {number} W @param {number} H @param {number} band
 * @returns {number[][]}
 */
export function stageShape(picture, areas, W, H, band) {
  const clip = (/** @type {number[]} */ [x, y, w, h]) => {
    const x0 = Math.max(0, Math.floor(x));
    const y0 = Math.max(0, Math.floor(y));
    const x1 = Math.min(W, Math.ceil(x + w));
    const y1 = Math.min(H, Math.ceil(y + h));
    return x1 > x0 && y1 > y0 ? [x0, y0, x1 - x0, y1 - y0] : null;
  };
  let body = picture;
  const fixed = areas.map((a) => [a.x, a.y, a.width, a.height]);
  if (body.length + fixed.length + 4 > MaxShapeRects && body.length) {
    const x0 = Math.min(...body.map((r) => r[0]));
    const y0 = Math.min(...body.map((r) => r[1]));
    const x1 = Math.max(...body.map((r) => r[0] + r[2]));
    const y1 = Math.max(...body.map((r) => r[1] + r[3]));
    body = [[x0, y0, x1 - x0, y1 - y0]];
  }
  const bands = [
    [0, 0, W, band],
    [0, H - band, W, band],
    [0, band, band, H - 2 * band],
    [W - band, band, band, H - 2 * band],
  ];
  /** @type {number[][]} */
  const out = [];
  for (const r of [...bands, ...fixed, ...body]) {
    const c = clip(r);
    if (c) out.push(c);
  }
  return out.slice(0, MaxShapeRects);
}
