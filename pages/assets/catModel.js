// @ts-check
// The live state of the stage's cat: pose and its timing, attention (key, pointer), idleness,
// work and coffee timers, the rest reminder, the pomodoro, the demo player, and the live values
// of the stage settings. Pure logic: input events, petting and frame ticks drive it.
import { isLayoutKey } from './tables.js';
import { defaultSettings } from './settingsRecord.js';
import { resolveEnv } from './env.js';

/**
 * @typedef {import('./env.js').Env} Env
 * @typedef {import('./tables.js').CatLook} CatLook
 * @typedef {import('./tables.js').PhotoStyle} PhotoStyle
 * @typedef {{pose: string, ms: number}} DemoStep
 * @typedef {{kind: string, code?: number, x?: number, y?: number, lx?: number, ly?: number,
 *            speed?: number, mods?: number, covered?: boolean}} InputEvent
 */

/** Every pose the renderer knows. */
export const Poses = Object.freeze([
  'sit', 'rest', 'sleep', 'coffee', 'remind', 'yawn', 'stretch', 'wave', 'curious', 'purr',
  'tailSlap', 'reach', 'annoyed',
]);

const KeyHoldMs = 480;
const ComboWindowMs = 1500;
const PointerFollowMs = 1400;
const FastPointerSpeed = 0.6;
const SleepAfterRestMs = 180000;
const IdleActionAfterMs = 20000;
const IdleActionChance = 0.003;
const IdleActionMs = 1500;
const CoffeeMs = 4200;
const CoffeePauseMs = 2500;
const WorkResetIdleMs = 300000;
const ReminderDismissIdleMs = 120000;
const RemindAfterWorkMs = 3000000;
const RemindPoseMs = 12000;

const IdleActions = Object.freeze(['yawn', 'stretch', 'wave', 'curious']);
const RandomDemoPoses = Object.freeze(['yawn', 'stretch', 'wave', 'curious', 'annoyed', 'tailSlap']);
const EyesClosedPoses = new Set(['sleep', 'rest', 'coffee', 'purr', 'yawn']);
/** Milliseconds per radian of breathing's phase. */
export const BreathMsPerRadian = 900;
/** Milliseconds per radian of the tail's phase in a pose. @param {string} pose */
export const tailMsPerRadian = (pose) => (pose === 'annoyed' ? 90 : 340);

/** @param {number} v @param {number} lo @param {number} hi */
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * Picks uniformly from a list with a random value in [0, 1); a value of 1 cannot overrun it.
 * @template T @param {readonly T[]} list @param {number} r @returns {T}
 */
const pick = (list, r) => list[Math.min(list.length - 1, Math.max(0, Math.floor(r * list.length)))];

/**
 * A pointer coordinate as a fraction of the stage, or null when it cannot be computed.
 * @param {unknown} v @param {number} size
 */
function stageFraction(v, size) {
  const f = Number(v) / size;
  if (!(size > 0) || Number.isNaN(f)) return null;
  return clamp(f, 0, 1);
}

