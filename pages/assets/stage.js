// @ts-check
// The main window's page: starts the stage, keeps its canvases sized to the window, runs the
// frame loop (model, trackers, speech, drawing: stageFrames.js), routes the host's global input
// events, and answers the tray, the settings window and the update service.
//
// Painting is the expensive part in the native web view: every repaint of the canvas costs the
// web view a composited frame, whatever its size, so the frame loop advances the model and the
// trackers on every animation frame but repaints only when the picture would change (see
// stagePaint.js), and the slow idle motion no more often than the eye needs. The stage is one
// canvas, so each repaint is one layer for the web view to composite.
import { invoke, listen } from './bridge.js';
import { resolveEnv } from './env.js';
import { CatModel } from './catModel.js';
import { StageRenderer } from './renderer.js';
import { loadSettings, saveSettings } from './settingsRecord.js';
import { checkedSetting, sizeWithinLimits } from './settingsCheck.js';
import { TypingTelemetry } from './telemetry.js';
import { GrowthTracker } from './growth.js';
import { SpeechEngine } from './speech.js';
import { VoicePlayer } from './voice.js';
import { InteractionModes, KeyboardStyleTable, WindowSizePresets } from './tables.js';
import { StageMenu } from './menu.js';
import { checkForUpdate, FromDistributionText, onUpdateInfo, updaterBuiltIn } from './update.js';
import { MessagePanelChange, showMessage } from './messagePanel.js';
import { cornerPosition } from './stageGeometry.js';
import { noticeAway, runFrames, StageClock, stepFrame } from './stageFrames.js';
import { ShapeSender } from './stageShape.js';
import { handleInput, watchPointer } from './stageInput.js';
import { applyShortcutKeys } from './stageShortcuts.js';
import { SnapshotRecorder, snapshotText } from './stageSnapshot.js';
import { monitorMovedText, NoAnswerText, updateAlertText, updateFailedText } from './stageTexts.js';
import { getInputSource, takeInputNotice } from './inputSource.js';

export { edgeAt, resizeStep, cornerPosition } from './stageGeometry.js';
export { Shortcuts, shortcutAllowed } from './stageShortcuts.js';
export { snapshotText } from './stageSnapshot.js';
export { monitorMovedText, pomodoroText, updateAlertText, updateFailedText } from './stageTexts.js';

/**
 * @typedef {import('./catModel.js').InputEvent} InputEvent
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 * @typedef {import('./stageGeometry.js').ResizeStart} ResizeStart
 * @typedef {import('./stagePaint.js').PaintKeys} PaintKeys
 */

const GreetingAfterMs = 1800;
const UpdateCheckAfterMs = 8000;
const WindowSetupAfterMs = 250;
const InputNoticeAfterMs = 4000;
const MenuCloseTimes = Object.freeze([80, 300, 700, 1100]);
const SpeechPreviewMs = 4600;
/** Shown when the host finds that the records can no longer be saved. */
export const StorageFullText = '无法保存记录：数据文件夹已满或不可写入。请腾出磁盘空间。';

const noop = () => {};

