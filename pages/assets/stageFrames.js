// @ts-check
// The stage's frame loop: each frame advances the model and the trackers and paints what
// changed (stagePaint.js), then the loop asks for the next display frame or sleeps until the
// next thing it will draw.
import { FollowPaintMs, IdlePaintMs, QuietAfterMs, nextSwayStep, paintKeyboard, paintStage } from './stagePaint.js';

/** @typedef {import('./stage.js').StageController} StageController */

const FrameCapMs = 60;
/** The longest stretch a frame after such a sleep catches up on (a late timer included). */
const SleepCatchUpMs = 750;
/** The longest sleep of a stage whose only motion is the tail's sway and breathing. */
const SwaySleepMs = 500;
/** A sleep shorter than about a display frame is not worth a timer. */
const SleepMinMs = 20;

/** Starts the loop; sets the stage's wake and wakeBy. @param {StageController} stage */
export function runFrames(stage) {
  // A frame costs the web view work even when it draws nothing, so the stage runs every
  // display frame only while its picture changes state (a blink, a paw going down) or for a
  // second after a key or click: between two idle repaints (8 a second) a quiet stage sleeps
  // on a timer, and a stage that only follows the pointer sleeps until its next follow repaint
  // may show (20 a second) or a lit key goes out. While typing the frames go on, so the next
  // key finds the display link running: restarting it costs a key some 5 ms before it lights.
  // Keys and clicks wake it at once; pointer moves no sooner than that repaint. The next frame
  // is arranged even when this one fails, so one faulty frame cannot stop the stage.
  const ask = () => stage.win.requestAnimationFrame(frame);
  let sleepSerial = 0;  // a wake-up timer of a sleep that was cut short does nothing
  let sleepUntil = 0;
  /** @param {number} until @param {number} now */
  const sleep = (until, now) => {
    stage.asleep = true;
    stage.slept = true;
    sleepUntil = until;
    const serial = ++sleepSerial;
    stage.env.setTimeout(() => {
      if (serial !== sleepSerial || !stage.asleep) return;
      stage.asleep = false;
      ask();
    }, until - now);
  };
  const frame = () => {
    try {
      stage.frame();
    } finally {
      const now = stage.env.now();
      const wakeAt = nextFrameAt(stage, now);
      if (wakeAt - now > SleepMinMs) sleep(wakeAt, now);
      else ask();
    }
  };
  stage.wake = () => {
    if (!stage.asleep) return;
    stage.asleep = false;
    sleepSerial += 1;
    ask();
  };
  stage.wakeBy = (/** @type {number} */ at) => {
    if (!stage.asleep || at >= sleepUntil) return;
    const now = stage.env.now();
    if (at - now <= SleepMinMs) stage.wake();
    else sleep(at, now);
  };
  ask();
}

/**
 * When the frame after this one should run: now (the next display frame), or the time a
 * sleeping stage wakes for what it will draw next.
 * @param {StageController} stage @param {number} now
 */
function nextFrameAt(stage, now) {
  let idleAt = stage.lastPaintAt + IdlePaintMs;
  if (idleAt <= now) idleAt = now + IdlePaintMs;
  let wakeAt = now;
  if (now - stage.lastActiveAt >= QuietAfterMs) {
    wakeAt = idleAt;
    if (stage.swayOnly) {
      // Only the sway moves: sleep until its next step, or until a timed pose, the paw's
      // following or a lit key ends.
      let until = now + nextSwayStep(stage, now, SwaySleepMs);
      const m = stage.model;
      for (const end of [m.poseUntil, m.mouseUntil, m.activeUntil]) if (end > now) until = Math.min(until, end);
      wakeAt = Math.max(idleAt, until);
    }
  } else if (stage.lastStateFrame !== stage.frames && now - stage.lastPressAt >= QuietAfterMs) {
    wakeAt = stage.lastPaintAt + FollowPaintMs;
    if (wakeAt <= now) wakeAt = now + FollowPaintMs;
    wakeAt = Math.min(wakeAt, idleAt);
    const keyOut = stage.model.activeUntil;
    if (keyOut > now) wakeAt = Math.min(wakeAt, keyOut);
  }
  return wakeAt;
}

/** One animation frame: the model and trackers always advance; painting only on change.
 * @param {StageController} stage */
export function stepFrame(stage) {
  const m = stage.model;
  const now = stage.env.now();
  stage.frameNow = now;
  stage.frames += 1;

  // After a sleep the model catches up in frame-sized steps; after a stall (a busy machine,
  // a suspended session) one frame's worth counts, as always.
  let left = Math.min(stage.slept ? SleepCatchUpMs : FrameCapMs, Math.max(0, now - stage.lastFrame));
  stage.slept = false;
  stage.lastFrame = now;
  do {
    const dt = Math.min(FrameCapMs, left);
    stage.telemetry.tick(dt, m.idleMs);
    m.update(dt);
    left -= dt;
  } while (left > 0);

  if (stage.speechPreviewUntil !== 0 && now >= stage.speechPreviewUntil) {
    stage.speechPreviewUntil = 0;
    stage.configureSpeech();
  }

  stage.growth.tick();
  stage.speech.tick(m.idleMs);
  const snap = stage.growth.snapshot();
  m.growthLevel = snap.level;
  m.bond = snap.bond;

  if (m.secondCat !== stage.prevSecond) {
    stage.prevSecond = m.secondCat;
    stage.speech.configure({ secondCat: m.secondCat });
    if (m.secondCat) stage.speech.fire('second');
  }

  if (m.pose === 'coffee' && stage.prevPose !== 'coffee') {
    stage.telemetry.onCoffee();
    stage.growth.onCoffee();
    stage.speech.fire('coffee');
  } else if ((m.pose === 'rest' || m.pose === 'sleep') && m.pose !== stage.prevPose) {
    stage.speech.fire('rest');
  }
  stage.prevPose = m.pose;

  if (m.opacity !== stage.appliedOpacity) stage.applyOpacity();
  paintStage(stage, now, paintKeyboard(stage, now));
}