export class CatModel {
  /** @param {Env} [env] */
  constructor(env) {
    this.env = resolveEnv(env);

    // Runtime state; never stored.
    this.pose = 'sit';
    this.poseStart = 0;
    this.poseUntil = 0;
    this.paw = { x: 0.5, y: 0.7 };
    this.activeCode = 0;
    this.activeUntil = 0;
    this.mouseTarget = { x: 0.5, y: 0.8 };
    this.mouseSmooth = { x: 0.5, y: 0.8 };
    this.mouseUntil = 0;
    this.headTurn = 0;
    this.eyeClose = 0;
    this.tailPhase = 0;
    this.breath = 0;
    this.curiosity = 0;
    this.idleMs = 0;
    this.ctrlDownAt = 0;
    this.backspaces = 0;
    this.workMs = 0;
    this.restReminder = false;
    this.continuousMs = 0;
    this.coffeeFired = false;
    this.cupOffset = 0;
    this.coffeeSip = 0;
    this.festival = 'none';
    this.demoLock = false;
    /** @type {DemoStep[]} */
    this.demoSteps = [];
    this.demoStep = 0;
    this.demoUntil = 0;
    this.pomodoroLeft = 0;
    /** Quiet mode: no reminder and no coffee break interrupts the user. */
    this.quiet = false;

    // Live settings, from the one definition of the defaults (window fields stay with the
    // controller).
    const s = defaultSettings();
    this.sauce = s.sauce;
    this.eyeColor = s.eyeColor;
    this.collar = s.collar;
    this.blush = s.blush;
    this.scale = s.scale;
    this.gloveColor = s.gloveColor;
    this.photo = s.photo;
    this.photoStyle = s.photoStyle;
    this.keyboardColor = s.keyboardColor;
    this.keyboardStyle = s.keyboardStyle;
    this.opacity = s.opacity;
    this.showCup = s.showCup;
    this.whiskers = s.whiskers;
    this.personality = s.personality;
    this.secondCat = s.secondCat;
    this.secondLook = s.secondLook;
    this.interaction = s.interaction;
    this.restTogether = s.restTogether;
    this.coffeeShare = s.coffeeShare;
    this.familiarity = s.familiarity;
    this.anniversary = s.anniversary;
    this.idleRestMs = s.idleRestMs;
    this.coffeeAfterMs = s.coffeeAfterMs;
    this.catName = s.catName;
    this.catName2 = s.catName2;
    this.growthExp = s.growthExp;
    this.growthLevel = s.growthLevel;
    this.bond = s.bond;
    this.speechOn = s.speechOn;
    this.speechTts = s.speechTts;
    this.speechEveryMs = s.speechEveryMs;
    this.speechVoice = s.speechVoice;
    this.speechVoice2 = s.speechVoice2;
    this.speechRate = s.speechRate;
    this.pawAuto = s.pawAuto;
    this.twoCatSplit = s.twoCatSplit;
    this.globalShortcuts = s.globalShortcuts;
    this.shortcutKeys = s.shortcutKeys;
    this.autoUpdateCheck = s.autoUpdateCheck;
    this.hideOnFullscreen = s.hideOnFullscreen;
    this.quietOnStart = s.quietOnStart;
    this.displayMonitor = s.displayMonitor;
  }

  /** @param {string} pose @param {number} ms */
  setPose(pose, ms) {
    const now = this.env.now();
    this.pose = pose;
    this.poseStart = now;
    this.poseUntil = now + ms;
  }

  /**
   * Reacts to one global input event.
   * @param {InputEvent} event
   * @param {number} stageW stage width in logical pixels
   * @param {number} stageH stage height in logical pixels
   */
  onInput(event, stageW, stageH) {
    const now = this.env.now();
    if (this.demoLock || !event) return;
    this.idleMs = 0;

    if (event.kind === 'key') {
      const code = Number(event.code);
      if (code === 17 || code === 91) this.ctrlDownAt = now;
      if (isLayoutKey(code)) {
        this.activeCode = code;
        this.activeUntil = now + KeyHoldMs;
      }
      if (code === 8) {
        this.backspaces += 1;
        if (this.backspaces >= 3) this.setPose('wave', 900);
      } else {
        this.backspaces = 0;
      }
      if (code === 32) this.setPose('tailSlap', 320);
      const combo = now - this.ctrlDownAt < ComboWindowMs;
      if (combo && code === 83) this.setPose('purr', 600);
      if (combo && code === 67) this.setPose('curious', 700);
      if (combo && code === 86) this.setPose('sit', 400);
    } else if (event.kind === 'mouse' || event.kind === 'click') {
      const fx = stageFraction(event.lx, stageW);
      const fy = stageFraction(event.ly, stageH);
      if (fx !== null && fy !== null) this.mouseTarget = { x: fx, y: fy };
      this.mouseUntil = now + PointerFollowMs;
      if (Number(event.speed) > FastPointerSpeed) {
        this.curiosity = Math.min(1, this.curiosity + 0.12);
        if (this.curiosity > 0.75) this.setPose('curious', 1400);
      }
      const gain = this.personality === 'grumpy' ? 0.45 : this.personality === 'timid' ? 1.3 : 0.8;
      this.headTurn = clamp((this.mouseTarget.x - 0.5) * 2 * gain, -1, 1);
    }
  }

  /** The user petted the cat. */
  pet() {
    this.familiarity = Math.min(100, (Number(this.familiarity) || 0) + 1);
    if (this.restReminder) this.dismissReminder();
    this.setPose('purr', 1800);
  }

  /**
   * Clears the rest reminder and starts the work time afresh, so the reminder comes back only
   * after another full stretch of work rather than on the very next frame.
   */
  dismissReminder() {
    this.restReminder = false;
    this.workMs = 0;
  }

  /** Sets the anniversary and the festival from today's local date. */
  initDate() {
    const d = this.env.date();
    const y = d.getFullYear();
    const m = d.getMonth() + 1;
    const day = d.getDate();
    this.anniversary = `${y}-${m}-${day}`;
    if (m === 12 && day >= 24 && day <= 26) this.festival = 'christmas';
    else if (m === 10 && day === 31) this.festival = 'halloween';
    else if (m === 1 && day === 1) this.festival = 'newyear';
  }