export class StageController {
  /**
   * @param {Document} doc the stage page; expects #stage holding the canvas #scene
   * @param {import('./env.js').Env} [env]
   */
  constructor(doc, env) {
    this.doc = doc;
    this.win = /** @type {Window & typeof globalThis} */ (doc.defaultView);
    this.env = resolveEnv(env);
    this.stageEl = /** @type {HTMLElement} */ (doc.getElementById('stage'));
    this.canvas = /** @type {HTMLCanvasElement} */ (doc.getElementById('scene'));
    this.ctx = /** @type {CanvasRenderingContext2D} */ (this.canvas.getContext('2d'));
    /** The keyboard's bitmap, off screen. */
    this.keyboardLayer = doc.createElement('canvas');
    this.keyboardCtx = /** @type {CanvasRenderingContext2D} */ (this.keyboardLayer.getContext('2d'));
    /** Where a repaint of part of the stage is drawn before its boxes are copied on. */
    this.scratch = doc.createElement('canvas');
    this.scratchCtx = /** @type {CanvasRenderingContext2D} */ (this.scratch.getContext('2d'));

    /** The clock of the frame being drawn; the renderer reads it so one frame is one instant. */
    this.frameNow = this.env.now();
    this.model = new CatModel(env);
    this.renderer = new StageRenderer({ ...env, now: () => this.frameNow });
    this.telemetry = new TypingTelemetry(env);
    this.speech = new SpeechEngine(env, new VoicePlayer(env ?? {}));
    this.growth = new GrowthTracker(env, () => this.speech.fire('levelup'));
    /** @type {StageMenu | null} */
    this.menu = null;

    this.windowSize = { w: 460, h: 360 };
    /** @type {{x: number, y: number} | null} */
    this.rememberedPos = null;
    this.clickThrough = false;
    /** @type {boolean | null} what the host was last told of hideOnFullscreen */
    this.sentHideOnFullscreen = null;
    /** @type {string | null} what the host was last told of shortcutKeys */
    this.sentShortcutKeys = null;
    /** @type {string | null} what the host was last told of displayMonitor */
    this.sentDisplayMonitor = null;
    /** @type {string | null} the switches the tray's check marks were last told */
    this.sentSwitches = null;
    /** Quiet mode: a state of this run; only whether to start in it is stored. */
    this.quiet = false;
    /** @type {UpdateInfo | null} */
    this.updateInfo = null;
    /** Whether the host last found that the records can be saved. */
    this.storageWritable = true;
    /** @type {Promise<unknown>} settles once start() has set the window up */
    this.windowSetUp = Promise.resolve();
    this.speechPreviewUntil = 0;
    this.resizeEdge = '';
    /** @type {ResizeStart} */
    this.resizeStart = { sx: 0, sy: 0, x: 0, y: 0, w: 0, h: 0 };
    /** Counts resizes, so a late bounds answer cannot land in a newer one. */
    this.resizeSerial = 0;
    /** The pointer's last position in physical screen pixels, from the input events. */
    this.pointer = { x: 0, y: 0 };
    /** Physical pixels per logical one, as the host last reported it. */
    this.screenScale = 1;
    /** Keeps the window's input shape on the picture. */
    this.shape = new ShapeSender(this);
    this.moveDragging = false;
    /** The 3-second snapshot; its outcome shows on the stage. */
    this.snapshot = new SnapshotRecorder(doc, this.canvas, this.env, (outcome) => this.say(snapshotText(outcome)));
    /** Page clock when start() ran; the start-up timers count from here. */
    this.startedAt = 0;

    this.W = 460;
    this.H = 360;
    this.pixelRatio = 1;
    this.lastFrame = 0;
    /** The last look at the clocks, for time away between frames or before an input. */
    this.clock = new StageClock(this.env);
    this.prevPose = '';
    /** @type {unknown} */
    this.prevSecond = false;

    // Painting: counters for tests and benchmarks (frames run, stage repaints, keyboard bitmap
    // renders), the last painted keys and time, and the dirty flags.
    this.frames = 0;
    this.paints = 0;
    this.keyboardPaints = 0;
    /** @type {PaintKeys} */
    this.lastPaintKeys = { state: [], follow: [], idle: [], breath: [], tail: [], turn: [], reach: [], press: [], places: [] };
    /** Repaints of the moving parts' boxes alone, for tests and benchmarks. */
    this.partialPaints = 0;
    /** What the last repaint drew: breathing, the tail's phase and the moving parts' boxes.
     * @type {import('./stagePaint.js').Painted | null} */
    this.painted = null;
    this.lastPaintAt = -Infinity;
    this.lastPaintFrame = 0;
    /** The unit the sway's steps go by, and whether the sway is all that moves by itself (no
     * bubbles, heart, steam or countdown): paintStage tells each frame. */
    this.swayUnit = 1;
    this.swayOnly = false;
    /** @type {any[]} */
    this.lastKeyboardKey = [];
    this.catsDirty = true;
    this.keyboardDirty = true;
    /** A key came: repaint the next frame, what it moved (the lit key, the paws) at least. */
    this.pressDirty = false;
    this.appliedOpacity = NaN;
    /** Reused by the paint key so a frame allocates no placement. */
    this.keyPlacement = undefined;
    // Sleeping between idle repaints: the last time anything but the idle motion changed,
    // whether the stage sleeps now, and whether the coming frame follows a sleep.
    this.lastActiveAt = 0;
    /** The last key or click: the next one should find the display link running. */
    this.lastPressAt = -Infinity;
    this.asleep = false;
    this.slept = false;
    /** Cuts a sleep short, or ends it by a time; start() sets them. */
    this.wake = () => {};
    this.wakeBy = (/** @type {number} */ _at) => {};
    /** The last frame whose picture changed state (not only the follow or idle motion). */
    this.lastStateFrame = 0;
  }

