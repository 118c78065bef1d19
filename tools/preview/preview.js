// @ts-check
// Development preview of the stage's logic in an ordinary browser: the browser's own key and
// pointer events drive the real cat model, telemetry and growth trackers, and the keyboard is
// laid out from the real tables. The drawn cat arrives with the stage renderer.
import { CatModel } from '/assets/catModel.js';
import { loadSettings, saveSettings } from '/assets/settingsRecord.js';
import { KeyboardStyleTable, findKeyRect, layoutKeys } from '/assets/tables.js';
import { TypingTelemetry, summarizeTelemetry } from '/assets/telemetry.js';
import { GrowthTracker } from '/assets/growth.js';

const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('stage'));
const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
const stateList = /** @type {HTMLElement} */ (document.getElementById('state'));
const W = canvas.width;
const H = canvas.height;

const model = new CatModel();
const win = { windowSize: { w: W, h: H }, rememberedPos: null };
model.initDate();
loadSettings(model, win);
const telemetry = new TypingTelemetry();
/** @type {string} */
let levelNote = '';
const growth = new GrowthTracker({}, (level) => {
  levelNote = `升到 ${level} 级`;
});

// The browser's key codes are the desktop virtual-key codes for the keys on our keyboard; the
// right-hand modifiers arrive as the generic code followed by their own, as the host sends them.
const RightHand = { 16: 161, 17: 163, 18: 165 };

/** @param {object} event */
function input(event) {
  const e = /** @type {any} */ (event);
  if (e.kind === 'key') {
    telemetry.onKey();
    if (!model.demoLock) growth.onKey();
  } else if (e.kind === 'click') {
    telemetry.onClick();
  }
  model.onInput(e, W, H);
}

window.addEventListener('keydown', (e) => {
  if (e.repeat) return;
  e.preventDefault();
  input({ kind: 'key', code: e.keyCode });
  const right = RightHand[/** @type {16 | 17 | 18} */ (e.keyCode)];
  if (right && e.location === KeyboardEvent.DOM_KEY_LOCATION_RIGHT) input({ kind: 'key', code: right });
});

/** @type {{x: number, y: number, t: number} | null} */
let lastMove = null;
canvas.addEventListener('pointermove', (e) => {
  const t = performance.now();
  const speed = lastMove ? Math.hypot(e.offsetX - lastMove.x, e.offsetY - lastMove.y) / Math.max(1, t - lastMove.t) : 0;
  lastMove = { x: e.offsetX, y: e.offsetY, t };
  input({ kind: 'mouse', code: 0, x: e.screenX, y: e.screenY, lx: e.offsetX, ly: e.offsetY, speed });
});
canvas.addEventListener('pointerdown', (e) => {
  input({ kind: 'click', code: 0, x: e.screenX, y: e.screenY, lx: e.offsetX, ly: e.offsetY, speed: 0 });
  if (!model.demoLock) {
    model.pet();
    telemetry.onPet();
    growth.onPet();
    saveSettings(model, win);
  }
});

for (const button of document.querySelectorAll('button[data-action]')) {
  button.addEventListener('click', () => {
    const action = /** @type {HTMLElement} */ (button).dataset.action;
    if (action === 'style') {
      model.keyboardStyle = (model.keyboardStyle + 1) % KeyboardStyleTable.length;
      model.keyboardColor = KeyboardStyleTable[model.keyboardStyle].base;
      saveSettings(model, win);
    } else if (action === 'demoRest' || action === 'demoCoffee' || action === 'setDemo' || action === 'startDemoSequence') {
      model[action]();
    }
  });
}

function drawStage() {
  const now = performance.now();
  const style = KeyboardStyleTable[model.keyboardStyle] ?? KeyboardStyleTable[0];
  const u = Math.min(W / 460, H / 360);
  ctx.clearRect(0, 0, W, H);

  // Where the cat's attention is: the smoothed pointer and the head turn.
  const px = model.mouseSmooth.x * W;
  const py = model.mouseSmooth.y * H;
  ctx.fillStyle = 'rgba(90, 120, 200, 0.35)';
  ctx.beginPath();
  ctx.arc(px, py, 8 * u, 0, Math.PI * 2);
  ctx.fill();

  ctx.fillStyle = '#3a3d4a';
  ctx.font = `${18 * u}px "Microsoft YaHei", "Noto Sans CJK SC", sans-serif`;
  ctx.textAlign = 'center';
  const bob = Math.sin(model.breath) * 2 * u;
  ctx.fillText(`${model.pose}${model.eyeClose ? ' (-_-)' : ' (o_o)'}`, 230 * u + model.headTurn * 16 * u, 150 * u + bob);

  // The keyboard plate and its keys, lit while pressed.
  ctx.fillStyle = style.base;
  ctx.fillRect(0.02 * W, 0.786 * H, 0.96 * W, 0.208 * H);
  const lit = now < model.activeUntil && model.activeCode ? findKeyRect(model.activeCode, W, H) : null;
  ctx.font = `${7 * u}px "Microsoft YaHei", sans-serif`;
  ctx.textBaseline = 'middle';
  for (const k of layoutKeys(W, H)) {
    const on = lit !== null && k.x === lit.x && k.y === lit.y;
    ctx.fillStyle = on ? style.hi : style.key;
    ctx.fillRect(k.x, k.y + (on ? 2 * u : 0), k.w, k.h);
    ctx.fillStyle = on ? style.hiText : style.keyText;
    ctx.fillText(k.label, k.x + k.w / 2, k.y + k.h / 2 + (on ? 2 * u : 0));
  }
}

/** @param {number} ms */
const minutes = (ms) => `${(ms / 60000).toFixed(1)} min`;

function showState() {
  const summary = summarizeTelemetry(telemetry.record);
  const g = growth.snapshot();
  const rows = [
    ['pose', model.pose + (model.demoLock ? ` (demo step ${model.demoStep})` : '')],
    ['idle', `${(model.idleMs / 1000).toFixed(1)} s`],
    ['work', minutes(model.workMs)],
    ['coffee stretch', minutes(model.continuousMs)],
    ['rest reminder', model.restReminder ? 'armed' : 'off'],
    ['curiosity', model.curiosity.toFixed(2)],
    ['familiarity', String(model.familiarity)],
    ['today keys', `${summary.todayRec.keys} · peak ${summary.todayRec.peakKpm}/min`],
    ['streak', `${summary.streak} 天`],
    ['achievements', String(summary.unlocked.length)],
    ['level', `Lv.${g.level} ${g.title} · ${g.exp} exp · 亲密度 ${g.bond} ${levelNote}`],
  ];
  stateList.replaceChildren(
    ...rows.flatMap(([k, v]) => {
      const dt = document.createElement('dt');
      dt.textContent = k;
      const dd = document.createElement('dd');
      dd.textContent = v;
      return [dt, dd];
    }),
  );
}

let last = performance.now();
let shown = 0;
/** @param {number} t */
function frame(t) {
  const dt = Math.min(60, t - last);
  last = t;
  telemetry.tick(dt, model.idleMs);
  const wasCoffee = model.pose === 'coffee';
  model.update(dt);
  if (!wasCoffee && model.pose === 'coffee') {
    telemetry.onCoffee();
    growth.onCoffee();
  }
  growth.tick();
  const snap = growth.snapshot();
  model.growthLevel = snap.level;
  model.bond = snap.bond;
  drawStage();
  if (t - shown > 200) {
    shown = t;
    showState();
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
