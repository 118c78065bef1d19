// @ts-check
// Draws the stage: the keyboard and one cat per call with its props (shadow, tail, body, head or
// photo face, decorations, paws, cup, teapot). Everything is redrawn every animation frame from
// the model and the drawing options; the only state kept between frames is the image cache (with
// filtered copies of photos) and the key layout of the current stage size.
import { resolveEnv } from './env.js';
import {
  KeyboardStyleTable,
  PhotoFrameTable,
  coatPalette,
  layoutCode,
  layoutKeys,
  normalizePhotoStyle,
  photoFilterCss,
  photoForTime,
} from './tables.js';
import { applyColorFilter, parseColorFilter } from './photoFilter.js';

/**
 * Filtered photo copies kept: enough for two cats' faces and full albums (8 photos of 480 × 480,
 * about 1 MB each) so that a rotating album filters each photo once. Also the longest side a
 * copy is filtered at.
 */
const MaxFilteredPhotos = 18;
const MaxFilteredSide = 720;

/**
 * @typedef {import('./env.js').Env} Env
 * @typedef {import('./tables.js').CatLook} CatLook
 * @typedef {import('./tables.js').KeyRect} KeyRect
 * @typedef {import('./tables.js').KeyboardStyle} KeyboardStyle
 * @typedef {{x: number, y: number}} Point
 */

/**
 * How one cat is drawn; every field is optional.
 * @typedef {object} DrawOptions
 * @property {CatLook} [look]        appearance; default the first cat's look from the model
 * @property {number} [facing]       +1: tail to the cat's right; -1 mirrors tail, patch, resting paws
 * @property {number} [headTurn]     turn from -1 to 1; when given it also rotates the head
 * @property {boolean} [idle]        the cat ignores the pressed key and the pointer
 * @property {string} [paw]          "left", "right", anything else chooses by itself
 * @property {string} [keyZone]      "all", "left" or "right" half of the keyboard
 * @property {string} [mouseZone]    "all", "left" or "right" half of the stage's pointer
 * @property {Point} [cupHome]       resting place of the cup, default (0.83 W, 0.73 H)
 * @property {boolean} [pour]        this cat pours (teapot instead of cup) while the pose is "coffee"
 * @property {Point} [pourTarget]    where the poured coffee lands
 */

/**
 * The model fields the renderer reads; a CatModel has them all.
 * @typedef {object} RenderModel
 * @property {string} pose
 * @property {Point} paw
 * @property {number} activeCode
 * @property {number} activeUntil
 * @property {Point} mouseSmooth
 * @property {number} mouseUntil
 * @property {number} headTurn
 * @property {number} eyeClose
 * @property {number} tailPhase
 * @property {number} breath
 * @property {number} cupOffset
 * @property {number} coffeeSip
 * @property {string} festival
 * @property {boolean} showCup
 * @property {number} growthLevel
 * @property {string} sauce
 * @property {string} eyeColor
 * @property {boolean} collar
 * @property {boolean} blush
 * @property {boolean} whiskers
 * @property {number} scale
 * @property {string} gloveColor
 * @property {string} photo
 * @property {unknown} photoStyle
 */

/**
 * Where the paws go this frame.
 * @typedef {object} PawPlacement
 * @property {KeyRect | null} key   the pressed key when this cat may see it
 * @property {number} kx            centre x of that key (0.5 W when none)
 * @property {boolean} keyHere      the pressed key is in this cat's zone
 * @property {boolean} mouseHere    the smoothed pointer is in this cat's zone
 * @property {boolean} follow       a paw follows the pointer
 * @property {boolean} pouring      this cat pours coffee
 * @property {'left' | 'right'} side  the reaching side
 * @property {Point | null} target  the reach point, null when no paw reaches
 * @property {Point} point          storage that `target` refers to, reused from frame to frame
 */

const PI = Math.PI;
const TAU = 2 * Math.PI;

/** @type {DrawOptions} */
const NoOptions = Object.freeze({});

/** The poses drawn apart from sitting: lying, the coffee break, reaching, the reminder's raised
 * head, the curious and the coffee tilt, annoyed ears, eyes and tail, purring's arcs. The others
 * (a yawn, a stretch, a wave, a tail slap) are drawn as sitting; a yawn's closed eyes come from
 * eyeClose, a wave's lifted cup from cupOffset. */
const PosesDrawnApart = new Set(['rest', 'sleep', 'coffee', 'reach', 'remind', 'curious', 'annoyed', 'purr']);

/**
 * What a pose looks like: itself when the renderer draws it apart from sitting, else "sit".
 * @param {string} pose
 */
export function poseLook(pose) {
  return PosesDrawnApart.has(pose) ? pose : 'sit';
}

/** @param {number} v @param {number} lo @param {number} hi */
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/** @param {number} W @param {number} H */
const stageUnit = (W, H) => Math.min(W / 460, H / 360);

/** A look's scale; a stored value that is no usable size draws the normal size. */
function lookScale(/** @type {unknown} */ value) {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 1;
}

