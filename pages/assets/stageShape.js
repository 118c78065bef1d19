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
export const ShapeCheckMs = 300;
/** While only the idle motion changed the picture (breathing, the tail's sway), it follows at
 * most this often: each check reads the whole canvas back, some 4 ms of the web process, and
 * the sway moves the outline by a few pixels only. */
export const IdleShapeCheckMs = 1000;

const noop = () => {};

export class ShapeSender {
  /** @param {StageController} stage */
  constructor(stage) {
    this.stage = stage;
    /** The input shape last sent to the host (its text), and when the pending check is due
     * (Infinity: none is); a timer whose serial is no longer current does nothing. */
    this.sent = '';
    this.dueAt = Infinity;
    this.serial = 0;
    this.lastCheckAt = -Infinity;
    /** Checks made, for the benchmark's counters. */
    this.checks = 0;
  }

  /**
   * Checks the input shape soon: at most every ShapeCheckMs, or every IdleShapeCheckMs when
   * only the idle motion changed. A check already due sooner stays; a later one is brought
   * forward.
   * @param {boolean} [idleOnly]
   */
  queue(idleOnly = false) {
    const env = this.stage.env;
    const now = env.now();
    const at = Math.max(now, this.lastCheckAt + (idleOnly ? IdleShapeCheckMs : ShapeCheckMs));
    if (at >= this.dueAt) return;
    this.dueAt = at;
    const serial = ++this.serial;
    env.setTimeout(() => {
      if (serial === this.serial) this.check();
    }, at - now);
  }

  /** Checks at once, whatever the spacing: an area that takes clicks (the menu, a message) came
   * or went, and a click on it must not go through to the window beneath meanwhile. */
  checkNow() {
    this.serial += 1;
    this.check();
  }

  /** One check: whatever was pending is done by it. */
  check() {
    this.dueAt = Infinity;
    this.lastCheckAt = this.stage.env.now();
    this.checks += 1;
    this.send();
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
