// @ts-check
// The photo styles' colour filters as pixel operations. Not every engine's canvas has `filter`,
// so a photo is filtered once into a bitmap of its own and drawn from there. The functions
// follow the CSS filter definitions, worked in sRGB and clamped after each step as browsers do.

/** @typedef {{m: number[], k: number[]}} ColorStep  3 × 3 matrix by rows and an offset per channel */

/**
 * A length of the filter list's argument: "0.5", "50%", "16deg", "-0.1turn", "1rad".
 * @param {string} text
 * @param {'amount' | 'angle'} kind
 * @returns {number | null}
 */
function parseArgument(text, kind) {
  const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*(%|deg|grad|rad|turn)?\s*$/i.exec(text);
  if (!m) return null;
  const n = Number(m[1]);
  const unit = (m[2] ?? '').toLowerCase();
  if (kind === 'amount') {
    if (unit === '%') return n / 100;
    return unit === '' ? n : null;
  }
  if (unit === 'deg' || (unit === '' && n === 0)) return (n * Math.PI) / 180;
  if (unit === 'rad') return n;
  if (unit === 'grad') return (n * Math.PI) / 200;
  if (unit === 'turn') return n * 2 * Math.PI;
  return null;
}

/**
 * @param {string} name
 * @param {number} v
 * @returns {ColorStep | null}
 */
function stepOf(name, v) {
  const none = [0, 0, 0];
  switch (name) {
    case 'grayscale': {
      const a = 1 - Math.min(1, Math.max(0, v));
      return {
        m: [
          0.2126 + 0.7874 * a, 0.7152 - 0.7152 * a, 0.0722 - 0.0722 * a,
          0.2126 - 0.2126 * a, 0.7152 + 0.2848 * a, 0.0722 - 0.0722 * a,
          0.2126 - 0.2126 * a, 0.7152 - 0.7152 * a, 0.0722 + 0.9278 * a,
        ],
        k: none,
      };
    }
    case 'sepia': {
      const a = 1 - Math.min(1, Math.max(0, v));
      return {
        m: [
          0.393 + 0.607 * a, 0.769 - 0.769 * a, 0.189 - 0.189 * a,
          0.349 - 0.349 * a, 0.686 + 0.314 * a, 0.168 - 0.168 * a,
          0.272 - 0.272 * a, 0.534 - 0.534 * a, 0.131 + 0.869 * a,
        ],
        k: none,
      };
    }
    case 'saturate': {
      const s = Math.max(0, v);
      return {
        m: [
          0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
          0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
          0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
        ],
        k: none,
      };
    }
    case 'hue-rotate': {
      const c = Math.cos(v);
      const s = Math.sin(v);
      return {
        m: [
          0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s,
          0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.14 * s, 0.072 - 0.072 * c - 0.283 * s,
          0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s,
        ],
        k: none,
      };
    }
    case 'brightness': {
      const b = Math.max(0, v);
      return { m: [b, 0, 0, 0, b, 0, 0, 0, b], k: none };
    }
    case 'contrast': {
      const c = Math.max(0, v);
      const o = 0.5 - 0.5 * c;
      return { m: [c, 0, 0, 0, c, 0, 0, 0, c], k: [o, o, o] };
    }
    default:
      return null;
  }
}

/**
 * The steps of a CSS filter list made only of colour functions; [] for "none" or an empty
 * list, null when it holds anything else (a blur, a url, a typo).
 * @param {string} css
 * @returns {ColorStep[] | null}
 */
export function parseColorFilter(css) {
  const text = String(css ?? '').trim();
  if (text === '' || text === 'none') return [];
  /** @type {ColorStep[]} */
  const steps = [];
  const re = /\s*([a-z-]+)\(([^()]*)\)\s*/giy;
  let at = 0;
  while (at < text.length) {
    re.lastIndex = at;
    const m = re.exec(text);
    if (!m) return null;
    at = re.lastIndex;
    const name = m[1].toLowerCase();
    const v = parseArgument(m[2], name === 'hue-rotate' ? 'angle' : 'amount');
    if (v === null) return null;
    const step = stepOf(name, v);
    if (!step) return null;
    steps.push(step);
  }
  return steps;
}

/**
 * Applies the steps in place to straight-alpha RGBA bytes (as getImageData gives them); alpha
 * is kept.
 * @param {Uint8ClampedArray} data
 * @param {ColorStep[]} steps
 */
export function applyColorFilter(data, steps) {
  if (steps.length === 0) return;
  const clamp = (/** @type {number} */ v) => (v < 0 ? 0 : v > 1 ? 1 : v);
  for (let i = 0; i < data.length; i += 4) {
    let r = data[i] / 255;
    let g = data[i + 1] / 255;
    let b = data[i + 2] / 255;
    for (const { m, k } of steps) {
      const nr = clamp(m[0] * r + m[1] * g + m[2] * b + k[0]);
      const ng = clamp(m[3] * r + m[4] * g + m[5] * b + k[1]);
      const nb = clamp(m[6] * r + m[7] * g + m[8] * b + k[2]);
      r = nr;
      g = ng;
      b = nb;
    }
    data[i] = Math.round(r * 255);
    data[i + 1] = Math.round(g * 255);
    data[i + 2] = Math.round(b * 255);
  }
}