// The key layout of the last stage size, with the first rect per code: rebuilt only when the
// stage is resized, so a frame allocates no key rectangles.
let layoutW = NaN;
let layoutH = NaN;
/** @type {KeyRect[]} */
let layoutRects = [];
/** @type {Map<number, KeyRect>} */
let layoutByCode = new Map();
/** Every key has the same height, so one label font serves the whole board. */
let layoutFont = '';

/** @param {number} W @param {number} H @returns {KeyRect[]} */
function cachedLayout(W, H) {
  if (W !== layoutW || H !== layoutH) {
    // Frozen: placements hand these out, and a caller must not move the shared keys.
    layoutRects = layoutKeys(W, H).map((rect) => Object.freeze(rect));
    layoutByCode = new Map();
    for (const rect of layoutRects) if (!layoutByCode.has(rect.code)) layoutByCode.set(rect.code, rect);
    const h = layoutRects.length > 0 ? layoutRects[0].h : 0;
    layoutFont = `${Math.max(7, Math.min(10, 0.6 * h))}px "Microsoft YaHei", sans-serif`;
    layoutW = W;
    layoutH = H;
  }
  return layoutRects;
}

/** The drawn key that a received code lights, or null; same answer as findKeyRect. */
export function keyRectFor(/** @type {number} */ code, /** @type {number} */ W, /** @type {number} */ H) {
  cachedLayout(W, H);
  return layoutByCode.get(layoutCode(code)) ?? null;
}

/** @returns {PawPlacement} */
function newPlacement() {
  const point = { x: 0, y: 0 };
  return {
    key: null,
    kx: 0,
    keyHere: false,
    mouseHere: false,
    follow: false,
    pouring: false,
    side: 'right',
    target: null,
    point,
  };
}

/** @param {string | undefined} zone @param {boolean} inLeft */
function inZone(zone, inLeft) {
  if (zone === 'left') return inLeft;
  if (zone === 'right') return !inLeft;
  return zone === undefined || zone === 'all';
}

/**
 * Decides which paw reaches where this frame. Pure: reads the model, the options and the clock.
 * @param {RenderModel} model
 * @param {number} W stage width
 * @param {number} H stage height
 * @param {number} cx the cat's centre line
 * @param {number} u the cat unit (stage unit × look scale)
 * @param {DrawOptions} options
 * @param {number} now monotonic clock
 * @param {PawPlacement} [out] a record to fill instead of a new one (the renderer reuses one)
 * @returns {PawPlacement}
 */
export function placePaws(model, W, H, cx, u, options, now, out) {
  const p = out ?? newPlacement();
  const opts = options ?? NoOptions;
  const f = opts.facing !== undefined && opts.facing < 0 ? -1 : 1;
  const active = !opts.idle;
  const lying = model.pose === 'sleep' || model.pose === 'rest';

  const key =
    active && model.activeCode !== 0 && now < model.activeUntil
      ? keyRectFor(model.activeCode, W, H)
      : null;
  const kx = key ? key.x + key.w / 2 : 0.5 * W;
  const keyHere = key !== null && inZone(opts.keyZone, kx < 0.5 * W);
  const mx = model.mouseSmooth.x;
  const my = model.mouseSmooth.y;
  const mouseHere = inZone(opts.mouseZone, mx < 0.5);
  const follow = active && !keyHere && now < model.mouseUntil && mouseHere;
  const pouring = !!opts.pour && model.pose === 'coffee';

  /** @type {'left' | 'right'} */
  let side;
  if (opts.paw === 'left' || opts.paw === 'right') side = opts.paw;
  else if (keyHere) side = kx < 0.5 * W ? 'left' : 'right';
  else if (follow) side = mx * W < cx ? 'left' : 'right';
  else side = 'right';

  const point = p.point;
  let reach = true;
  if (keyHere && key) {
    point.x = key.x + key.w / 2;
    point.y = key.y + key.h / 2 + 2 * u;
  } else if (follow) {
    point.x = clamp(mx * W, 0.1 * W, 0.9 * W);
    point.y = clamp(my * H, 0.44 * H, 0.96 * H);
  } else if (pouring && opts.pourTarget) {
    point.x = opts.pourTarget.x - 20 * u * f;
    point.y = opts.pourTarget.y - 30 * u;
  } else if (model.pose === 'coffee' && model.cupOffset > 0.3) {
    point.x = cx + 34 * u * f * (side === 'left' ? -1 : 1);
    point.y = 0.63 * H - 36 * u;
  } else if (model.pose === 'reach' && !lying) {
    point.x = 0.08 * W + 0.84 * W * model.paw.x;
    point.y = 0.8 * H + 0.1 * H * model.paw.y;
  } else {
    reach = false;
  }

  p.key = key;
  p.kx = kx;
  p.keyHere = keyHere;
  p.mouseHere = mouseHere;
  p.follow = follow;
  p.pouring = pouring;
  p.side = side;
  p.target = reach ? point : null;
  return p;
}

