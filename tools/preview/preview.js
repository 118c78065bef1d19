// @ts-check
// Development preview of the stage in an ordinary browser: the browser's own key and pointer
// events drive the real cat model, trackers and speech, drawn by the real renderer. The stage
// page proper (window behaviour, menu, shortcuts, two cats) replaces it.
import { CatModel } from '/assets/catModel.js';
import { loadSettings, saveSettings } from '/assets/settingsRecord.js';
import { KeyboardStyleTable } from '/assets/tables.js';
import { TypingTelemetry, summarizeTelemetry } from '/assets/telemetry.js';
import { GrowthTracker } from '/assets/growth.js';
import { StageRenderer } from '/assets/renderer.js';
import { SpeechEngine, drawSpeechBubbles } from '/assets/speech.js';
import { VoicePlayer } from '/assets/voice.js';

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
const renderer = new StageRenderer();
const speech = new SpeechEngine({}, new VoicePlayer());
speech.configure({
  on: model.speechOn, tts: model.speechTts, randomEveryMs: model.speechEveryMs,
  secondCat: false, voice: model.speechVoice, voice2: model.speechVoice2, rate: model.speechRate,
});
setTimeout(() => speech.startup(), 1800);
const growth = new GrowthTracker({}, () => speech.fire('levelup'));

// The browser's key codes are the desktop virtual-key codes for the keys on our keyboard; the
// right-hand modifiers arrive as the generic code followed by their own, as the host sends them.
const RightHand = { 16: 161, 17: 163, 18: 165 };

/** @param {object} event */
function input(event) {
  const e = /** @type {any} */ (event);
  if (e.kind === 'key') {
    telemetry.onKey();
    if (!model.demoLock) {
      growth.onKey();
      speech.onKey();
    }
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
    speech.fire('pet');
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
  const style = KeyboardStyleTable[model.keyboardStyle] ?? KeyboardStyleTable[0];
  ctx.clearRect(0, 0, W, H);
  renderer.drawKeyboard(ctx, W, H, style, model.activeCode, model.activeUntil);
  renderer.draw(ctx, model, W, H);
  if (model.speechOn) {
    drawSpeechBubbles(ctx, W, H, speech.active(), false, Math.min(W / 460, H / 360), [model.catName, model.catName2], performance.now());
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
    ['level', `Lv.${g.level} ${g.title} · ${g.exp} exp · 亲密度 ${g.bond}`],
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
  const before = model.pose;
  model.update(dt);
  if (before !== 'coffee' && model.pose === 'coffee') {
    telemetry.onCoffee();
    growth.onCoffee();
    speech.fire('coffee');
  }
  if (before !== model.pose && (model.pose === 'rest' || model.pose === 'sleep')) speech.fire('rest');
  speech.tick(model.idleMs);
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
