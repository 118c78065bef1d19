// Times one stage frame — keyboard, one or two cats, two speech bubbles — on a 2D canvas.
// "script" is the time to issue the drawing; "flushed" also forces the canvas to rasterise
// (a one-pixel read), which is closer to what a painted frame costs.
import { CatModel } from '/assets/catModel.js';
import { StageRenderer } from '/assets/renderer.js';
import { drawSpeechBubbles } from '/assets/speech.js';
import { KeyboardStyleTable } from '/assets/tables.js';

const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('c'));

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s[s.length - 1] };
}

/** @param {number} W @param {number} H @param {boolean} twoCats @param {boolean} flush */
function run(W, H, twoCats, flush, frames = 2000) {
  canvas.width = W;
  canvas.height = H;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  let t = 1000;
  const env = { now: () => t, date: () => new Date(2026, 2, 7, 15, 0, 0), random: () => 0.5 };
  const model = new CatModel(env);
  const renderer = new StageRenderer(env);
  model.secondCat = twoCats;
  model.growthLevel = 8;
  model.collar = true;
  model.blush = true;
  const unit = Math.min(W / 460, H / 360);
  const bubbles = [
    { text: '咚咚咚，敲得真带劲', who: 0, ttl: 4200 },
    { text: '在陪主人打字呀', who: 1, ttl: 4200 },
  ];
  const names = ['团子', '橘子'];
  const style = KeyboardStyleTable[0];
  const samples = [];
  for (let i = 0; i < frames; i++) {
    t += 16.7;
    // Something changes every frame: a key goes down every 8 frames, the pointer moves.
    if (i % 8 === 0) model.onInput({ kind: 'key', code: 65 + (i / 8) % 26 }, W, H);
    if (i % 8 === 4) model.onInput({ kind: 'mouse', code: 0, lx: (i * 7) % W, ly: H * 0.7, speed: 0.2 }, W, H);
    model.update(16.7);
    const start = performance.now();
    ctx.clearRect(0, 0, W, H);
    renderer.drawKeyboard(ctx, W, H, style, model.activeCode, model.activeUntil);
    if (twoCats) {
      renderer.draw(ctx, model, W, H, -110.4 * unit, { keyZone: 'left', mouseZone: 'left' });
      renderer.draw(ctx, model, W, H, 110.4 * unit, {
        look: model.secondLook, facing: -1, keyZone: 'right', mouseZone: 'right',
      });
    } else {
      renderer.draw(ctx, model, W, H);
    }
    drawSpeechBubbles(ctx, W, H, bubbles, twoCats, unit, names, t);
    if (flush) ctx.getImageData(0, 0, 1, 1);
    samples.push(performance.now() - start);
  }
  return stats(samples);
}

const results = [];
for (const [W, H] of [[460, 360], [800, 600]]) {
  for (const twoCats of [false, true]) {
    for (const flush of [false, true]) {
      run(W, H, twoCats, flush, 200); // warm-up
      results.push({ size: `${W}x${H}`, cats: twoCats ? 2 : 1, mode: flush ? 'flushed' : 'script', ...run(W, H, twoCats, flush) });
    }
  }
}
window.benchResults = results;