/**
 * Where draw() places a cat drawn with these arguments: its unit, facing, centre line, the
 * body's centre height, half width and half height, and how far breathing moves it down.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} offsetX
 * @param {DrawOptions} [options]
 */
export function catFrame(model, W, H, offsetX, options) {
  const opts = options ?? NoOptions;
  const look = /** @type {CatLook | RenderModel} */ (opts.look ?? model);
  const u = stageUnit(W, H) * lookScale(look.scale);
  const lying = model.pose === 'sleep' || model.pose === 'rest';
  return {
    u,
    f: opts.facing !== undefined && opts.facing < 0 ? -1 : 1,
    cx: 0.5 * W + offsetX,
    by: 0.63 * H + (lying ? 14 * u : 0),
    bw: lying ? 104 * u : 88 * u,
    bh: lying ? 40 * u : 54 * u,
    bob: 2 * u * Math.sin(model.breath),
  };
}

/** How far the tail swings in a pose, in cat units. @param {string} pose */
export const tailSwing = (pose) => (pose === 'annoyed' ? 26 : 14);

/**
 * The tail of a cat drawn with these arguments: its curve's start, two control points and end.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} offsetX
 * @param {DrawOptions} options
 * @returns {number[]}
 */
export function tailCurve(model, W, H, offsetX, options) {
  const { u, f, cx, by, bw } = catFrame(model, W, H, offsetX, options);
  const swing = Math.sin(model.tailPhase) * tailSwing(model.pose) * u;
  return [
    cx + f * 0.7 * bw,
    by + 10 * u,
    cx + f * (bw + 52 * u),
    by + 4 * u + swing,
    cx + f * (bw + 70 * u),
    by - 70 * u + swing,
    cx + f * (bw + 20 * u),
    by - 88 * u + 0.4 * swing,
  ];
}

/**
 * Where draw() puts a cat's head: its centre, radii, turn (which moves the eyes too) and the
 * angle the head group is rotated by; `u` is the cat's unit.
 * @param {RenderModel} model
 * @param {number} W @param {number} H
 * @param {number} offsetX
 * @param {DrawOptions} [options]
 */
export function headGeometry(model, W, H, offsetX, options) {
  const opts = options ?? NoOptions;
  const { u, cx, by, bob } = catFrame(model, W, H, offsetX, opts);
  const pose = model.pose;
  const lying = pose === 'sleep' || pose === 'rest';
  const turnGiven = typeof opts.headTurn === 'number' && Number.isFinite(opts.headTurn);
  const t = turnGiven ? /** @type {number} */ (opts.headTurn) : Number(model.headTurn) || 0;
  const tilt = pose === 'curious' ? 0.14 : pose === 'coffee' ? -0.13 * model.coffeeSip : 0;
  return {
    u,
    x: cx + 16 * u * t,
    y: lying || pose === 'remind' ? by - 20 * u : by - 62 * u + 0.5 * bob,
    hx: lying ? 52 * u : 58 * u,
    hy: lying ? 42 * u : 50 * u,
    t,
    angle: tilt + (turnGiven ? 0.24 * t : 0),
  };
}

/**
 * Where a paw rests that reaches for nothing.
 * @param {number} W @param {number} H @param {number} cx @param {number} u
 * @param {number} f facing @param {number} sigma -1 the left paw, 1 the right
 * @returns {Point}
 */
export function restingPaw(W, H, cx, u, f, sigma) {
  return { x: sigma > 0 ? cx + 46 * u * f : cx - 42 * u * f, y: 0.77 * H };
}

// ---------------------------------------------------------------------------------------------
// Path helpers

/**
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} x @param {number} y @param {number} rx @param {number} ry
 * @param {string} color
 * @param {number} [rotation]
 */
function fillEllipse(ctx, x, y, rx, ry, color, rotation = 0) {
  ctx.beginPath();
  ctx.ellipse(x, y, rx, ry, rotation, 0, TAU);
  ctx.fillStyle = color;
  ctx.fill();
}

/**
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} x0 @param {number} y0 @param {number} x1 @param {number} y1
 * @param {number} x2 @param {number} y2
 * @param {string} color
 */
function fillTriangle(ctx, x0, y0, x1, y1, x2, y2, color) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.closePath();
  ctx.fillStyle = color;
  ctx.fill();
}

/**
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} x0 @param {number} y0 @param {number} x1 @param {number} y1
 */
function strokeLine(ctx, x0, y0, x1, y1) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
}

/** @param {CanvasRenderingContext2D} ctx @param {string} text @param {number} x @param {number} y */
function centredText(ctx, text, x, y) {
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, x, y);
}

/** Whether a look may show a photo at all; skips the photo work for the usual photo-less cat. */
function mayHavePhoto(/** @type {any} */ look) {
  if (typeof look.photo === 'string' && look.photo !== '') return true;
  const photos = look.photoStyle && look.photoStyle.photos;
  return Array.isArray(photos) && photos.length > 0;
}

