// @ts-check
// Painting the stage. The frame loop advances the model on every frame but repaints only when
// the picture would change: each frame reduces what would be drawn to short "paint keys"
// (poses, snapped positions, texts) and paints when they differ from the last painted ones, or
// after any input or state change. The keyboard is kept as a bitmap, redrawn only when a key
// lights or goes out or the size or style changes, and copied under the cats on every repaint.
// A step of the moving parts alone (the tail's sway and breathing, the idle repaints; the head's
// turn; a paw following the pointer or going to a key, and the key lighting) changes only the
// boxes around them on the stage's canvas, as the web view's cost of a repaint grows with the
// area changed.
import { BreathMsPerRadian, tailMsPerRadian } from './catModel.js';
import { armBoxes, bodyBox, headBox, keyBox, tailBox } from './partBoxes.js';
import { placePaws, poseLook, tailSwing } from './renderer.js';
import { drawSpeechBubbles } from './speech.js';
import { KeyboardStyleTable, layoutCode, normalizePhotoStyle, photoForTime } from './tables.js';
import { composeTwoCats } from './twoCats.js';
import { lookScale, stageUnit } from './stageGeometry.js';
import { overlayTexts } from './stageTexts.js';

/**
 * @typedef {import('./stage.js').StageController} StageController
 * @typedef {import('./renderer.js').DrawOptions} DrawOptions
 * @typedef {{x: number, y: number, w: number, h: number}} Box
 * @typedef {{tail: Box[], head: Box[], arm: Box[], body: Box[]}} PartBoxes
 * @typedef {{breath: number, tailPhase: number, headTurn: number, keyboard: any[],
 *   boxes: PartBoxes}} Painted
 * @typedef {{side: string, target: {x: number, y: number} | null}} Reach
 * @typedef {{state: any[], follow: any[], idle: any[], breath: any[], tail: any[], turn: any[],
 *   reach: any[], press: any[], places: Reach[]}} PaintKeys
 */

/** Repaint spacing for movement that follows the pointer or animates a prop: 20 a second, as
 * each repaint costs the desktop about the same whatever moved. */
export const FollowPaintMs = 50;
/** Repaint spacing for the idle motion: breathing and the tail's sway (8 a second). */
export const IdlePaintMs = 125;
/** A stage with nothing but its idle motion for this long sleeps between idle repaints; for
 * this long after a key or click it runs every display frame, and its idle motion keeps
 * TypingIdlePaintMs. */
export const QuietAfterMs = 1000;
/** Repaint spacing for the idle motion while keys come: each key repaints the lit key and the
 * paws, and carries the idle motion's step along, so at 300 keys a minute the tail needs no
 * repaint of its own between two keys. Each repaint costs the desktop the same whatever moved,
 * so one in between would nearly double typing's cost for a tail step the eye, on the typed
 * text, does not miss. */
export const TypingIdlePaintMs = 200;
/** A breath step alone waits until the stage has not repainted for this long: mostly the tail's
 * next step comes first and takes it along. Breathing moves the body by a pixel at a time, and
 * a repaint of its own costs as much as the tail's. */
export const BreathWaitMs = 400;

