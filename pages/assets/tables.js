// @ts-check
// Fixed look tables of the stage and the settings window: the drawn keyboard, keyboard styles,
// coats, cycles, presets and the photo tables, with the pure helpers that read them. All data is
// deeply frozen; callers that need a mutable look take one from copyLook().

/**
 * @typedef {object} KeyCell
 * @property {number} code   Windows virtual-key code (-1 for Fn, which is never pressed)
 * @property {string} label  text drawn on the key
 * @property {number} w      width in key units
 */

/**
 * @typedef {object} KeyRect
 * @property {number} code
 * @property {string} label
 * @property {number} x  stage pixels, origin top left
 * @property {number} y
 * @property {number} w
 * @property {number} h
 */

/**
 * @typedef {object} KeyboardStyle
 * @property {string} name
 * @property {string} base    plate colour
 * @property {string} key     key colour
 * @property {string} keyText label colour
 * @property {string} hi      pressed key colour
 * @property {string} hiText  pressed label colour
 */

/**
 * @typedef {object} CoatPalette
 * @property {string} label
 * @property {string} main   fur
 * @property {string} shade  tail outline
 * @property {string} belly  belly and muzzle
 * @property {string} inner  inner ears, paw pads
 * @property {string} [patch] one fur patch, for four coats only
 */

/**
 * @typedef {object} PhotoStyle
 * @property {string} filter    PhotoFilterTable id
 * @property {string} frame     PhotoFrameTable id
 * @property {string[]} photos  the album: image sources (data URLs)
 * @property {number} rotateMs  album rotation interval, 0 = none
 */

/**
 * @typedef {object} CatLook
 * @property {string} sauce       CoatTable key
 * @property {string} eyeColor
 * @property {boolean} collar
 * @property {boolean} blush
 * @property {boolean} whiskers
 * @property {number} scale
 * @property {string} gloveColor
 * @property {string} personality
 * @property {string} photo       image source, empty = none
 * @property {PhotoStyle} photoStyle
 */

/** @typedef {{id: string, label: string}} LabelledId */
/** @typedef {{color: string, name: string}} NamedColor  a colour with its settings-window name */
/** @typedef {{id: string, name: string, filter: string}} PhotoFilter */
/** Width and dash are in units of the cat's scale factor.
 * @typedef {{color: string, width: number, dash?: number[]}} FrameRing */
/** @typedef {{id: string, name: string, rings: FrameRing[]}} PhotoFrame */
/** @typedef {{ms: number, name: string}} RotationChoice */
/** @typedef {{w: number, h: number, label: string}} SizePreset */

/**
 * @template T
 * @param {T} value
 * @returns {T}
 */
function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

/** @type {[number, string, number?][][]} */
const layoutRows = [
  [
    [192, '\u0060', 1.4], [49, '1'], [50, '2'], [51, '3'], [52, '4'], [53, '5'], [54, '6'],
    [55, '7'], [56, '8'], [57, '9'], [48, '0'], [189, '-'], [187, '='], [8, '⌫', 1.6],
  ],
  [
    [9, 'Tab', 1.5], [81, 'Q'], [87, 'W'], [69, 'E'], [82, 'R'], [84, 'T'], [89, 'Y'],
    [85, 'U'], [73, 'I'], [79, 'O'], [80, 'P'], [219, '['], [221, ']'], [220, '\u005c', 1.5],
  ],
  [
    [20, 'Caps', 1.8], [65, 'A'], [83, 'S'], [68, 'D'], [70, 'F'], [71, 'G'], [72, 'H'],
    [74, 'J'], [75, 'K'], [76, 'L'], [186, ';'], [222, '\u0027'], [13, 'Enter', 2.2],
  ],
  [
    [16, 'Shift', 2.3], [90, 'Z'], [88, 'X'], [67, 'C'], [86, 'V'], [66, 'B'], [78, 'N'],
    [77, 'M'], [188, ','], [190, '.'], [191, '/'], [161, 'Shift', 2.7],
  ],
  [
    [17, 'Ctrl', 1.2], [91, 'Win'], [18, 'Alt'], [32, '', 4.6], [165, 'Alt'], [-1, 'Fn'],
    [163, 'Ctrl', 1.2], [37, '←'], [38, '↑'], [40, '↓'], [39, '→'],
  ],
];