export class StageRenderer {
  /** @param {Env} [env] */
  constructor(env) {
    this.env = resolveEnv(env);
    /** Image constructor from the env; the browser's is looked up only when a photo is drawn. */
    this.ImageCtor = env && env.Image;
    /** @type {Map<string, HTMLImageElement>} */
    this.images = new Map();
    /** Filtered copies of photos, newest last; photos change rarely, so a few suffice. */
    /** @type {Array<{image: HTMLImageElement, css: string, bitmap: CanvasImageSource | null}>} */
    this.filtered = [];
    /** Filled anew by every draw, so a frame allocates no placement. */
    this.placement = newPlacement();
  }

  /**
   * The decoded image of a source, or null while it decodes, after a failure (the next request
   * retries) or when there is no source.
   * @param {unknown} source
   * @returns {HTMLImageElement | null}
   */
  loadImageCached(source) {
    if (typeof source !== 'string' || source === '') return null;
    let image = this.images.get(source);
    if (!image) {
      const Ctor = this.ImageCtor ?? /** @type {any} */ (globalThis).Image;
      if (typeof Ctor !== 'function') return null;
      const created = /** @type {HTMLImageElement} */ (new Ctor());
      created.onerror = () => {
        if (this.images.get(source) === created) this.images.delete(source);
      };
      this.images.set(source, created);
      created.src = source;
      image = created;
    }
    return image.complete && image.naturalWidth > 0 ? image : null;
  }

