// @ts-check
// A sheet of stage drawings for people to look at: every pose, coat, festival, decoration level,
// a photo face and a mirrored cat, each on its own 460 × 360 stage with a caption. The clock is
// fixed so every run draws the same picture; `window.galleryReady` turns true when it is done.
import { StageRenderer } from '/assets/renderer.js';
import { CatModel } from '/assets/catModel.js';
import { CoatKeys, CoatTable, DefaultSecondLook, KeyboardStyleTable, copyLook } from '/assets/tables.js';

const W = 460;
const H = 360;
const NOW = 100000;
const env = { now: () => NOW, date: () => new Date('2026-03-07T10:00:00'), random: () => 0.5 };
const renderer = new StageRenderer(env);
const EyesClosed = new Set(['sleep', 'rest', 'coffee', 'purr', 'yawn']);

/**
 * @typedef {object} Tile
 * @property {string} caption
 * @property {Record<string, any>} [model]   model fields to set
 * @property {number} [keyboardStyle]
 * @property {Array<{offsetX?: number, options?: any}>} [cats]
 * @property {(ctx: CanvasRenderingContext2D) => void} [after]  extra drawing on top
 */

/** A model at a fixed state: the given fields, eyes closed as the pose would close them. */
function modelFor(/** @type {Record<string, any>} */ fields = {}) {
  const model = new CatModel(env);
  model.tailPhase = 0.6;
  Object.assign(model, fields);
  if (!('eyeClose' in fields)) model.eyeClose = EyesClosed.has(model.pose) ? 1 : 0;
  return model;
}

/** A stand-in photo: a soft portrait-like picture drawn here and encoded as JPEG. */
function makePhoto() {
  const c = document.createElement('canvas');
  c.width = 160;
  c.height = 120;
  const g = /** @type {CanvasRenderingContext2D} */ (c.getContext('2d'));
  const sky = g.createLinearGradient(0, 0, 0, 120);
  sky.addColorStop(0, '#f3c58a');
  sky.addColorStop(1, '#b86f52');
  g.fillStyle = sky;
  g.fillRect(0, 0, 160, 120);
  g.fillStyle = '#f6e3cf';
  g.beginPath();
  g.ellipse(80, 66, 46, 40, 0, 0, Math.PI * 2);
  g.fill();
  g.fillStyle = '#3b2a22';
  for (const x of [62, 98]) {
    g.beginPath();
    g.ellipse(x, 58, 6, 8, 0, 0, Math.PI * 2);
    g.fill();
  }
  g.strokeStyle = '#a0524a';
  g.lineWidth = 3;
  g.beginPath();
  g.arc(80, 76, 12, 0.2 * Math.PI, 0.8 * Math.PI);
  g.stroke();
  return c.toDataURL('image/jpeg', 0.9);
}

/** Resolves when the renderer has the decoded photo. */
async function decoded(/** @type {string} */ source) {
  for (let i = 0; i < 300; i++) {
    if (renderer.loadImageCached(source)) return;
    await new Promise((ok) => setTimeout(ok, 10));
  }
  throw new Error('the gallery photo did not decode');
}

/** @param {string} title @param {Tile[]} tiles */
function section(title, tiles) {
  const h = document.createElement('h2');
  h.textContent = title;
  const grid = document.createElement('div');
  grid.className = 'grid';
  for (const tile of tiles) grid.append(figure(tile));
  /** @type {HTMLElement} */ (document.getElementById('gallery')).append(h, grid);
}

/** @param {Tile} tile */
function figure(tile) {
  const fig = document.createElement('figure');
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  const caption = document.createElement('figcaption');
  const styleIndex = tile.keyboardStyle ?? 0;
  caption.textContent = `${tile.caption} · 键盘 ${KeyboardStyleTable[styleIndex].name}`;
  fig.append(canvas, caption);

  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  const model = modelFor(tile.model);
  renderer.drawKeyboard(ctx, W, H, KeyboardStyleTable[styleIndex], model.activeCode, model.activeUntil);
  for (const cat of tile.cats ?? [{}]) renderer.draw(ctx, model, W, H, cat.offsetX ?? 0, cat.options ?? {});
  tile.after?.(ctx);
  return fig;
}