/**
 * The drawn keyboard: five rows, left to right, each 15 units wide.
 * @type {KeyCell[][]}
 */
export const KeyboardLayout = deepFreeze(
  layoutRows.map((row) => row.map(([code, label, w]) => ({ code, label, w: w ?? 1 }))),
);

const ROW_UNITS = 15;

const layoutCodeSet = new Set(KeyboardLayout.flat().map((k) => k.code));

/**
 * Folds a received virtual-key code onto the drawn key it lights: left-hand modifier codes and
 * the right Win key onto the table's keys, keypad digits onto the digit row, and the ISO key
 * between the left Shift and Z (not drawn) onto the left Shift, where it sits.
 * @param {number} code
 * @returns {number}
 */
export function layoutCode(code) {
  switch (code) {
    case 160:
      return 16;
    case 162:
      return 17;
    case 164:
      return 18;
    case 92:
      return 91;
    case 226:
      return 16;
  }
  if (code >= 96 && code <= 105) return code - 48;
  return code;
}

/**
 * @param {number} code
 * @returns {boolean}
 */
export function isLayoutKey(code) {
  return layoutCodeSet.has(layoutCode(code));
}

/**
 * Lays the 64 keys out for a stage of width × height, row by row, left to right.
 * @param {number} width
 * @param {number} height
 * @returns {KeyRect[]}
 */
export function layoutKeys(width, height) {
  const u = Math.min(width / 460, height / 360);
  const top = 0.79 * height;
  const bottom = 0.985 * height;
  const side = 0.028 * width;
  const gap = 2.2 * u;
  const pitch = (bottom - top - 3 * u) / 5;
  const unitW = (width - 2 * side) / ROW_UNITS;
  /** @type {KeyRect[]} */
  const rects = [];
  KeyboardLayout.forEach((row, r) => {
    let x = side;
    const y = top + 3 * u + r * pitch;
    for (const cell of row) {
      const w = unitW * cell.w - gap;
      rects.push({ code: cell.code, label: cell.label, x, y, w, h: pitch - gap });
      x += w + gap;
    }
  });
  return rects;
}

/**
 * The drawn key that a received code lights, or null when it has none.
 * @param {number} code
 * @param {number} width
 * @param {number} height
 * @returns {KeyRect | null}
 */
export function findKeyRect(code, width, height) {
  const target = layoutCode(code);
  if (!layoutCodeSet.has(target)) return null;
  return layoutKeys(width, height).find((k) => k.code === target) ?? null;
}

/**
 * Keyboard colour styles, indexed by the setting `keyboardStyle`.
 * @type {KeyboardStyle[]}
 */
export const KeyboardStyleTable = deepFreeze([
  {
    name: '经典黑',
    base: 'rgba(28,30,38,0.82)',
    key: 'rgba(238,239,246,0.22)',
    keyText: 'rgba(246,246,250,0.82)',
    hi: 'rgba(255,205,118,0.96)',
    hiText: '#43301a',
  },
  {
    name: '樱花粉',
    base: 'rgba(112,62,74,0.84)',
    key: 'rgba(255,232,238,0.30)',
    keyText: 'rgba(255,246,248,0.94)',
    hi: 'rgba(255,158,178,0.98)',
    hiText: '#5c2331',
  },
  {
    name: '薄荷绿',
    base: 'rgba(30,66,62,0.84)',
    key: 'rgba(214,244,232,0.26)',
    keyText: 'rgba(238,255,248,0.92)',
    hi: 'rgba(126,224,178,0.96)',
    hiText: '#12382c',
  },
  {
    name: '奶油白',
    base: 'rgba(214,207,192,0.90)',
    key: 'rgba(255,255,255,0.55)',
    keyText: 'rgba(74,68,58,0.88)',
    hi: 'rgba(226,168,84,0.96)',
    hiText: '#4a3212',
  },
  {
    name: '深海蓝',
    base: 'rgba(26,44,78,0.86)',
    key: 'rgba(206,224,255,0.24)',
    keyText: 'rgba(236,244,255,0.92)',
    hi: 'rgba(120,190,255,0.98)',
    hiText: '#102a4a',
  },
  {
    name: '复古棕',
    base: 'rgba(92,70,56,0.88)',
    key: 'rgba(240,224,200,0.26)',
    keyText: 'rgba(255,244,226,0.90)',
    hi: 'rgba(232,178,100,0.96)',
    hiText: '#4a3218',
  },
]);

