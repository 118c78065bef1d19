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
/** A stop of the clock longer than this between two looks is time away from the keyboard: far
 * beyond a frame, a late timer or the stage's own sleeps, so only a suspended machine, a clock
 * set on, or a stage that drew nothing while no input came. */
export const AwayGapMs = 5000;

/**
 * Where the stage last looked at its clocks, on a frame or an input. The monotonic clock stands
 * still while the machine sleeps and the wall clock does not, so a stop shows on either; a wall
 * clock set back shows on neither.
 */
export class StageClock {
  /** @param {import('./env.js').ResolvedEnv} env */
  constructor(env) {
    this.env = env;
    this.mono = env.now();
    this.wall = env.date().getTime();
  }

  /**
   * The time since the last look when it is long enough to be time away, else 0; the next
   * look counts from now.
   * @param {number} now the monotonic clock
   */
  look(now) {
    const wall = this.env.date().getTime();
    const wallGap = wall - this.wall;
    const gap = Number.isFinite(wallGap) ? Math.max(now - this.mono, wallGap) : now - this.mono;
    this.mono = now;
    if (Number.isFinite(wall)) this.wall = wall;
    return gap > AwayGapMs ? gap : 0;
  }
}

/** What the frame's clock handling reads and moves: the model, the typing telemetry, the
 * clocks and the last frame's time.
 * @typedef {Pick<StageController, 'env' | 'clock' | 'model' | 'telemetry' | 'lastFrame' | 'slept'>} FrameTime */

/**
 * Before an input: time away since the last look is counted before the input ends it, since
 * the machine may wake for a key before it draws a frame.
 * @param {FrameTime} stage
 */
export function noticeAway(stage) {
  const now = stage.env.now();
  const away = stage.clock.look(now);
  if (away === 0) return;
  stage.model.passTime(away);
  stage.lastFrame = now;
}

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
  stepTime(stage, now);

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

/**
 * A frame's time for the model and the typing telemetry.
 * @param {FrameTime} stage @param {number} now
 */
export function stepTime(stage, now) {
  const m = stage.model;
  // After a sleep the model catches up in frame-sized steps; after a stall the animation
  // steps one frame's worth, as always. A long stop of the clock (a suspended machine, a clock
  // set on) is time away: the model counts the rest of it as idleness first, so the work time
  // and the pomodoro see it and the active time does not.
  const away = stage.clock.look(now);
  let left = Math.min(stage.slept ? SleepCatchUpMs : FrameCapMs, Math.max(0, now - stage.lastFrame));
  stage.slept = false;
  stage.lastFrame = now;
  if (away > left) m.passTime(away - left);
  do {
    const dt = Math.min(FrameCapMs, left);
    stage.telemetry.tick(dt, m.idleMs);
    m.update(dt);
    left -= dt;
  } while (left > 0);
}
