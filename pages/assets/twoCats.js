// @ts-check
// Two cats side by side behind the one keyboard, both drawn from the one model: where each sits,
// which way it looks, which half of the keyboard and pointer it serves and who holds the cup.
// A pure function of the model and the stage size, so the layout can be checked without a canvas.

/**
 * @typedef {import('./renderer.js').DrawOptions} DrawOptions
 * @typedef {{offsetX: number, options: DrawOptions}} CatDraw
 * @typedef {{x: number, y: number, size: number, phase: number}} Heart
 * @typedef {{first: CatDraw, second: CatDraw, heart: Heart | null}} TwoCatLayout
 */

/**
 * The model fields the composition reads; a CatModel has them all.
 * @typedef {object} TwoCatModel
 * @property {string} pose
 * @property {number} breath
 * @property {number} headTurn
 * @property {string} interaction
 * @property {boolean} restTogether
 * @property {boolean} coffeeShare
 * @property {boolean} twoCatSplit
 * @property {boolean} pawAuto
 * @property {boolean} showCup
 * @property {import('./tables.js').CatLook} secondLook
 */

/** Half the distance between the two cats' centres, as a fraction of the stage width. */
export const TwoCatSpread = Object.freeze({ apart: 0.24, together: 0.13 });

/**
 * Head turns of the first and the second cat by interaction mode; an unknown mode faces.
 * @param {TwoCatModel} model
 * @returns {[number, number]}
 */
export function headTurns(model) {
  switch (model.interaction) {
    case 'back':
      return [-1, 1];
    case 'screen':
      return [0, 0];
    case 'free': {
      const t = Number(model.headTurn) || 0;
      return [t, t];
    }
    default:
      return [1, -1];
  }
}

/**
 * The two draw calls of this frame, first cat first, and the heart when they rest together.
 * @param {TwoCatModel} model
 * @param {number} W stage width
 * @param {number} H stage height
 * @returns {TwoCatLayout}
 */
export function composeTwoCats(model, W, H) {
  const k = Math.min(W / 460, H / 360);
  const lying = model.pose === 'rest' || model.pose === 'sleep';
  const share = model.pose === 'coffee' && !!model.showCup && !!model.coffeeShare;
  const together = lying && !!model.restTogether;
  const h = together ? TwoCatSpread.together : TwoCatSpread.apart;
  const [turn1, turn2] = headTurns(model);
  const shared = { x: 0.5 * W - 0.5 * h * W, y: 0.73 * H };

  /** @type {DrawOptions} */
  let first;
  /** @type {DrawOptions} */
  let second;
  if (model.twoCatSplit) {
    first = { headTurn: turn1, facing: 1, paw: 'left', keyZone: 'left', mouseZone: 'left' };
    second = {
      look: model.secondLook,
      headTurn: turn2,
      facing: -1,
      paw: 'right',
      keyZone: 'right',
      mouseZone: 'right',
      pour: share,
      pourTarget: shared,
    };
  } else {
    first = { headTurn: turn1, facing: 1, paw: model.pawAuto ? 'auto' : 'right', keyZone: 'all', mouseZone: 'all' };
    second = { look: model.secondLook, headTurn: turn2, facing: -1, idle: true, pour: share, pourTarget: shared };
  }
  if (share) first.cupHome = shared;

  return {
    first: { offsetX: -h * W, options: first },
    second: { offsetX: h * W, options: second },
    heart: together ? { x: 0.5 * W, y: 0.5 * H - 10 * k, size: 0.9 * k, phase: 2 * model.breath } : null,
  };
}