// ---------------------------------------------------------------------------------------------
// Coats and look cycles

/**
 * Coats keyed by the setting `sauce`, in menu order (see CoatKeys).
 * @type {Record<string, CoatPalette>}
 */
export const CoatTable = deepFreeze({
  black: { label: '墨黑', main: '#3d3d48', shade: '#282831', belly: '#4f4f5c', inner: '#d7909a' },
  orange: { label: '橘座', main: '#e79a4d', shade: '#c87832', belly: '#f7c894', inner: '#f0a1aa' },
  calico: {
    label: '三花',
    main: '#f2f0e9',
    shade: '#d6d1c5',
    belly: '#ffffff',
    inner: '#e5a3aa',
    patch: '#d97b35',
  },
  siamese: {
    label: '暹罗',
    main: '#e8ddc8',
    shade: '#cdbfa5',
    belly: '#f7f0e2',
    inner: '#dc9aa2',
    patch: '#4b4140',
  },
  ragdoll: {
    label: '布偶',
    main: '#eee6dc',
    shade: '#d3c7ba',
    belly: '#fff9f1',
    inner: '#e8aeb4',
    patch: '#8c7b73',
  },
  devon: { label: '卷毛', main: '#c9a98c', shade: '#a88970', belly: '#e3cdb7', inner: '#dda0a6' },
  gray: { label: '烟灰', main: '#8f96a3', shade: '#6f7683', belly: '#aeb4bf', inner: '#d7969f' },
  white: { label: '雪白', main: '#f4f2ee', shade: '#dcd8d1', belly: '#ffffff', inner: '#e8a8af' },
  brown: { label: '栗棕', main: '#8b6b52', shade: '#6d503d', belly: '#a8896c', inner: '#d6979e' },
  cream: { label: '奶油', main: '#ead3ad', shade: '#cdb68f', belly: '#f8e9cf', inner: '#e8a9ad' },
  tuxedo: {
    label: '燕尾',
    main: '#34343d',
    shade: '#23232b',
    belly: '#f6f4ef',
    inner: '#d38c96',
    patch: '#f6f4ef',
  },
});

/**
 * Coat keys in menu order.
 * @type {string[]}
 */
export const CoatKeys = deepFreeze([
  'black',
  'orange',
  'calico',
  'siamese',
  'ragdoll',
  'devon',
  'gray',
  'white',
  'brown',
  'cream',
  'tuxedo',
]);

/**
 * The palette of a coat key; an unknown key (or an inherited property name) draws black.
 * @param {unknown} key
 * @returns {CoatPalette}
 */
export function coatPalette(key) {
  if (typeof key === 'string' && Object.hasOwn(CoatTable, key)) return CoatTable[key];
  return CoatTable.black;
}

/**
 * Two-cat facing modes (setting `interaction`), in cycle order.
 * @type {LabelledId[]}
 */
export const InteractionModes = deepFreeze([
  { id: 'face', label: '互相看着' },
  { id: 'back', label: '背对着' },
  { id: 'screen', label: '都看屏幕' },
  { id: 'free', label: '各自随意' },
]);

/**
 * Personalities (setting `personality`).
 * @type {LabelledId[]}
 */
export const Personalities = deepFreeze([
  { id: 'calm', label: '高冷' },
  { id: 'clingy', label: '粘人' },
  { id: 'grumpy', label: '暴躁' },
  { id: 'timid', label: '胆小' },
]);

/**
 * Eye colours in menu cycle order, each with the name the settings window shows.
 * @type {NamedColor[]}
 */