  /**
   * Quiet mode on or off. Going quiet ends a reminder or a coffee break on the stage now;
   * either way the work and coffee times start afresh, so nothing skipped comes back later.
   * @param {boolean} on
   */
  setQuiet(on) {
    this.quiet = on;
    this.continuousMs = 0;
    this.workMs = 0;
    this.coffeeFired = false;
    if (!on) return;
    if (this.restReminder) this.dismissReminder();
    if (!this.demoLock && (this.pose === 'coffee' || this.pose === 'remind')) this.poseUntil = 0;
  }

  triggerCoffee() {
    this.coffeeFired = true;
    this.setPose('coffee', CoffeeMs);
  }

  /**
   * Advances the model by one frame.
   * @param {number} dtMs frame delta, capped by the controller
   */
  update(dtMs) {
    const now = this.env.now();

    if (this.demoLock) {
      this.tickDemo(now);
      this.idleMs = 0;
    } else {
      this.idleMs += dtMs;
    }
    this.breath += dtMs / BreathMsPerRadian;
    this.tailPhase += dtMs / tailMsPerRadian(this.pose);
    this.curiosity = Math.max(0, this.curiosity - dtMs / 6000);

    if (!this.demoLock) this.countStretch(dtMs);
    // Quiet mode skips the breaks and keeps nothing owed: leaving it starts the count afresh.
    if (this.quiet) {
      this.continuousMs = 0;
      this.workMs = 0;
    }
    if (
      !this.quiet &&
      !this.demoLock &&
      this.coffeeAfterMs > 0 &&
      this.continuousMs >= this.coffeeAfterMs &&
      !this.coffeeFired
    ) {
      this.triggerCoffee();
    }
    if (this.coffeeAfterMs === 0) this.coffeeFired = false;

    // The paw follows the pointer while it moves, then drifts back to its resting point.
    const target = now < this.mouseUntil ? this.mouseTarget : { x: 0.62, y: 0.8 };
    const k = Math.min(1, (dtMs / 60) * 0.3);
    this.mouseSmooth = {
      x: this.mouseSmooth.x + (target.x - this.mouseSmooth.x) * k,
      y: this.mouseSmooth.y + (target.y - this.mouseSmooth.y) * k,
    };

    this.countWork(dtMs);
    if (!this.quiet && !this.demoLock && this.workMs > RemindAfterWorkMs && !this.restReminder) {
      this.restReminder = true;
      this.setPose('remind', RemindPoseMs);
    }

    if (!this.demoLock && now > this.poseUntil) this.decidePose(now);

    this.moveCup(now, dtMs);
    this.eyeClose = EyesClosedPoses.has(this.pose) ? 1 : 0;
    this.countPomodoro(dtMs);
  }

  /**
   * Time the frames did not see and no input came in: a suspended machine, a wall clock that
   * jumped on, a stage that drew nothing for long. It is time away from the keyboard, so it
   * counts as idleness (ending a stretch of work or coffee as a real pause would) and runs the
   * pomodoro down, but moves no animation; the next frame steps that by its own capped time.
   * @param {number} ms
   */
  passTime(ms) {
    if (!(ms > 0)) return;
    const armed = this.restReminder;
    this.idleMs += ms;
    this.countStretch(ms);
    this.countWork(ms);
    // A reminder dismissed on the way restarted the work time there, as idle frames would.
    if (armed && !this.restReminder && this.idleMs < WorkResetIdleMs) {
      this.workMs = this.idleMs - ReminderDismissIdleMs;
    }
    this.countPomodoro(ms);
  }

  /** Coffee: a stretch of activity without a pause of 2.5 s, once per stretch. @param {number} dtMs */
  countStretch(dtMs) {
    if (this.idleMs < CoffeePauseMs) {
      this.continuousMs += dtMs;
    } else {
      this.continuousMs = 0;
      this.coffeeFired = false;
    }
  }

  /** Work time towards the rest reminder, and the reminder's dismissal by idleness. @param {number} dtMs */
  countWork(dtMs) {
    if (this.idleMs < WorkResetIdleMs) this.workMs += dtMs;
    else this.workMs = 0;
    if (this.idleMs > ReminderDismissIdleMs && this.restReminder) this.dismissReminder();
  }

  /** @param {number} dtMs */
  countPomodoro(dtMs) {
    if (this.pomodoroLeft > 0) this.pomodoroLeft = Math.max(0, this.pomodoroLeft - dtMs / 1000);
  }