  /**
   * A decoded photo with a CSS colour filter applied, made once and kept; null when the filter
   * is "none" or cannot be applied by pixels here (no document, a photo from another origin, a
   * filter function other than a colour one). Large photos are filtered at a reduced size, as
   * the head never shows them larger.
   * @param {HTMLImageElement} image
   * @param {string} css
   * @returns {CanvasImageSource | null}
   */
  filteredPhoto(image, css) {
    if (css === 'none') return null;
    const i = this.filtered.findIndex((e) => e.image === image && e.css === css);
    if (i >= 0) {
      const [entry] = this.filtered.splice(i, 1);
      this.filtered.push(entry);
      return entry.bitmap;
    }
    let bitmap = null;
    const steps = parseColorFilter(css);
    const doc = image.ownerDocument;
    if (steps && doc) {
      try {
        const scale = Math.min(1, MaxFilteredSide / Math.max(image.naturalWidth, image.naturalHeight));
        const canvas = doc.createElement('canvas');
        canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
        canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
        const g = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { willReadFrequently: true }));
        g.drawImage(image, 0, 0, canvas.width, canvas.height);
        const pixels = g.getImageData(0, 0, canvas.width, canvas.height);
        applyColorFilter(pixels.data, steps);
        g.putImageData(pixels, 0, 0);
        bitmap = canvas;
      } catch {
        // A tainted canvas cannot be read back; the caller falls back to the context's filter.
        bitmap = null;
      }
    }
    this.filtered.push({ image, css, bitmap });
    if (this.filtered.length > MaxFilteredPhotos) this.filtered.shift();
    return bitmap;
  }

  /**
   * Paints the keyboard plate and its 64 keys; the pressed key is lit and pressed down.
   * Leaves the text alignment at centre and the baseline at middle for the cat's texts.
   * @param {CanvasRenderingContext2D} ctx
   * @param {number} W @param {number} H
   * @param {KeyboardStyle} style
   * @param {number} activeCode
   * @param {number} activeUntil
   */
  drawKeyboard(ctx, W, H, style, activeCode, activeUntil) {
    const s = style && typeof style === 'object' ? style : KeyboardStyleTable[0];
    const k = stageUnit(W, H);
    const now = this.env.now();
    ctx.beginPath();
    ctx.roundRect(0.018 * W, 0.786 * H, 0.964 * W, 0.208 * H, 10 * k);
    ctx.fillStyle = s.base;
    ctx.fill();

    const litCode = activeCode !== 0 && now < activeUntil ? layoutCode(activeCode) : NaN;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    const keys = cachedLayout(W, H);
    ctx.font = layoutFont;
    for (const key of keys) {
      const lit = key.code === litCode;
      const d = lit ? 2 * k : 0;
      ctx.beginPath();
      ctx.roundRect(key.x, key.y + d, key.w, key.h - 0.4 * d, 2.6 * k);
      ctx.fillStyle = lit ? s.hi : s.key;
      ctx.fill();
      if (key.label !== '') {
        ctx.fillStyle = lit ? s.hiText : s.keyText;
        ctx.fillText(key.label, key.x + key.w / 2, key.y + (key.h + d) / 2);
      }
    }
  }

  /**
   * Draws one cat whose centre line is at 0.5 W + offsetX.
   * @param {CanvasRenderingContext2D} ctx
   * @param {RenderModel} model
   * @param {number} W @param {number} H
   * @param {number} [offsetX]
   * @param {DrawOptions} [options]
   */
  draw(ctx, model, W, H, offsetX = 0, options = NoOptions) {
    const opts = options ?? NoOptions;
    const look = /** @type {CatLook | RenderModel} */ (opts.look ?? model);
    const now = this.env.now();

    /** @type {import('./tables.js').PhotoStyle | null} */
    let style = null;
    /** @type {HTMLImageElement | null} */
    let image = null;
    if (mayHavePhoto(look)) {
      style = normalizePhotoStyle(look.photoStyle);
      const photo = typeof look.photo === 'string' ? look.photo : '';
      image = this.loadImageCached(photoForTime(photo, style, this.env.date().getTime()));
    }
    const pal = coatPalette(look.sauce);
    const { u, f, cx, by, bw, bh, bob } = catFrame(model, W, H, offsetX, opts);
    const pose = model.pose;
    const lying = pose === 'sleep' || pose === 'rest';

    ctx.save();

    // 1. Shadow.
    fillEllipse(ctx, cx, 0.79 * H + 4 * u, 1.05 * bw, 13 * u, 'rgba(0,0,0,0.18)');

    // 2. Tail, outline then fur; round caps from here to the end of the cat.
    const tail = tailCurve(model, W, H, offsetX, opts);
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(tail[0], tail[1]);
    ctx.bezierCurveTo(tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    ctx.strokeStyle = pal.shade;
    ctx.lineWidth = 21 * u;
    ctx.stroke();
    ctx.strokeStyle = pal.main;
    ctx.lineWidth = 13 * u;
    ctx.stroke();

    // 3. Body, belly, patch.
    fillEllipse(ctx, cx, by + bob, bw, bh, pal.main);
    fillEllipse(ctx, cx, by + 18 * u + bob, 0.62 * bw, 0.62 * bh, pal.belly);
    if (pal.patch) fillEllipse(ctx, cx - f * 40 * u, by - 18 * u + bob, 26 * u, 20 * u, pal.patch, -0.4 * f);

    // 4. Head.
    const head = headGeometry(model, W, H, offsetX, opts);
    const hc = head.y;
    this.drawHead(ctx, model, look, pal, style, image, head);

    // 5. Paws.
    const place = placePaws(model, W, H, cx, u, opts, now, this.placement);
    const target = place.target;
    for (let sigma = -1; sigma <= 1; sigma += 2) {
      const up = target !== null && (sigma < 0 ? place.side === 'left' : place.side === 'right');
      let px;
      let py;
      if (up && target) {
        px = target.x;
        py = target.y;
      } else {
        ({ x: px, y: py } = restingPaw(W, H, cx, u, f, sigma));
      }
      const pressing =
        up && !lying && (place.keyHere || place.follow || (pose === 'coffee' && model.cupOffset > 0.3));
      const sx = cx + 38 * u * sigma;
      ctx.beginPath();
      ctx.moveTo(sx, by + 16 * u);
      ctx.quadraticCurveTo(sx + 14 * u * sigma, by + 48 * u, px, py);
      ctx.strokeStyle = pal.main;
      ctx.lineWidth = pressing ? 17 * u : 20 * u;
      ctx.stroke();
      if (up && place.follow && !lying) {
        fillEllipse(ctx, px, py + 6 * u, 10 * u, 15 * u, '#ececf3');
        ctx.strokeStyle = 'rgba(90,94,108,0.7)';
        ctx.lineWidth = u;
        strokeLine(ctx, px, py - 4 * u, px, py + 11 * u);
        fillEllipse(ctx, px, py - u, 2 * u, 3.4 * u, '#7c8290');
      }
      if (up && place.keyHere && !lying) {
        ctx.beginPath();
        ctx.ellipse(px, py, 17 * u, 11 * u, 0, 0, TAU);
        ctx.strokeStyle = 'rgba(255,188,78,0.65)';
        ctx.lineWidth = 2 * u;
        ctx.stroke();
      }
      fillEllipse(ctx, px, py, pressing ? 13 * u : 15 * u, pressing ? 8 * u : 10 * u, look.gloveColor);
      if (pressing) fillEllipse(ctx, px, py + 1.5 * u, 6.5 * u, 3.5 * u, pal.inner);
    }

    // 6. Purr arcs beside the head.
    if (pose === 'purr') {
      ctx.strokeStyle = 'rgba(120,160,190,0.5)';
      ctx.lineWidth = 2 * u;
      for (let i = 0; i < 2; i++) {
        ctx.beginPath();
        ctx.arc(cx - 66 * u - 12 * u * i, hc + 8 * u, 8 * u + 5 * u * i, -0.7, 0.7);
        ctx.stroke();
      }
    }

    // 7.
    ctx.restore();

    const mx = cx + 30 * u * f;
    const my = 0.63 * H - 54 * u;
    const pouring = place.pouring;

    // 8. Cup, travelling from home to the mouth and tipping as it goes.
    if (model.showCup && !pouring) {
      const home = opts.cupHome;
      const hxp = home ? home.x : 0.83 * W;
      const hyp = home ? home.y : 0.73 * H;
      const off = model.cupOffset;
      ctx.save();
      ctx.lineCap = 'butt';
      ctx.translate(hxp + (mx - hxp) * off, hyp + (my - hyp) * off);
      ctx.rotate(-0.95 * off);
      fillEllipse(ctx, 0, 24 * u, 20 * u, 6 * u, 'rgba(0,0,0,0.16)');
      ctx.beginPath();
      ctx.roundRect(-16 * u, -4 * u, 32 * u, 28 * u, 4 * u);
      ctx.fillStyle = '#e9e6de';
      ctx.fill();
      ctx.beginPath();
      ctx.arc(17 * u, 10 * u, 9 * u, -1.2, 1.2);
      ctx.strokeStyle = '#e9e6de';
      ctx.lineWidth = 5 * u;
      ctx.stroke();
      fillEllipse(ctx, 0, -4 * u, 15 * u, 4 * u, '#7b5a45');
      ctx.restore();
      if (pose === 'coffee' && model.coffeeSip > 0) {
        ctx.save();
        ctx.fillStyle = `rgba(150,150,165,${0.25 + 0.5 * model.coffeeSip})`;
        ctx.font = `${13 * u}px sans-serif`;
        for (let i = 0; i < 2; i++) {
          const q = (((0.7 * model.breath + 0.5 * i) % 1) + 1) % 1;
          centredText(ctx, '~', mx + 6 * u + 9 * u * i, my - 26 * u - 16 * u * q);
        }
        ctx.restore();
      }
    }

    // 9. Teapot held at the reach point, a stream and a drop every 420 ms.
    if (pouring && opts.pourTarget && target) {
      const { x: px, y: py } = opts.pourTarget;
      const rx = target.x;
      const ry = target.y;
      const g = (((now / 420) % 1) + 1) % 1;
      ctx.save();
      ctx.lineCap = 'butt';
      ctx.save();
      ctx.translate(rx - 6 * u * f, ry - 24 * u);
      ctx.rotate(0.5 * f);
      ctx.beginPath();
      ctx.roundRect(-15 * u, -14 * u, 30 * u, 26 * u, 6 * u);
      ctx.fillStyle = '#d8d2c8';
      ctx.fill();
      ctx.beginPath();
      ctx.arc(-16 * u, 0, 8 * u, -1.4, 1.4);
      ctx.strokeStyle = '#b9b0a3';
      ctx.lineWidth = 3 * u;
      ctx.stroke();
      fillTriangle(ctx, 13 * u, -4 * u, 27 * u, -12 * u, 25 * u, -2 * u, '#d8d2c8');
      ctx.restore();
      ctx.strokeStyle = 'rgba(123,90,69,0.85)';
      ctx.lineWidth = 3.5 * u;
      strokeLine(ctx, rx + 12 * u * f, ry - 30 * u, px + 4 * u * f, py - 6 * u);
      fillEllipse(ctx, px + 4 * u * f, py - 6 * u + 8 * u * g, 3 * u, 5 * u, '#7b5a45');
      ctx.restore();
    }
  }

  /**
   * The head group, in its own frame: ears, face or photo, eyes, features, collar, festival,
   * growth decorations and the sleep and rest texts.
   * @param {CanvasRenderingContext2D} ctx
   * @param {RenderModel} model
   * @param {CatLook | RenderModel} look
   * @param {import('./tables.js').CoatPalette} pal
   * @param {import('./tables.js').PhotoStyle | null} style
   * @param {HTMLImageElement | null} image
   * @param {ReturnType<typeof headGeometry>} head where draw() puts it
   */
  drawHead(ctx, model, look, pal, style, image, head) {
    const { u, hx, hy, t } = head;
    const pose = model.pose;
    ctx.save();
    ctx.translate(head.x, head.y);
    ctx.rotate(head.angle);

    // 1. Ears, outer then inner.
    // The left ear's corners; flattened sideways when annoyed. The right ear mirrors x.
    const annoyed = pose === 'annoyed';
    const e0x = (annoyed ? -0.85 : -0.8) * hx;
    const e0y = (annoyed ? -0.55 : -0.45) * hy;
    const e1x = (annoyed ? -1.25 : -0.72) * hx;
    const e1y = (annoyed ? -0.15 : -1.35) * hy;
    const e2x = (annoyed ? -0.25 : -0.15) * hx;
    const e2y = (annoyed ? -0.55 : -0.72) * hy;
    fillTriangle(ctx, e0x, e0y, e1x, e1y, e2x, e2y, pal.main);
    fillTriangle(ctx, -e0x, e0y, -e1x, e1y, -e2x, e2y, pal.main);
    const i0y = e0y - 2 * u;
    const i1x = 0.94 * e1x;
    const i1y = 0.92 * e1y;
    const i2y = e2y - 2 * u;
    fillTriangle(ctx, e0x, i0y, i1x, i1y, e2x, i2y, pal.inner);
    fillTriangle(ctx, -e0x, i0y, -i1x, i1y, -e2x, i2y, pal.inner);

    // 2. Face: the photo clipped to the head, or fur and muzzle.
    const closed = model.eyeClose > 0;
    if (image && style) {
      ctx.save();
      ctx.beginPath();
      ctx.ellipse(0, 0, hx, hy, 0, 0, TAU);
      ctx.clip();
      const css = photoFilterCss(style.filter);
      const bitmap = this.filteredPhoto(image, css);
      const native = bitmap === null && css !== 'none' && 'filter' in ctx;
      if (native) ctx.filter = css;
      const iw = image.naturalWidth;
      const ih = image.naturalHeight;
      const m = Math.max((2 * hx) / iw, (2 * hy) / ih);
      ctx.drawImage(bitmap ?? image, (-iw * m) / 2, (-ih * m) / 2, iw * m, ih * m);
      if (native) ctx.filter = 'none';
      if (closed) {
        ctx.fillStyle = 'rgba(24,26,38,0.22)';
        ctx.fillRect(-hx, -hy, 2 * hx, 2 * hy);
      }
      ctx.restore();
      this.drawPhotoFrame(ctx, style.frame, hx, hy, u);
      ctx.beginPath();
      ctx.ellipse(0, 0, hx, hy, 0, 0, TAU);
      ctx.strokeStyle = 'rgba(60,55,60,0.28)';
      ctx.lineWidth = 1.6 * u;
      ctx.stroke();
    } else {
      fillEllipse(ctx, 0, 0, hx, hy, pal.main);
      fillEllipse(ctx, 0, 0.25 * hy, 0.6 * hx, 0.5 * hy, pal.belly);
    }

    // 3. Eyes.
    const ey = -0.12 * hy;
    if (closed) {
      ctx.strokeStyle = '#2b2b33';
      ctx.lineWidth = 3 * u;
      ctx.lineCap = 'round';
      for (let side = -1; side <= 1; side += 2) {
        ctx.beginPath();
        ctx.arc(side * 0.38 * hx, ey, 9 * u, 0.15 * PI, 0.85 * PI);
        ctx.stroke();
      }
    } else if (!image) {
      const g = pose === 'curious' ? 1.25 : pose === 'annoyed' ? 0.7 : 1;
      const irisX = pose === 'curious' ? 6.5 * u : 4.5 * u;
      const irisY = pose === 'curious' ? 8 * u : 6 * u;
      for (let side = -1; side <= 1; side += 2) {
        const ex = side * 0.38 * hx;
        const ix = ex + 5 * u * t;
        fillEllipse(ctx, ex, ey, 10 * u * g, 12 * u * g, '#f7f5ef');
        fillEllipse(ctx, ix, ey + u, irisX, irisY, look.eyeColor);
        fillEllipse(ctx, ix, ey + u, 2.2 * u, 3.4 * u, '#1e2028');
      }
    }

    // 4. Blush, nose, whiskers.
    if (!image) {
      if (look.blush) {
        fillEllipse(ctx, -0.62 * hx, 0.2 * hy, 9 * u, 5 * u, 'rgba(232,120,132,0.5)');
        fillEllipse(ctx, 0.62 * hx, 0.2 * hy, 9 * u, 5 * u, 'rgba(232,120,132,0.5)');
      }
      fillTriangle(ctx, -5 * u, 0.14 * hy, 5 * u, 0.14 * hy, 0, 0.32 * hy, '#d9808c');
      if (look.whiskers) {
        ctx.strokeStyle = 'rgba(50,50,60,0.65)';
        ctx.lineWidth = 1.5 * u;
        for (let side = -1; side <= 1; side += 2) {
          for (let i = 0; i < 3; i++) {
            strokeLine(ctx, 8 * u * side, 0.16 * hy + 4 * u * i, 32 * u * side, hy * (0.02 + 0.16 * i));
          }
        }
      }
    }

    // 5. Collar with its bell.
    if (look.collar) {
      ctx.beginPath();
      ctx.ellipse(0, 0.85 * hy, 0.62 * hx, 9 * u, 0, 0.05 * PI, 0.95 * PI);
      ctx.strokeStyle = '#d95260';
      ctx.lineWidth = 7 * u;
      ctx.stroke();
      fillEllipse(ctx, 0, 0.98 * hy, 5 * u, 5 * u, '#f2c14e');
    }

    // 6. Festival.
    const festival = model.festival;
    if (festival === 'christmas') {
      fillTriangle(ctx, -38 * u, -hy, 8 * u, -2.05 * hy, 34 * u, -0.85 * hy, '#d94b4b');
      fillEllipse(ctx, 34 * u, -0.85 * hy, 12 * u, 12 * u, '#f6f4ee');
    } else if (festival === 'newyear') {
      ctx.beginPath();
      ctx.ellipse(0, 0.82 * hy, 0.7 * hx, 10 * u, 0, 0.05 * PI, 0.95 * PI);
      ctx.strokeStyle = '#d94b4b';
      ctx.lineWidth = 10 * u;
      ctx.stroke();
    } else if (festival === 'halloween') {
      fillEllipse(ctx, 0, -1.15 * hy, 30 * u, 22 * u, '#e8893c');
      fillTriangle(ctx, -12 * u, -1.2 * hy, 0, -1.75 * hy, 12 * u, -1.2 * hy, '#3c2d25');
    }

    // 7. Growth decorations.
    this.drawGrowthDecor(ctx, hx, hy, u, model.growthLevel);

    // 8. Sleep and rest texts.
    if (pose === 'sleep') {
      ctx.fillStyle = 'rgba(120,130,150,0.8)';
      ctx.font = `${15 * u}px sans-serif`;
      centredText(ctx, 'z', 0.7 * hx, -1.1 * hy);
      ctx.font = `${11 * u}px sans-serif`;
      centredText(ctx, 'z', hx, -1.45 * hy);
    } else if (pose === 'rest') {
      ctx.fillStyle = 'rgba(120,160,150,0.78)';
      ctx.font = `${12 * u}px sans-serif`;
      centredText(ctx, '…', 0.72 * hx, -0.95 * hy);
    }
    ctx.restore();
  }

  /**
   * Level decorations in the head's frame: scarf from level 3, crown from 5, medal from 8.
   * @param {CanvasRenderingContext2D} ctx
   * @param {number} hx @param {number} hy head radii
   * @param {number} u
   * @param {number} level
   */
  drawGrowthDecor(ctx, hx, hy, u, level) {
    if (level >= 3) {
      ctx.save();
      ctx.beginPath();
      ctx.ellipse(0, 0.82 * hy, 0.6 * hx, 9 * u, 0, 0.08 * PI, 0.92 * PI);
      ctx.strokeStyle = '#c85a63';
      ctx.lineWidth = 9 * u;
      ctx.lineCap = 'round';
      ctx.stroke();
      fillTriangle(ctx, 0.42 * hx, 0.9 * hy, 0.6 * hx, 1.5 * hy, 0.24 * hx, 1.12 * hy, '#c85a63');
      ctx.restore();
    }
    if (level >= 5) {
      ctx.save();
      ctx.translate(0, -1.28 * hy);
      ctx.beginPath();
      ctx.moveTo(-22 * u, 8 * u);
      ctx.lineTo(-22 * u, -8 * u);
      ctx.lineTo(-11 * u, 0);
      ctx.lineTo(0, -14 * u);
      ctx.lineTo(11 * u, 0);
      ctx.lineTo(22 * u, -8 * u);
      ctx.lineTo(22 * u, 8 * u);
      ctx.closePath();
      ctx.fillStyle = '#e8bf5a';
      ctx.fill();
      ctx.strokeStyle = '#b8912f';
      ctx.lineWidth = 1.5 * u;
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(0, 3 * u, 2.6 * u, 0, TAU);
      ctx.fillStyle = '#d94b6a';
      ctx.fill();
      ctx.restore();
    }
    if (level >= 8) {
      ctx.save();
      ctx.translate(-0.66 * hx, 0.6 * hy);
      ctx.beginPath();
      ctx.arc(0, 0, 9 * u, 0, TAU);
      ctx.fillStyle = '#f2f0e9';
      ctx.fill();
      ctx.strokeStyle = '#c8a24a';
      ctx.lineWidth = 2 * u;
      ctx.stroke();
      ctx.fillStyle = '#c8a24a';
      ctx.font = `${11 * u}px sans-serif`;
      centredText(ctx, '★', 0, 0);
      ctx.restore();
    }
  }

  /**
   * The rings of a photo frame around the head ellipse, innermost first; unknown ids draw nothing.
   * @param {CanvasRenderingContext2D} ctx
   * @param {unknown} frameId
   * @param {number} hx @param {number} hy
   * @param {number} u
   */
  drawPhotoFrame(ctx, frameId, hx, hy, u) {
    const frame = PhotoFrameTable.find((fr) => fr.id === frameId);
    if (!frame) return;
    for (const ring of frame.rings) {
      const grow = 0.4 * ring.width * u;
      ctx.save();
      ctx.strokeStyle = ring.color;
      ctx.lineWidth = ring.width * u;
      ctx.setLineDash(ring.dash ? ring.dash.map((v) => v * u) : []);
      ctx.beginPath();
      ctx.ellipse(0, 0, hx + grow, hy + grow, 0, 0, TAU);
      ctx.stroke();
      ctx.restore();
    }
  }

  /**
   * A heart that beats gently with the phase.
   * @param {CanvasRenderingContext2D} ctx
   * @param {number} x @param {number} y
   * @param {number} size
   * @param {number} phase
   */
  drawHeart(ctx, x, y, size, phase) {
    const n = size * (1 + 0.08 * Math.sin(phase));
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(n, n);
    ctx.beginPath();
    ctx.moveTo(0, 6);
    ctx.bezierCurveTo(-16, -4, -10, -16, 0, -8);
    ctx.bezierCurveTo(10, -16, 16, -4, 0, 6);
    ctx.closePath();
    ctx.fillStyle = 'rgba(214,110,130,0.78)';
    ctx.fill();
    ctx.restore();
  }
}