export const EyeColorCycle = deepFreeze([
  { color: '#6bbf59', name: '绿' },
  { color: '#d9a441', name: '琥珀' },
  { color: '#5aa7d8', name: '蓝' },
  { color: '#9a7bc4', name: '紫' },
]);

/**
 * Glove colours in menu cycle order, each with the name the settings window shows.
 * @type {NamedColor[]}
 */
export const GloveColorCycle = deepFreeze([
  { color: '#3a3a42', name: '深灰' },
  { color: '#e79a4d', name: '橘' },
  { color: '#f2f0e9', name: '奶白' },
  { color: '#8b6b52', name: '棕' },
]);

// ---------------------------------------------------------------------------------------------
// Photos

/**
 * A fresh default photo style; every call answers a new record.
 * @returns {PhotoStyle}
 */
export function defaultPhotoStyle() {
  return { filter: 'none', frame: 'none', photos: [], rotateMs: 0 };
}

/**
 * Cleans a stored photo style field by field; never throws and always answers a new record.
 * Ids are not checked against the tables.
 * @param {unknown} value
 * @returns {PhotoStyle}
 */
export function normalizePhotoStyle(value) {
  const style = defaultPhotoStyle();
  if (value === null || typeof value !== 'object') return style;
  try {
    const v = /** @type {Record<string, unknown>} */ (value);
    if (typeof v.filter === 'string') style.filter = v.filter;
    if (typeof v.frame === 'string') style.frame = v.frame;
    if (Array.isArray(v.photos)) {
      style.photos = v.photos.filter((p) => typeof p === 'string');
    }
    // NaN and Infinity cannot survive a JSON round trip, so they count as "no rotation".
    if (typeof v.rotateMs === 'number' && Number.isFinite(v.rotateMs)) {
      style.rotateMs = v.rotateMs;
    }
  } catch {
    // An exotic object (a throwing getter or proxy) never reaches storage; treat it as unset.
    return defaultPhotoStyle();
  }
  return style;
}

/**
 * @type {PhotoFilter[]}
 */
export const PhotoFilterTable = deepFreeze([
  { id: 'none', name: '原图', filter: 'none' },
  { id: 'retro', name: '复古', filter: 'sepia(0.55) contrast(1.08) saturate(0.85)' },
  { id: 'gray', name: '黑白', filter: 'grayscale(1) contrast(1.06)' },
  {
    id: 'warm',
    name: '暖阳',
    filter: 'sepia(0.28) saturate(1.35) hue-rotate(-8deg) brightness(1.04)',
  },
  { id: 'cool', name: '冷调', filter: 'saturate(0.85) hue-rotate(16deg) brightness(1.06)' },
  { id: 'vivid', name: '鲜活', filter: 'saturate(1.55) contrast(1.12)' },
  { id: 'soft', name: '柔焦', filter: 'saturate(0.9) contrast(0.94) brightness(1.08)' },
]);

/**
 * The CSS filter of a photo filter id, "none" for an unknown id.
 * @param {unknown} id
 * @returns {string}
 */
export function photoFilterCss(id) {
  const entry = PhotoFilterTable.find((f) => f.id === id);
  return entry ? entry.filter : 'none';
}

/**
 * Photo frames: rings around the head ellipse, innermost first; an unknown id draws nothing.
 * @type {PhotoFrame[]}
 */
export const PhotoFrameTable = deepFreeze([
  { id: 'none', name: '无相框', rings: [] },
  {
    id: 'gold',
    name: '金色描边',
    rings: [
      { color: '#c8a24a', width: 5 },
      { color: 'rgba(255,240,190,0.9)', width: 1.5 },
    ],
  },
  { id: 'silver', name: '银白细边', rings: [{ color: '#c9ced6', width: 3.5 }] },
  {
    id: 'polaroid',
    name: '拍立得白边',
    rings: [
      { color: '#ffffff', width: 9 },
      { color: 'rgba(200,196,188,0.7)', width: 1 },
    ],
  },
  {
    id: 'sakura',
    name: '樱粉',
    rings: [
      { color: '#e79aad', width: 5 },
      { color: 'rgba(255,255,255,0.85)', width: 2, dash: [4, 5] },
    ],
  },
  {
    id: 'christmas',
    name: '圣诞红绿',
    rings: [
      { color: '#cf4b46', width: 4, dash: [10, 8] },
      { color: '#2f7a4f', width: 4, dash: [10, 8] },
    ],
  },
  {
    id: 'newyear',
    name: '新年红金',
    rings: [
      { color: '#c8342f', width: 5 },
      { color: '#e8bf5a', width: 2 },
    ],
  },
]);

