// @ts-check
// Keeps the stage window's input shape on its picture, so clicks on empty pixels pass to the
// window beneath while the outline keeps up with what is drawn.
import { invoke } from './bridge.js';
import { alphaRects, stageShape } from './inputShape.js';
import { EdgeBand } from './stageGeometry.js';

/**
 * @typedef {import('./stage.js').StageController} StageController
 */

/** The input shape follows the picture at most this often. */
const ShapeCheckMs = 300;

const noop = () => {};

export class ShapeSender {
  /** @param {StageController} stage */
  constructor(stage) {
    this.stage = stage;
    /** The input shape last sent to the host (its text), and the pending check's timer. */
    this.sent = '';
    this.timer = /** @type {any} */ (null);
    this.lastCheckAt = -Infinity;
  }

  /** Checks the input shape soon, at most every ShapeCheckMs. */
  queue() {
    if (this.timer !== null) return;
    const env = this.stage.env;
    const wait = Math.max(0, this.lastCheckAt + ShapeCheckMs - env.now());
    this.timer = env.setTimeout(() => {
      this.timer = null;
      this.lastCheckAt = env.now();
      this.send();
    }, wait);
  }

  /** Sends the stage's input shape when it differs from the last one sent. */
  send() {
    const s = this.stage;
    let picture;
    try {
      const c = s.canvas;
      picture = alphaRects(s.ctx.getImageData(0, 0, c.width, c.height), s.pixelRatio);
    } catch {
      return; // an unreadable canvas keeps the whole window catching clicks
    }
    const areas = [];
    for (const el of s.doc.querySelectorAll('[data-hit-area]')) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0 && s.win.getComputedStyle(el).visibility !== 'hidden') areas.push(r);
    }
    const rects = stageShape(picture, areas, s.W, s.H, EdgeBand + 1);
    const text = JSON.stringify(rects);
    if (text === this.sent) return;
    this.sent = text;
    invoke('set_input_shape', { rects: rects.flat() }).catch(noop);
  }
}