  /** The default pose once no timed pose holds; re-taken every frame. @param {number} now */
  decidePose(now) {
    if (this.restReminder) {
      this.pose = 'remind';
    } else if (this.idleMs > this.idleRestMs + SleepAfterRestMs) {
      this.pose = 'sleep';
    } else if (this.idleMs > this.idleRestMs) {
      this.pose = 'rest';
    } else if (this.idleMs > IdleActionAfterMs && this.env.random() < IdleActionChance) {
      this.pose = pick(IdleActions, this.env.random());
      this.poseUntil = now + IdleActionMs;
      if (this.pose === 'wave' && this.showCup) this.cupOffset = 1;
    } else {
      this.pose = 'sit';
    }
  }

  /** The cup's travel during a coffee break, and its way home afterwards. @param {number} now @param {number} dtMs */
  moveCup(now, dtMs) {
    if (this.pose === 'coffee') {
      const t = now - this.poseStart;
      if (t < 900) {
        this.cupOffset = Math.min(1, t / 900);
        this.coffeeSip = 0;
      } else if (t < 2300) {
        this.cupOffset = 1;
        this.coffeeSip = Math.min(1, (t - 900) / 500);
      } else {
        this.cupOffset = Math.max(0, 1 - (t - 2300) / 1200);
        this.coffeeSip = Math.max(0, 1 - (t - 2300) / 600);
      }
    } else if (this.cupOffset > 0 && this.pose !== 'wave') {
      this.cupOffset = Math.max(0, this.cupOffset - dtMs / 500);
      this.coffeeSip = Math.max(0, this.coffeeSip - dtMs / 400);
    }
  }

  // Demo player.

  /** @param {readonly DemoStep[]} steps */
  playDemo(steps) {
    this.demoSteps = steps.map((s) => ({ pose: s.pose, ms: s.ms }));
    this.demoStep = 0;
    this.demoLock = true;
    this.activeCode = 0;
    this.activeUntil = 0;
    this.mouseUntil = 0;
    this.cupOffset = 0;
    this.coffeeSip = 0;
    this.applyDemoStep(this.env.now());
  }

  /** @param {number} now */
  applyDemoStep(now) {
    const step = this.demoSteps[this.demoStep];
    if (!step) {
      this.stopDemo();
      return;
    }
    if (step.pose === 'gap') {
      this.pose = 'sit';
      this.poseUntil = now + step.ms;
      this.cupOffset = 0;
      this.coffeeSip = 0;
    } else {
      if (step.pose === 'coffee') this.coffeeFired = true;
      this.setPose(step.pose, step.ms);
    }
    this.demoUntil = now + step.ms;
  }

  /** At most one step a frame. @param {number} now */
  tickDemo(now) {
    if (now >= this.demoUntil) {
      this.demoStep += 1;
      this.applyDemoStep(now);
    }
  }

  stopDemo() {
    this.demoLock = false;
    this.demoSteps = [];
    this.demoStep = 0;
    this.activeCode = 0;
    this.activeUntil = 0;
    this.mouseUntil = 0;
    this.cupOffset = 0;
    this.coffeeSip = 0;
    this.pose = 'sit';
    this.poseUntil = 0;
  }

  demoRest() {
    this.playDemo(DemoScripts.rest);
  }

  demoCoffee() {
    this.playDemo(DemoScripts.coffee);
  }

  /** One random action. */
  setDemo() {
    this.playDemo([
      { pose: pick(RandomDemoPoses, this.env.random()), ms: 1500 },
      { pose: 'gap', ms: 400 },
    ]);
  }

  startDemoSequence() {
    this.playDemo(DemoScripts.sequence);
  }
}

/** The fixed demo scripts. */
export const DemoScripts = Object.freeze({
  rest: Object.freeze([
    { pose: 'rest', ms: 6000 },
    { pose: 'gap', ms: 450 },
  ]),
  coffee: Object.freeze([
    { pose: 'coffee', ms: 4200 },
    { pose: 'gap', ms: 450 },
  ]),
  sequence: Object.freeze([
    { pose: 'yawn', ms: 1400 },
    { pose: 'gap', ms: 420 },
    { pose: 'stretch', ms: 1500 },
    { pose: 'gap', ms: 420 },
    { pose: 'reach', ms: 1100 },
    { pose: 'gap', ms: 400 },
    { pose: 'wave', ms: 1200 },
    { pose: 'gap', ms: 420 },
    { pose: 'curious', ms: 1300 },
    { pose: 'gap', ms: 420 },
    { pose: 'rest', ms: 2000 },
    { pose: 'gap', ms: 450 },
    { pose: 'coffee', ms: 4200 },
    { pose: 'gap', ms: 500 },
  ]),
});