/**
 * Album rotation intervals offered by the settings window.
 * @type {RotationChoice[]}
 */
export const PhotoRotationTable = deepFreeze([
  { ms: 0, name: '不轮换' },
  { ms: 30000, name: '每 30 秒' },
  { ms: 60000, name: '每 1 分钟' },
  { ms: 300000, name: '每 5 分钟' },
  { ms: 1800000, name: '每 30 分钟' },
]);

/**
 * The image a cat shows now. The album rotates on the wall clock so every cat and window
 * changes faces in step; without a rotating album of two or more the single photo stays.
 * @param {string} photo   the cat's single photo
 * @param {unknown} style  its PhotoStyle (anything else counts as the default)
 * @param {number} nowMs   wall-clock milliseconds since 1970-01-01 UTC
 * @returns {string}
 */
export function photoForTime(photo, style, nowMs) {
  const { photos, rotateMs } = normalizePhotoStyle(style);
  const album = photos.filter((p) => p !== '');
  if (!(rotateMs > 0) || album.length < 2) return photo;
  const n = album.length;
  const step = Number.isFinite(nowMs) ? Math.floor(nowMs / rotateMs) : 0;
  // Times before 1970 still land on an album photo: a modulo that never goes negative.
  return album[((step % n) + n) % n];
}

// ---------------------------------------------------------------------------------------------
// Second cat, window and rhythm presets

/**
 * The second cat's look before the user changes it. Frozen: take a mutable one with copyLook().
 * @type {CatLook}
 */
export const DefaultSecondLook = deepFreeze({
  sauce: 'orange',
  eyeColor: '#d9a441',
  collar: true,
  blush: true,
  whiskers: true,
  scale: 0.9,
  gloveColor: '#f2f0e9',
  personality: 'clingy',
  photo: '',
  photoStyle: defaultPhotoStyle(),
});

/**
 * A fresh, mutable deep copy of a look; its photo style is normalised into a new record.
 * Fields the look carries beyond CatLook are kept. A non-object copies as an empty look.
 * @param {unknown} look
 * @returns {CatLook}
 */
export function copyLook(look) {
  const src = look !== null && typeof look === 'object' ? look : {};
  return /** @type {CatLook} */ ({
    ...src,
    photoStyle: normalizePhotoStyle(/** @type {any} */ (src).photoStyle),
  });
}

/**
 * Window sizes in logical pixels, in cycle order; the third is the default and the reference.
 * @type {SizePreset[]}
 */
export const WindowSizePresets = deepFreeze([
  { w: 360, h: 280, label: '迷你' },
  { w: 400, h: 320, label: '小巧' },
  { w: 460, h: 360, label: '标准' },
  { w: 520, h: 400, label: '中' },
  { w: 580, h: 440, label: '中大' },
  { w: 640, h: 480, label: '大' },
  { w: 700, h: 520, label: '超大' },
  { w: 800, h: 600, label: '宽屏' },
]);

/** The window sizes the settings window offers, in logical pixels: the stage keeps within them. */
export const WindowSizeLimits = deepFreeze({ minW: 320, maxW: 1200, minH: 250, maxH: 900 });

/**
 * Window opacity steps, in cycle order.
 * @type {number[]}
 */
export const OpacitySteps = deepFreeze([1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.35, 0.25]);

/**
 * Idle minutes before the cats lie down to rest (× 60000 gives `idleRestMs`).
 * @type {number[]}
 */
export const RestChoices = deepFreeze([1, 3, 5, 10, 15, 30]);

/**
 * Minutes of continuous typing before a coffee break, 0 = off (× 60000 gives `coffeeAfterMs`).
 * @type {number[]}
 */
export const CoffeeChoices = deepFreeze([0, 2, 5, 10, 15, 30]);