  /** Starts the stage, in the order the page's life depends on. */
  start() {
    const win = this.win;
    const doc = this.doc;
    const later = (/** @type {() => void} */ fn, /** @type {number} */ ms) => this.env.setTimeout(fn, ms);
    this.startedAt = this.env.now();

    this.model.initDate();
    this.loadSettings();
    this.applyOpacity();
    this.applyHideOnFullscreen();
    this.applyDisplayMonitor();
    applyShortcutKeys(this);

    this.configureSpeech();
    if (this.model.quietOnStart) this.setQuiet(true);
    later(() => this.speech.startup(), GreetingAfterMs);

    onUpdateInfo((info) => {
      this.updateInfo = info;
      this.refreshMenuLabels();
      this.markDirty();
    });
    // Only with the self-updater built in and the user's setting on: a distribution's build
    // sends nothing at start.
    later(() => {
      if (!this.model.autoUpdateCheck) return;
      updaterBuiltIn()
        .then((builtIn) => (builtIn ? checkForUpdate('stable') : null))
        .then((info) => {
          if (!info) return;
          this.updateInfo = info;
          this.refreshMenuLabels();
          this.markDirty();
        }, noop);
    }, UpdateCheckAfterMs);
    // Keys the host cannot hear (a Wayland session without access to the input devices) are
    // told once, after the greeting, with the step that grants them.
    later(() => {
      // Quiet mode says nothing; the notice waits for a start out of it.
      if (this.quiet) return;
      getInputSource().then((info) => {
        const notice = takeInputNotice(info, this.env.storage);
        if (notice) this.say(notice);
      }, noop);
    }, InputNoticeAfterMs);

    /** @type {(value?: unknown) => void} */
    let windowSetUp = noop;
    // A panel shown before the window is made see-through is not painted until the page
    // changes again: messages that come from the host at start wait for it.
    this.windowSetUp = new Promise((resolve) => (windowSetUp = resolve));
    later(() => {
      const transparent = invoke('init_transparency').catch(noop);
      const { w, h } = this.windowSize;
      const placed = invoke('set_window_size', { width: w, height: h })
        .catch(noop)
        .then(() => {
          const pos = this.rememberedPos;
          if (pos) return invoke('move_window', { x: pos.x, y: pos.y });
        })
        .catch(noop)
        .then(() => invoke('window_placed'))
        .catch(noop);
      Promise.all([transparent, placed]).then(windowSetUp);
    }, WindowSetupAfterMs);

    this.sizeCanvas();
    win.addEventListener('resize', () => this.sizeCanvas());

    listen('input-event', (e) => this.handleInput(e));
    listen('tray-command', (c) => this.handleTrayCommand(c));
    listen('mewlin-speech-test', (p) => this.startSpeechPreview(p));
    listen('settings-changed', (p) => this.handleSettingsChanged(p));
    listen('stage-monitor-moved', (p) => this.sayMonitorMoved(p));
    // The host reports the records' folder when it changes and again at every check while it
    // cannot take them: the user is told once, and again only after it had recovered.
    listen('mewlin-storage', (p) => {
      if (!p || typeof p.writable !== 'boolean') return;
      const toldAlready = !this.storageWritable;
      this.storageWritable = p.writable;
      if (!p.writable && !toldAlready) this.windowSetUp.then(() => this.say(StorageFullText));
    });

    this.menu = new StageMenu(doc.body, this);
    this.closeMenu();
    // Counted from the start, however long the start itself took.
    for (const ms of MenuCloseTimes) later(() => this.closeMenu(), this.startedAt + ms - this.env.now());
    win.addEventListener('blur', () => this.closeMenu());

    this.refreshMenuLabels();
    this.menu.refreshAutostart();
    // Start at login can be switched from the settings window too; the host announces it.
    listen('autostart-changed', (p) => {
      if (p && typeof p.enabled === 'boolean') this.menu?.setAutostartLabel(p.enabled);
    });

    // What the write throttle holds back goes to storage before the stage goes or hides: the
    // host waits briefly for the exit event's listeners before it ends the program.
    listen('mewlin-exit', () => this.saveRecords());
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'hidden') this.saveRecords();
    });
    win.addEventListener('pagehide', () => this.saveRecords());

    doc.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      // While quiet the host reports no clicks at all: a right click on the stage's own window
      // still opens the menu, so quiet can be left where it was entered.
      const menu = this.menu;
      if (!this.quiet || this.clickThrough || !menu || menu.panel.contains(/** @type {Node} */ (e.target))) return;
      if (menu.menuOpen) this.closeMenu();
      else menu.open();
      this.markDirty();
    });
    // For the same reason a left click on the cat closes the open menu while quiet.
    doc.addEventListener('mousedown', (e) => {
      const menu = this.menu;
      if (!this.quiet || e.button !== 0 || !menu?.menuOpen || menu.panel.contains(/** @type {Node} */ (e.target))) return;
      this.closeMenu();
      this.markDirty();
    });
    doc.addEventListener(MessagePanelChange, () => {
      this.markDirty();
      this.hitAreasChanged();
    });
    watchPointer(this);

    this.lastFrame = this.env.now();
    this.clock.look(this.lastFrame);
    this.lastActiveAt = this.lastFrame;
    this.prevPose = this.model.pose;
    this.prevSecond = this.model.secondCat;
    runFrames(this);
  }

  // ---------------------------------------------------------------------------------------------
  // Settings and state shared with the menu

  loadSettings() {
    loadSettings(this.model, this, this.env.storage);
    this.markDirty();
  }

  saveSettings() {
    saveSettings(this.model, this, this.env.storage);
  }

  /** Writes the trackers' unsaved counts at once. */
  saveRecords() {
    this.telemetry.flush();
    this.growth.flush();
  }

  configureSpeech() {
    const m = this.model;
    this.speech.configure({
      on: m.speechOn,
      tts: m.speechTts,
      randomEveryMs: m.speechEveryMs,
      secondCat: m.secondCat,
      voice: m.speechVoice,
      voice2: m.speechVoice2,
      rate: m.speechRate,
    });
  }

  refreshMenuLabels() {
    this.menu?.refreshMenuLabels();
    // The tray's check marks show the same switches.
    const m = this.model;
    const switches = { second: !!m.secondCat, split: !!m.twoCatSplit, pass: this.clickThrough, quiet: this.quiet };
    const sent = JSON.stringify(switches);
    if (sent === this.sentSwitches) return;
    this.sentSwitches = sent;
    invoke('set_stage_switches', switches).catch(noop);
  }

  closeMenu() {
    this.menu?.closeMenu();
  }

  /** Repaint the stage, keyboard included, on the next frame. */
  markDirty() {
    this.catsDirty = true;
    this.keyboardDirty = true;
    this.wake();
  }

  /** The stage takes the model's opacity; the menu keeps its own. */
  applyOpacity() {
    const o = this.model.opacity;
    this.appliedOpacity = o;
    this.stageEl.style.opacity = String(o);
  }

  /** The host hides the stage for fullscreen windows only while the setting is on. */
  applyHideOnFullscreen() {
    const enabled = this.model.hideOnFullscreen;
    if (enabled === this.sentHideOnFullscreen) return;
    this.sentHideOnFullscreen = enabled;
    invoke('set_hide_on_fullscreen', { enabled }).catch(noop);
  }

  /** The host keeps the stage on the chosen monitor; choosing one moves the stage there at once. */
  applyDisplayMonitor() {
    const name = this.model.displayMonitor;
    if (name === this.sentDisplayMonitor) return;
    this.sentDisplayMonitor = name;
    invoke('set_display_monitor', { name }).then((pos) => {
      if (!pos || typeof pos.x !== 'number' || typeof pos.y !== 'number') return;
      this.rememberedPos = { x: pos.x, y: pos.y };
      this.saveSettings();
    }, noop);
  }

  /**
   * Monitors coming and going moved the stage: it says why in a bubble (none while quiet).
   * @param {any} p
   */
  sayMonitorMoved(p) {
    if (!p || (p.reason !== 'gone' && p.reason !== 'back') || typeof p.name !== 'string') return;
    this.speech.say(monitorMovedText(p.reason, p.name), 0);
    this.markDirty();
  }

  toggleClickThrough() {
    this.clickThrough = !this.clickThrough;
    invoke('set_click_through', { enabled: this.clickThrough }).catch(noop);
    this.refreshMenuLabels();
    if (this.clickThrough) this.closeMenu();
  }

  /**
   * Quiet mode: no voice, no bubbles, no reminder or coffee break, and the host stops
   * sampling the keyboard and the mouse altogether. Leaving it restores all of that as it was;
   * nothing that fell due meanwhile is made up.
   * @param {boolean} on
   */
  setQuiet(on) {
    if (on === this.quiet) return;
    this.quiet = on;
    this.model.setQuiet(on);
    this.speech.setQuiet(on);
    invoke('set_input_paused', { paused: on }).catch(noop);
    this.refreshMenuLabels();
    this.markDirty();
  }

  /** F4: the next size preset after the current size (the first when the size is custom). */
  nextWindowSize() {
    const { w, h } = this.windowSize;
    const i = WindowSizePresets.findIndex((p) => p.w === w && p.h === h);
    const next = WindowSizePresets[(i + 1) % WindowSizePresets.length];
    this.windowSize = { w: next.w, h: next.h };
    invoke('set_window_size', { width: next.w, height: next.h }).catch(noop);
    this.refreshMenuLabels();
    this.saveSettings();
    this.markDirty();
  }

  /** F7: face → back → screen → free → face; an unknown mode goes to face. */
  nextInteraction() {
    const ids = InteractionModes.map((mode) => mode.id);
    const i = ids.indexOf(this.model.interaction);
    this.model.interaction = i < 0 ? ids[0] : ids[(i + 1) % ids.length];
    this.refreshMenuLabels();
    this.saveSettings();
    this.markDirty();
  }

  /** F3: the next keyboard style, with its plate colour. A style out of range counts as the first. */
  nextKeyboardStyle() {
    const n = KeyboardStyleTable.length;
    const s = this.model.keyboardStyle;
    const current = Number.isInteger(s) && s >= 0 && s < n ? s : 0;
    const next = (current + 1) % n;
    this.model.keyboardStyle = next;
    this.model.keyboardColor = KeyboardStyleTable[next].base;
    this.refreshMenuLabels();
    this.saveSettings();
    this.markDirty();
  }

  toggleSecondCat() {
    this.model.secondCat = !this.model.secondCat;
    this.refreshMenuLabels();
    this.saveSettings();
    this.markDirty();
  }

  /**
   * Moves the window into a corner of its monitor's work area (or its centre) and remembers it.
   * @param {string} where
   */
  async moveToCorner(where) {
    try {
      const bounds = await invoke('get_window_bounds');
      const pos = cornerPosition(where, bounds);
      await invoke('move_window', pos);
      this.rememberedPos = pos;
      this.saveSettings();
    } catch {
      // The window stays where it is.
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Canvases and the frame loop

  sizeCanvas() {
    const win = this.win;
    const r = win.devicePixelRatio || 1;
    this.W = win.innerWidth;
    this.H = win.innerHeight;
    this.pixelRatio = r;
    for (const [canvas, ctx] of /** @type {const} */ ([
      [this.keyboardLayer, this.keyboardCtx],
      [this.scratch, this.scratchCtx],
      [this.canvas, this.ctx],
    ])) {
      canvas.width = Math.floor(this.W * r);
      canvas.height = Math.floor(this.H * r);
      ctx.setTransform(r, 0, 0, r, 0, 0);
    }
    this.markDirty();
  }

  /** One animation frame: the model and trackers always advance; painting only on change. */
  frame() {
    stepFrame(this);
  }

  // ---------------------------------------------------------------------------------------------
  // Input from the host

  /** @param {InputEvent} event */
  handleInput(event) {
    noticeAway(this);
    handleInput(this, event);
  }

  /** The menu or a message showed or went: the input shape follows at once. */
  hitAreasChanged() {
    this.shape.checkNow();
  }

  /**
   * Checks the input shape soon after a repaint, so it keeps up with the picture.
   * @param {boolean} [idleOnly] only the idle motion changed: the check may wait longer
   */
  queueShapeCheck(idleOnly = false) {
    this.shape.queue(idleOnly);
  }

  // ---------------------------------------------------------------------------------------------
  // Events from the tray and the other windows

  /** @param {unknown} command */
  handleTrayCommand(command) {
    const m = this.model;
    switch (command) {
      case 'toggle-pass':
        this.toggleClickThrough();
        break;
      case 'toggle-second':
        this.toggleSecondCat();
        break;
      case 'toggle-quiet':
        this.setQuiet(!this.quiet);
        break;
      // The command line names the state it wants.
      case 'quiet-on':
      case 'quiet-off':
        this.setQuiet(command === 'quiet-on');
        break;
      case 'toggle-split':
        m.twoCatSplit = !m.twoCatSplit;
        this.refreshMenuLabels();
        this.saveSettings();
        break;
      case 'demo':
        m.startDemoSequence();
        break;
      case 'demo-stop':
        m.stopDemo();
        break;
      case 'check-update':
        // The tray's check answers in the stage's panel, whatever the outcome.
        this.checkUpdateWithAlert().catch(noop);
        return;
      default:
        return;
    }
    this.markDirty();
  }

  /** The settings window saved the record; the payload names what to apply now. @param {any} p */
  handleSettingsChanged(p) {
    this.loadSettings();
    const payload = p && typeof p === 'object' ? p : {};
    // What the payload names is checked as a stored record is: a size the settings do not
    // offer or an opacity off its steps is not applied, nor stored by the next save.
    const size = payload.windowSize;
    const asked = size && typeof size === 'object' ? sizeWithinLimits(size.w, size.h) : null;
    if (asked) {
      this.windowSize = asked;
      invoke('set_window_size', { width: asked.w, height: asked.h }).catch(noop);
    }
    const opacity = checkedSetting('opacity', payload.opacity);
    if (typeof opacity === 'number') {
      this.model.opacity = opacity;
      this.applyOpacity();
    }
    if (typeof payload.clickThrough === 'boolean' && payload.clickThrough !== this.clickThrough) {
      this.toggleClickThrough();
    }
    if (typeof payload.quiet === 'boolean') this.setQuiet(payload.quiet);
    if (payload.moveTo !== undefined && payload.moveTo !== null) this.moveToCorner(String(payload.moveTo));
    this.applyHideOnFullscreen();
    this.applyDisplayMonitor();
    applyShortcutKeys(this);
    this.configureSpeech();
    this.refreshMenuLabels();
  }

  /** A test line from the settings window: shown even with speech off. @param {any} p */
  startSpeechPreview(p) {
    this.loadSettings();
    const m = this.model;
    this.speechPreviewUntil = this.env.now() + SpeechPreviewMs;
    this.speech.configure({
      on: true,
      tts: m.speechTts,
      secondCat: m.secondCat,
      voice: m.speechVoice,
      voice2: m.speechVoice2,
      rate: m.speechRate,
    });
    this.speech.preview(p && typeof p === 'object' ? p.who : undefined);
    this.markDirty();
  }

  // ---------------------------------------------------------------------------------------------
  // Update check and snapshot

  /** Checks for an update and tells the user the outcome in a message box. */
  async checkUpdateWithAlert() {
    let text;
    try {
      if (!(await updaterBuiltIn())) {
        this.say(FromDistributionText);
        return;
      }
      const info = await checkForUpdate('stable');
      if (!info || typeof info !== 'object') throw new Error(NoAnswerText);
      this.updateInfo = info;
      this.refreshMenuLabels();
      this.markDirty();
      text = updateAlertText(info);
    } catch (e) {
      text = updateFailedText(e instanceof Error ? e.message : String(e));
    }
    this.say(text);
  }

  /**
   * Tells the user something in a panel on the stage; the stage runs on while it shows.
   * @param {string} text
   */
  say(text) {
    showMessage(this.doc, text).catch(noop);
  }

  /** Records three seconds of the stage as WebM; see SnapshotRecorder. */
  recordSnapshot() {
    this.snapshot.record();
  }
}
