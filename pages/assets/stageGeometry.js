// @ts-check
// The stage window's geometry: the resize band along its edges, resize steps, corner places
// and the scale the cats are drawn at.
import { WindowSizeLimits } from './tables.js';

/**
 * @typedef {{x: number, y: number, width: number, height: number,
 *            area_x: number, area_y: number, area_w: number, area_h: number}} WindowBounds
 * @typedef {{sx: number, sy: number, x: number, y: number, w: number, h: number}} ResizeStart
 */

/** Width of the band along the window's edges that resizes it. */
export const EdgeBand = 9;
const { minW: MinWidth, maxW: MaxWidth, minH: MinHeight, maxH: MaxHeight } = WindowSizeLimits;
const CornerMargin = 12;

/** Pointer shapes over the resize band, by edge. */
export const EdgeCursors = Object.freeze({
  l: 'ew-resize', r: 'ew-resize', t: 'ns-resize', b: 'ns-resize',
  lt: 'nwse-resize', rb: 'nwse-resize', rt: 'nesw-resize', lb: 'nesw-resize',
});

/** @param {number} W @param {number} H */
export const stageUnit = (W, H) => Math.min(W / 460, H / 360);

/** A look's scale as the renderer takes it: anything unusable draws the normal size. */
export const lookScale = (/** @type {unknown} */ v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 1);

/**
 * The window edge under a point of the stage: corners first, then sides; '' for none.
 * @param {number} x @param {number} y @param {number} W @param {number} H
 * @returns {string}
 */
export function edgeAt(x, y, W, H) {
  const l = x <= EdgeBand;
  const r = x >= W - EdgeBand;
  const t = y <= EdgeBand;
  const b = y >= H - EdgeBand;
  if (t && l) return 'lt';
  if (t && r) return 'rt';
  if (b && l) return 'lb';
  if (b && r) return 'rb';
  if (l) return 'l';
  if (r) return 'r';
  if (t) return 't';
  if (b) return 'b';
  return '';
}

/**
 * One step of a resize by the edge: the new size, and the new top-left corner when the
 * dragged edge is the left or the top one (null otherwise).
 * @param {string} edge
 * @param {ResizeStart} start pointer and window at the press, in logical screen pixels
 * @param {number} lx @param {number} ly pointer in logical screen pixels: never relative to the
 *   window, which moves under the pointer while a left or top edge is dragged
 */
export function resizeStep(edge, start, lx, ly) {
  const dx = lx - start.sx;
  const dy = ly - start.sy;
  let { x: left, y: top, w: width, h: height } = start;
  const within = (v, low, high) => Math.min(high, Math.max(low, v));
  if (edge.includes('r')) width = within(start.w + dx, MinWidth, MaxWidth);
  if (edge.includes('l')) {
    width = within(start.w - dx, MinWidth, MaxWidth);
    left = start.x + (start.w - width);
  }
  if (edge.includes('b')) height = within(start.h + dy, MinHeight, MaxHeight);
  if (edge.includes('t')) {
    height = within(start.h - dy, MinHeight, MaxHeight);
    top = start.y + (start.h - height);
  }
  const size = { w: Math.round(width), h: Math.round(height) };
  // Once a left or top edge has moved the window, every later step places it again, even
  // back at its start.
  const pos = edge.includes('l') || edge.includes('t') ? { x: Math.round(left), y: Math.round(top) } : null;
  return { size, pos };
}

/**
 * Where a corner move puts the window, 12 px inside the monitor's work area.
 * @param {string} where "topleft", "topright", "bottomleft", "bottomright"; anything else centres
 * @param {WindowBounds} b
 */
export function cornerPosition(where, b) {
  const right = b.area_x + b.area_w - b.width - CornerMargin;
  const bottom = b.area_y + b.area_h - b.height - CornerMargin;
  switch (where) {
    case 'topleft':
      return { x: b.area_x + CornerMargin, y: b.area_y + CornerMargin };
    case 'topright':
      return { x: right, y: b.area_y + CornerMargin };
    case 'bottomleft':
      return { x: b.area_x + CornerMargin, y: bottom };
    case 'bottomright':
      return { x: right, y: bottom };
    default:
      return {
        x: b.area_x + Math.round((b.area_w - b.width) / 2),
        y: b.area_y + Math.round((b.area_h - b.height) / 2),
      };
  }
}

/**
 * Whether a stage point lies on the first cat's head, where petting works.
 * @param {number} lx @param {number} ly @param {number} W @param {number} H
 * @param {unknown} scale the cat's look scale
 */
export function onHead(lx, ly, W, H, scale) {
  const u = stageUnit(W, H) * lookScale(scale);
  const dx = (lx - 0.5 * W) / (58 * u);
  const dy = (ly - (0.63 * H - 62 * u)) / (50 * u);
  return dx * dx + dy * dy <= 1;
}
