// @ts-check
// Where the moving parts of the stage reach: boxes that hold every pixel the tail, the head, an
// arm or a key paints, so a step of those parts alone repaints only their boxes. They follow
// the renderer's own geometry of the parts.
import { catFrame, headGeometry, keyRectFor, restingPaw, tailCurve } from './renderer.js';
import { stageUnit } from './stageGeometry.js';

/**
 * @typedef {import('./renderer.js').RenderModel} RenderModel
 * @typedef {import('./renderer.js').DrawOptions} DrawOptions
 * @typedef {{x: number, y: number}} Point
 */

const NoOptions = Object.freeze({});

/**
 * A box that holds everything the tail paints: its curve lies within the hull of its control
 * points, and the outline's stroke and round caps reach half a stroke beyond, plus a pixel of
 * smoothing.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} [offsetX]
 * @param {DrawOptions} [options]
 * @returns {{x: number, y: number, w: number, h: number}}
 */
export function tailBox(model, W, H, offsetX = 0, options = NoOptions) {
  const opts = options ?? NoOptions;
  const c = tailCurve(model, W, H, offsetX, opts);
  const reach = 10.5 * catFrame(model, W, H, offsetX, opts).u + 1;
  const xs = [c[0], c[2], c[4], c[6]];
  const ys = [c[1], c[3], c[5], c[7]];
  const x = Math.min(...xs) - reach;
  const y = Math.min(...ys) - reach;
  return { x, y, w: Math.max(...xs) + reach - x, h: Math.max(...ys) + reach - y };
}

/**
 * A box that holds the body, its belly and its patch, which breathing moves up and down, plus a
 * pixel of smoothing.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} [offsetX]
 * @param {DrawOptions} [options]
 * @returns {{x: number, y: number, w: number, h: number}}
 */
export function bodyBox(model, W, H, offsetX = 0, options = NoOptions) {
  const { u, cx, by, bw, bh, bob } = catFrame(model, W, H, offsetX, options ?? NoOptions);
  const y = by + bob;
  // The belly reaches 0.62 bh below its centre, 18 u under the body's; the patch lies within
  // 26 u of its centre, 18 u above the body's and within its width.
  const top = Math.min(y - bh, y - 44 * u) - 1;
  const bottom = Math.max(y + bh, y + 18 * u + 0.62 * bh) + 1;
  return { x: cx - bw - 1, y: top, w: 2 * bw + 2, h: bottom - top };
}

/**
 * A box that holds everything the head group paints (ears, face or photo and its frame,
 * decorations, texts), turned as drawHead turns it, plus a pixel of smoothing.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} [offsetX]
 * @param {DrawOptions} [options]
 * @returns {{x: number, y: number, w: number, h: number}}
 */
export function headBox(model, W, H, offsetX = 0, options = NoOptions) {
  const g = headGeometry(model, W, H, offsetX, options);
  const { u, hx, hy } = g;
  // Reaches from the head's centre: the flattened ear and the widest frame sideways; the
  // Christmas hat, crown, "z" and Halloween pumpkin above; the growth ribbon, bell and
  // collar below; 3 u more for text and strokes.
  const side = Math.max(1.25 * hx, hx + 8.1 * u) + 3 * u;
  const up = Math.max(2.05 * hy, 1.28 * hy + 15 * u, 1.45 * hy + 8 * u, 1.15 * hy + 22 * u) + 3 * u;
  const down = Math.max(1.5 * hy, 0.98 * hy + 5 * u, 0.85 * hy + 15 * u, hy + 8.1 * u) + 3 * u;
  const cos = Math.abs(Math.cos(g.angle));
  const sin = Math.abs(Math.sin(g.angle));
  // The turned box's corners, about the head's centre.
  const cy = (down - up) / 2;
  const halfW = side * cos + ((up + down) / 2) * sin;
  const halfH = side * sin + ((up + down) / 2) * cos;
  const mx = g.x - cy * Math.sin(g.angle);
  const my = g.y + cy * Math.cos(g.angle);
  return { x: mx - halfW - 1, y: my - halfH - 1, w: 2 * halfW + 2, h: 2 * halfH + 2 };
}

/**
 * Boxes that hold everything each arm paints (from its shoulder to the paw, the glove, the ring
 * on a key, the mouse under it), the left arm first: the reaching one to its target, the other
 * to where it rests.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} offsetX
 * @param {DrawOptions} options
 * @param {{side: string, target: Point | null}} place as placePaws answered for this frame
 * @returns {{x: number, y: number, w: number, h: number}[]}
 */
export function armBoxes(model, W, H, offsetX, options, place) {
  const { u, f, cx, by } = catFrame(model, W, H, offsetX, options);
  return [-1, 1].map((sigma) => {
    const up = place.target !== null && (sigma < 0 ? place.side === 'left' : place.side === 'right');
    const { x: px, y: py } = up && place.target ? place.target : restingPaw(W, H, cx, u, f, sigma);
    const sx = cx + 38 * u * sigma;
    // The arm's curve within its control points' hull, half a stroke around it; the glove,
    // ring and mouse around the paw; a pixel of smoothing.
    const reach = 10 * u + 1;
    const x0 = Math.min(sx, sx + 14 * u * sigma, px - 8 * u) - reach - 8 * u;
    const x1 = Math.max(sx, sx + 14 * u * sigma, px + 8 * u) + reach + 8 * u;
    const y0 = Math.min(by + 16 * u, py - 2 * u) - reach - 2 * u;
    const y1 = Math.max(by + 48 * u, py + 12 * u) + reach + 12 * u;
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  });
}

/**
 * A box that holds everything the key of a code paints on the keyboard, lit (lowered) or not,
 * or null for a code the layout does not show.
 * @param {number} code
 * @param {number} W @param {number} H
 * @returns {{x: number, y: number, w: number, h: number} | null}
 */
export function keyBox(code, W, H) {
  const key = code ? keyRectFor(code, W, H) : null;
  if (!key) return null;
  const d = 2 * stageUnit(W, H) + 1;
  return { x: key.x - 1, y: key.y - 1, w: key.w + 2, h: key.h + d + 1 };
}