/** Whether two paint keys describe the same picture. @param {any[]} a @param {any[]} b */
function sameKey(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Renders the keyboard into its bitmap when a key lights or goes out, or the size or style
 * changed; true when it did, so the stage shows the new keyboard this frame.
 * @param {StageController} stage @param {number} now
 */
export function paintKeyboard(stage, now) {
  const m = stage.model;
  const style = KeyboardStyleTable[m.keyboardStyle] ?? KeyboardStyleTable[0];
  const lit = m.activeCode !== 0 && now < m.activeUntil ? layoutCode(m.activeCode) : 0;
  const key = [stage.W, stage.H, stage.pixelRatio, style, lit];
  if (!stage.keyboardDirty && sameKey(key, stage.lastKeyboardKey)) return false;
  stage.keyboardDirty = false;
  stage.lastKeyboardKey = key;
  stage.keyboardPaints += 1;
  const ctx = stage.keyboardCtx;
  clear(ctx);
  stage.renderer.drawKeyboard(ctx, stage.W, stage.H, style, m.activeCode, m.activeUntil);
  return true;
}

/** The cat draw calls of this frame: one cat, or the two-cat composition. @param {StageController} stage */
function catDraws(stage) {
  const m = stage.model;
  if (!m.secondCat) {
    /** @type {DrawOptions} */
    const options = { paw: m.pawAuto ? 'auto' : 'right', keyZone: 'all', mouseZone: 'all' };
    return { cats: [{ offsetX: 0, options }], heart: null };
  }
  const two = composeTwoCats(m, stage.W, stage.H);
  return { cats: [two.first, two.second], heart: two.heart };
}

/**
 * Repaints the stage when its picture changed: at once for input, a lit key and every change
 * of state; pointer-driven and animated movement at most every FollowPaintMs; the idle
 * motion (breathing, the tail, the heart's beat, the bubbles' sway, rising steam) at most
 * every IdlePaintMs, or TypingIdlePaintMs while keys come. Each repaint draws everything as it
 * is at that moment, except a step of the moving parts alone (the tail, breathing, the head's
 * turn, the paws, a lit key): the web view's cost of a repaint grows with the area that
 * changed, so that step is drawn off screen, everything else where it was last painted, and
 * only the boxes around the parts' old and new places are copied onto the stage.
 * @param {StageController} stage @param {number} now
 * @param {boolean} keyboardChanged
 */
export function paintStage(stage, now, keyboardChanged) {
  const m = stage.model;
  const W = stage.W;
  const H = stage.H;
  const draws = catDraws(stage);
  const showBubbles = !!m.speechOn || stage.speechPreviewUntil > 0;
  const bubbles = showBubbles ? stage.speech.active() : [];
  const overlays = overlayTexts(stage.model, stage.updateInfo);

  const keys = paintKeys(stage, now, draws, bubbles, overlays);
  stage.swayOnly = keys.idle.length === 0 && !(m.pomodoroLeft > 0) && !m.demoLock;
  const last = stage.lastPaintKeys;
  const since = now - stage.lastPaintAt;
  const painted = stage.painted;
  // A key lighting or going out changes the keyboard's lit key alone; a new size or style
  // changes it all.
  const keyboard = stage.lastKeyboardKey;
  const litOnly = painted !== null && sameKey(keyboard.slice(0, 4), painted.keyboard.slice(0, 4));
  const stateChanged =
    stage.catsDirty || (keyboardChanged && !litOnly) || !sameKey(keys.state, last.state);
  const idleChanged = !sameKey(keys.idle, last.idle);
  const otherFollowChanged = !sameKey(keys.follow, last.follow);
  /** The moving parts whose step alone may repaint only the boxes around them. */
  const moved = {
    tail: !sameKey(keys.tail, last.tail),
    breath: !sameKey(keys.breath, last.breath),
    head: !sameKey(keys.turn, last.turn),
    arm: !sameKey(keys.reach, last.reach),
    paws: !sameKey(keys.press, last.press),
  };
  const pressed = stage.pressDirty || keyboardChanged || moved.paws;
  const idleSpacing = now - stage.lastPressAt < QuietAfterMs ? TypingIdlePaintMs : IdlePaintMs;
  const breathDue = moved.breath && since >= BreathWaitMs;
  const followChanged = otherFollowChanged || moved.head || moved.arm;
  // Anything beyond the idle motion keeps the stage on every display frame for a while, a
  // follow change that waits for its spacing included, so it shows as soon as it may.
  if (stateChanged || pressed || followChanged) stage.lastActiveAt = now;
  if (stateChanged || pressed) stage.lastStateFrame = stage.frames;
  const due =
    stateChanged ||
    pressed ||
    (since >= FollowPaintMs && followChanged) ||
    (since >= idleSpacing && (idleChanged || moved.tail || breathDue));
  if (!due) return;
  const partial =
    !stateChanged && !otherFollowChanged && !idleChanged && !draws.heart && bubbles.length === 0 &&
    m.pose !== 'coffee' && painted !== null && painted.boxes.tail.length === draws.cats.length &&
    // Purring's arcs beside the head rise and fall with it, outside its box.
    !(moved.breath && m.pose === 'purr');
  stage.catsDirty = false;
  stage.pressDirty = false;
  stage.lastPaintKeys = keys;
  stage.lastPaintAt = now;
  stage.paints += 1;
  stage.lastPaintFrame = stage.frames;

  const { breath, tailPhase, headTurn } = m;
  let drawn = draws;
  if (partial) {
    // What did not step stays where it was painted: inside the copied boxes it must match
    // what is already on the stage around them.
    if (!moved.breath) m.breath = painted.breath;
    if (!moved.tail) m.tailPhase = painted.tailPhase;
    if (!moved.head) {
      m.headTurn = painted.headTurn;
      drawn = catDraws(stage);
    }
  }
  try {
    const boxes = partBoxes(stage, drawn, keys.places);
    if (partial) {
      /** @type {Box[]} */
      const changed = [];
      // Here the keyboard changed by its lit key alone.
      if (keyboardChanged) {
        for (const lit of [painted.keyboard[4], keyboard[4]]) {
          const box = keyBox(lit, W, H);
          if (box) changed.push(box);
        }
      }
      // Breathing moves the body and the head up and down.
      const stepped = {
        tail: moved.tail,
        head: moved.head || moved.breath,
        arm: moved.arm || moved.paws,
        body: moved.breath,
      };
      for (const part of /** @type {const} */ (['tail', 'head', 'arm', 'body'])) {
        if (!stepped[part]) continue;
        boxes[part].forEach((box, i) => {
          const before = painted.boxes[part][i];
          const both = box && before ? unionBox(box, before) : box ?? before;
          if (both) changed.push(both);
        });
      }
      paintBoxes(stage, changed, () => drawScene(stage, stage.scratchCtx, drawn, bubbles, overlays, now));
      stage.partialPaints += 1;
    } else {
      drawScene(stage, stage.ctx, drawn, bubbles, overlays, now);
    }
    stage.painted = { breath: m.breath, tailPhase: m.tailPhase, headTurn: m.headTurn, keyboard, boxes };
  } finally {
    m.breath = breath;
    m.tailPhase = tailPhase;
    m.headTurn = headTurn;
  }
  stage.queueShapeCheck(!stateChanged && !followChanged);
}

/**
 * The boxes of each cat's moving parts as they are drawn now.
 * @param {StageController} stage
 * @param {{cats: {offsetX: number, options: DrawOptions}[]}} draws
 * @param {{side: string, target: {x: number, y: number} | null}[]} places each cat's reach
 * @returns {PartBoxes}
 */
function partBoxes(stage, draws, places) {
  const m = stage.model;
  const W = stage.W;
  const H = stage.H;
  return {
    tail: draws.cats.map((cat) => tailBox(m, W, H, cat.offsetX, cat.options)),
    head: draws.cats.map((cat) => headBox(m, W, H, cat.offsetX, cat.options)),
    arm: draws.cats.flatMap((cat, i) => armBoxes(m, W, H, cat.offsetX, cat.options, places[i])),
    body: draws.cats.map((cat) => bodyBox(m, W, H, cat.offsetX, cat.options)),
  };
}

/**
 * Everything the stage shows, drawn into ctx over a cleared canvas.
 * @param {StageController} stage
 * @param {CanvasRenderingContext2D} ctx
 * @param {{cats: {offsetX: number, options: DrawOptions}[], heart: any}} draws
 * @param {{text: string, who: number}[]} bubbles
 * @param {{pomodoro: string, demo: string, update: string}} overlays
 * @param {number} now
 */
function drawScene(stage, ctx, draws, bubbles, overlays, now) {
  const m = stage.model;
  const W = stage.W;
  const H = stage.H;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.drawImage(stage.keyboardLayer, 0, 0);
  ctx.restore();
  for (const cat of draws.cats) stage.renderer.draw(ctx, m, W, H, cat.offsetX, cat.options);
  const heart = draws.heart;
  if (heart) stage.renderer.drawHeart(ctx, heart.x, heart.y, heart.size, heart.phase);
  if (stage.quiet) drawQuietSign(ctx, W, H, draws.cats[0]?.offsetX ?? 0, lookScale(m.scale));
  if (bubbles.length > 0) {
    drawSpeechBubbles(ctx, W, H, bubbles, !!m.secondCat, stageUnit(W, H), [m.catName, m.catName2], now);
  }
  drawOverlay(ctx, overlays.pomodoro, 'rgba(255,255,255,0.82)', '13px sans-serif', 20);
  drawOverlay(ctx, overlays.demo, 'rgba(255,255,255,0.78)', '11px sans-serif', H - 22);
  drawOverlay(ctx, overlays.update, 'rgba(214,110,130,0.92)', '12px sans-serif', H - 7);
}

/**
 * Draws the scene off screen and copies the boxes (stage pixels) onto the stage: the copy is
 * all the stage's canvas changes, so the web view repaints only them. The scene is drawn whole,
 * as a clip would change how its edges are smoothed.
 * @param {StageController} stage
 * @param {Box[]} boxes
 * @param {() => void} draw
 */
function paintBoxes(stage, boxes, draw) {
  draw();
  const r = stage.pixelRatio;
  const out = stage.ctx;
  const scratch = stage.scratch;
  const cw = out.canvas.width;
  const ch = out.canvas.height;
  out.save();
  out.setTransform(1, 0, 0, 1, 0, 0);
  for (const b of boxes) {
    // In canvas pixels, widened to whole ones.
    const x = Math.max(0, Math.floor(b.x * r));
    const y = Math.max(0, Math.floor(b.y * r));
    const w = Math.min(cw, Math.ceil((b.x + b.w) * r)) - x;
    const h = Math.min(ch, Math.ceil((b.y + b.h) * r)) - y;
    if (w <= 0 || h <= 0) continue;
    out.clearRect(x, y, w, h);
    out.drawImage(scratch, x, y, w, h, x, y, w, h);
  }
  out.restore();
}

/** @param {Box} a @param {Box} b @returns {Box} */
function unionBox(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/**
 * What the cats, bubbles and overlays would show, with moving parts snapped to whole pixels,
 * in parts by how soon a change must show: `state` (poses, looks, texts, the paw on a key),
 * `follow` (the paw and head following the pointer, the cup and the pour's motion), `idle`
 * (the heart's beat, the bubbles' sway, steam), `breath` (breathing) and `tail` (the tail's
 * sway).
 * @param {StageController} stage @param {number} now
 * @param {{cats: {offsetX: number, options: DrawOptions}[], heart: any}} draws
 * @param {{text: string, who: number}[]} bubbles
 * @param {{pomodoro: string, demo: string, update: string}} overlays
 * @returns {PaintKeys}
 */
function paintKeys(stage, now, draws, bubbles, overlays) {
  const m = stage.model;
  const W = stage.W;
  const H = stage.H;
  const k = stageUnit(W, H);
  // A pose drawn as sitting (a tail slap on each space, a stretch) repaints nothing.
  /** @type {any[]} */
  const state = [W, H, stage.pixelRatio, poseLook(m.pose), m.eyeClose, m.festival, m.growthLevel, m.showCup, !!m.secondCat];
  /** @type {any[]} */
  const follow = [];
  /** @type {any[]} */
  const idle = [];
  /** @type {any[]} */
  const breath = [];
  /** @type {any[]} */
  const tail = [];
  /** @type {any[]} */
  const turns = [];
  /** @type {any[]} */
  const reaches = [];
  /** @type {any[]} */
  const press = [];
  /** @type {Reach[]} */
  const places = [];
  /** The largest cat's unit: both cats breathe and sway together, so their steps go by it. */
  let largest = 0;

  for (const { offsetX, options } of draws.cats) {
    const look = /** @type {any} */ (options.look ?? m);
    const u = k * lookScale(look.scale);
    const cx = 0.5 * W + offsetX;
    const turn = typeof options.headTurn === 'number' ? options.headTurn : Number(m.headTurn) || 0;
    state.push(
      Math.round(offsetX * 10),
      look.sauce, look.eyeColor, look.collar, look.blush, look.whiskers, look.scale, look.gloveColor,
    );
    turns.push(Math.round(16 * u * turn));
    largest = Math.max(largest, u);
    pushPhotoKey(stage, state, look);

    const p = placePaws(m, W, H, cx, u, options, now, stage.keyPlacement);
    stage.keyPlacement = p;
    state.push(p.follow, p.pouring);
    press.push(p.side, p.keyHere, p.target !== null);
    // A paw on a key jumps there at once; any other reach moves smoothly.
    const reach = p.keyHere ? press : reaches;
    if (p.target) reach.push(Math.round(p.target.x), Math.round(p.target.y));
    places.push({ side: p.side, target: p.target ? { x: p.target.x, y: p.target.y } : null });

    if (m.showCup && !p.pouring) {
      const home = options.cupHome ?? { x: 0.83 * W, y: 0.73 * H };
      const f = options.facing !== undefined && options.facing < 0 ? -1 : 1;
      const travel = Math.hypot(cx + 30 * u * f - home.x, 0.63 * H - 54 * u - home.y) + 19 * u;
      follow.push(Math.round(m.cupOffset * travel));
      if (m.pose === 'coffee' && m.coffeeSip > 0) {
        idle.push(
          Math.round(16 * u * ((((0.7 * m.breath) % 1) + 1) % 1)),
          Math.round(16 * u * ((((0.7 * m.breath + 0.5) % 1) + 1) % 1)),
        );
      }
    }
    if (p.pouring) follow.push(Math.round(8 * u * ((((now / 420) % 1) + 1) % 1)));
    if (m.pose === 'coffee') follow.push(Math.round(m.coffeeSip * 40));
  }

  stage.swayUnit = largest;
  const sway = swayKeys(m.pose, largest, m.tailPhase, m.breath);
  breath.push(sway.breath);
  tail.push(sway.tail);

  const heart = draws.heart;
  if (heart) idle.push(Math.round(32 * heart.size * (1 + 0.08 * Math.sin(heart.phase))));

  state.push(bubbles.length, m.catName, m.catName2);
  bubbles.forEach((b, i) => {
    state.push(b.text, b.who);
    idle.push(Math.round(Math.sin(now / 500 + i) * 2 * k));
  });
  state.push(overlays.pomodoro, overlays.demo, overlays.update, !!stage.quiet);
  return { state, follow, idle, breath, tail, turn: turns, reach: reaches, press, places };
}

/**
 * The tail's and breathing's paint keys at these phases, by the largest cat's unit.
 * @param {string} pose @param {number} unit @param {number} tailPhase @param {number} breath
 */
function swayKeys(pose, unit, tailPhase, breath) {
  const swingAmp = tailSwing(pose);
  return {
    // The tail's curve moves by at most ~0.8 of the swing, so a step of this key moves it by
    // up to 4 px: where the sway is quickest that is the step the idle spacing allows anyway,
    // and towards its ends, where it slows, half as many repaints as 2 px steps would make.
    tail: Math.round(0.2 * swingAmp * unit * Math.sin(tailPhase)),
    breath: Math.round(2 * unit * Math.sin(breath)),
  };
}

/** The step by which nextSwayStep looks ahead: about a display frame. */
const SwayLookMs = 16;

/**
 * How long from now until the tail's sway or breathing next needs a repaint, as the model moves
 * them on: the first time the tail's key differs from the painted one, or breathing's once
 * BreathWaitMs have passed since the last repaint (as paintStage has it); `limit` ms when
 * nothing comes sooner. A stage whose only motion is the sway sleeps that long, so it wakes
 * only for what it draws.
 * @param {StageController} stage @param {number} now @param {number} limit
 */
export function nextSwayStep(stage, now, limit) {
  const m = stage.model;
  const painted = stage.lastPaintKeys;
  const tailRate = 1 / tailMsPerRadian(m.pose);
  const breathFrom = stage.lastPaintAt + BreathWaitMs - now;
  let breathed = false;
  for (let t = 0; t < limit; t += SwayLookMs) {
    const k = swayKeys(m.pose, stage.swayUnit, m.tailPhase + t * tailRate, m.breath + t / BreathMsPerRadian);
    if (k.tail !== painted.tail[0]) return t;
    // Once breathing has stepped it shows when its wait is over, or with the tail before then.
    breathed ||= k.breath !== painted.breath[0];
    if (breathed && t >= breathFrom) return t;
  }
  return limit;
}

/**
 * A photo face changes with the album's rotation and when its image finishes decoding.
 * @param {StageController} stage @param {any[]} key @param {any} look
 */
function pushPhotoKey(stage, key, look) {
  const photos = look.photoStyle && look.photoStyle.photos;
  const hasPhoto = (typeof look.photo === 'string' && look.photo !== '') || (Array.isArray(photos) && photos.length > 0);
  if (!hasPhoto) {
    key.push('');
    return;
  }
  const style = normalizePhotoStyle(look.photoStyle);
  const source = photoForTime(typeof look.photo === 'string' ? look.photo : '', style, stage.env.date().getTime());
  key.push(source, stage.renderer.loadImageCached(source) !== null, style.filter, style.frame);
}

/**
 * Quiet mode's sign: a small moon and "z Z" beside the first cat's head. Still, so it adds no
 * repaint of its own.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} W @param {number} H @param {number} offsetX the first cat's offset
 * @param {number} scale the first cat's look scale
 */
export function drawQuietSign(ctx, W, H, offsetX, scale) {
  const u = stageUnit(W, H) * scale;
  const x = 0.5 * W + offsetX + 78 * u;
  const y = 0.63 * H - 138 * u;
  const r = 9 * u;
  ctx.save();
  // The moon: a disc with a disc cut out of its right side.
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.arc(x + 0.55 * r, y - 0.3 * r, 0.85 * r, 0, 2 * Math.PI, true);
  ctx.fillStyle = 'rgba(250,214,120,0.95)';
  ctx.fill('evenodd');
  ctx.fillStyle = 'rgba(255,255,255,0.9)';
  ctx.strokeStyle = 'rgba(60,62,80,0.55)';
  ctx.lineWidth = Math.max(1, 2 * u);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  for (const [size, dx, dy] of [[10, 14, 2], [14, 24, -10]]) {
    ctx.font = `bold ${Math.max(8, size * u)}px sans-serif`;
    ctx.strokeText('z', x + dx * u, y + dy * u);
    ctx.fillText('z', x + dx * u, y + dy * u);
  }
  ctx.restore();
}

/** @param {CanvasRenderingContext2D} ctx */
function clear(ctx) {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.restore();
}

/**
 * One overlay line, left-aligned at x = 12 with its vertical middle on y.
 * @param {CanvasRenderingContext2D} ctx
 * @param {string} text @param {string} color @param {string} font @param {number} y
 */
function drawOverlay(ctx, text, color, font, y) {
  if (!text) return;
  ctx.save();
  ctx.font = font;
  ctx.fillStyle = color;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, 12, y);
  ctx.restore();
}