const poseTiles = /** @type {Tile[]} */ ([
  { caption: 'sit', model: { pose: 'sit' } },
  { caption: 'rest', model: { pose: 'rest' } },
  { caption: 'sleep', model: { pose: 'sleep' } },
  { caption: 'coffee, cup rising', model: { pose: 'coffee', cupOffset: 0.5, coffeeSip: 0 } },
  { caption: 'coffee, sipping', model: { pose: 'coffee', cupOffset: 1, coffeeSip: 1, breath: 0.3 } },
  { caption: 'remind', model: { pose: 'remind' } },
  { caption: 'yawn', model: { pose: 'yawn' } },
  { caption: 'stretch', model: { pose: 'stretch' } },
  { caption: 'wave, cup held up', model: { pose: 'wave', cupOffset: 1 } },
  { caption: 'curious, head turned', model: { pose: 'curious', headTurn: 0.6 } },
  { caption: 'purr', model: { pose: 'purr' } },
  { caption: 'tailSlap', model: { pose: 'tailSlap', tailPhase: 1.4 } },
  { caption: 'reach', model: { pose: 'reach' } },
  { caption: 'annoyed', model: { pose: 'annoyed', tailPhase: 1.2 } },
  { caption: 'key L pressed', model: { activeCode: 76, activeUntil: NOW + 300 } },
  { caption: 'right Shift pressed', model: { activeCode: 161, activeUntil: NOW + 300 } },
  { caption: 'pointer followed', model: { mouseSmooth: { x: 0.3, y: 0.62 }, mouseUntil: NOW + 500, headTurn: -0.3 } },
]);

const coatTiles = CoatKeys.map((key) => ({
  caption: `${key} ${CoatTable[key].label}`,
  model: { sauce: key, collar: key === 'orange', blush: key === 'orange' },
}));

const festivalTiles = ['christmas', 'halloween', 'newyear'].map((festival) => ({
  caption: `festival ${festival}`,
  model: { sauce: 'gray', festival },
}));

const levelTiles = [1, 3, 5, 8].map((level) => ({
  caption: `level ${level}`,
  model: { sauce: 'cream', growthLevel: level },
}));

/** @param {string} photo @returns {Tile[]} */
function lookTiles(photo) {
  const second = { ...copyLook(DefaultSecondLook) };
  const h = 0.24 * W;
  const shared = { x: 0.5 * W - 0.5 * h, y: 0.73 * H };
  return [
    {
      caption: 'photo face, eyes closed, gold frame',
      model: { pose: 'yawn', photo, photoStyle: { filter: 'none', frame: 'gold', photos: [], rotateMs: 0 } },
    },
    {
      caption: 'photo face, retro filter, sakura frame',
      model: { photo, photoStyle: { filter: 'retro', frame: 'sakura', photos: [], rotateMs: 0 } },
    },
    {
      caption: 'photo face, polaroid frame, christmas',
      model: { photo, festival: 'christmas', growthLevel: 8, photoStyle: { filter: 'warm', frame: 'polaroid', photos: [], rotateMs: 0 } },
    },
    { caption: 'mirrored calico (facing −1)', model: { sauce: 'calico' }, cats: [{ options: { facing: -1 } }] },
    {
      caption: 'two cats: coffee poured',
      model: { pose: 'coffee', cupOffset: 1, coffeeSip: 0.8 },
      cats: [
        { offsetX: -h, options: { headTurn: 1, facing: 1, paw: 'left', keyZone: 'left', mouseZone: 'left', cupHome: shared } },
        {
          offsetX: h,
          options: { look: second, headTurn: -1, facing: -1, paw: 'right', keyZone: 'right', mouseZone: 'right', pour: true, pourTarget: shared },
        },
      ],
    },
    {
      caption: 'two cats: resting together',
      model: { pose: 'rest', breath: 1 },
      cats: [
        { offsetX: -0.13 * W, options: { headTurn: 1, facing: 1 } },
        { offsetX: 0.13 * W, options: { look: second, headTurn: -1, facing: -1, idle: true } },
      ],
      after: (ctx) => renderer.drawHeart(ctx, 0.5 * W, 0.5 * H - 10, 0.9, 2),
    },
    {
      caption: 'two cats, split: A pressed',
      model: { activeCode: 65, activeUntil: NOW + 300 },
      cats: [
        { offsetX: -h, options: { headTurn: 1, facing: 1, paw: 'left', keyZone: 'left', mouseZone: 'left' } },
        { offsetX: h, options: { look: second, headTurn: -1, facing: -1, paw: 'right', keyZone: 'right', mouseZone: 'right' } },
      ],
    },
  ];
}

/** Spreads the six keyboard styles over the tiles. */
function withStyles(/** @type {Tile[]} */ tiles, /** @type {number} */ start) {
  return tiles.map((tile, i) => ({ ...tile, keyboardStyle: (start + i) % KeyboardStyleTable.length }));
}

const photo = makePhoto();
renderer.loadImageCached(photo);
await decoded(photo);
section('Poses', withStyles(poseTiles, 0));
section('Coats', withStyles(coatTiles, 1));
section('Festivals and growth decorations', withStyles([...festivalTiles, ...levelTiles], 2));
section('Photo faces, mirroring, two cats', withStyles(lookTiles(photo), 3));
/** @type {any} */ (window).galleryReady = true;
