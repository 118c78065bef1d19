// @ts-check
// The main window's page: starts the stage, keeps its canvases sized to the window, runs the
// frame loop (model, trackers, speech, drawing), routes the host's global input events, and
// answers the tray, the settings window and the update service.
//
// Painting is the expensive part in the native web view: every repaint of the canvas costs the
// web view a composited frame, whatever its size, so the frame loop advances the model and the
// trackers on every animation frame but repaints only when the picture would change, and the
// slow idle motion no more often than the eye needs. Each frame reduces what would be drawn to
// short "paint keys" (poses, snapped positions, texts), and paints when they differ from the
// last painted ones (see paintStage), or after any input or state change. The stage is one
// canvas, so each repaint is one layer for the web view to composite; the keyboard is kept as a
// bitmap, redrawn only when a key lights or goes out or the size or style changes, and copied
// under the cats on every repaint.
import { invoke, listen } from './bridge.js';
import { resolveEnv } from './env.js';
import { CatModel } from './catModel.js';
import { StageRenderer, placePaws } from './renderer.js';
import { loadSettings, saveSettings } from './settingsRecord.js';
import { TypingTelemetry } from './telemetry.js';
import { GrowthTracker } from './growth.js';
import { SpeechEngine, drawSpeechBubbles } from './speech.js';
import { VoicePlayer } from './voice.js';
import {
  InteractionModes,
  KeyboardStyleTable,
  WindowSizePresets,
  layoutCode,
  normalizePhotoStyle,
  photoForTime,
} from './tables.js';
import { composeTwoCats } from './twoCats.js';
import { StageMenu } from './menu.js';
import { alphaRects, stageShape } from './inputShape.js';
import { checkForUpdate, onUpdateInfo } from './update.js';
import { MessagePanelChange, onMessagePanel, pressMessagePanel, showMessage } from './messagePanel.js';

/**
 * @typedef {import('./catModel.js').InputEvent} InputEvent
 * @typedef {import('./renderer.js').DrawOptions} DrawOptions
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 * @typedef {{x: number, y: number, width: number, height: number,
 *            area_x: number, area_y: number, area_w: number, area_h: number}} WindowBounds
 * @typedef {{sx: number, sy: number, x: number, y: number, w: number, h: number}} ResizeStart
 * @typedef {{state: any[], follow: any[], idle: any[]}} PaintKeys
 */

const FrameCapMs = 60;
/** A stage with nothing but its idle motion for this long sleeps between idle repaints. */
const QuietAfterMs = 1000;
/** The longest stretch a frame after such a sleep catches up on (a late timer included). */
const SleepCatchUpMs = 250;
/** Repaint spacing for movement that follows the pointer or animates a prop (30 a second). */
const FollowPaintMs = 33;
/** Repaint spacing for the idle motion: breathing and the tail's sway (8 a second). */
const IdlePaintMs = 125;
const GreetingAfterMs = 1800;
const UpdateCheckAfterMs = 8000;
const WindowSetupAfterMs = 250;
const MenuCloseTimes = Object.freeze([80, 300, 700, 1100]);
const SpeechPreviewMs = 4600;
const EdgeBand = 9;
/** The input shape follows the picture at most this often. */
const ShapeCheckMs = 300;
const MinWidth = 320;
const MinHeight = 250;
const CornerMargin = 12;
const SnapshotMs = 3000;
const SnapshotFps = 15;
const SnapshotTypes = Object.freeze(['video/webm;codecs=vp8', 'video/webm']);
const SnapshotRevokeMs = 1500;

/** Function keys (virtual-key codes) the stage handles itself; they never reach the cat. */
export const Shortcuts = Object.freeze({
  F1: 112, F2: 113, F3: 114, F4: 115, F5: 116, F6: 117, F7: 118, F8: 119, F9: 120, F12: 123,
});

const UpdateFootnote = '服务部署好后自动生效，客户端无需配置服务器地址。';
const NoAnswerText = '更新服务没有返回结果';

/** Pointer shapes over the resize band, by edge. */
const EdgeCursors = Object.freeze({
  l: 'ew-resize', r: 'ew-resize', t: 'ns-resize', b: 'ns-resize',
  lt: 'nwse-resize', rb: 'nwse-resize', rt: 'nesw-resize', lb: 'nesw-resize',
});

const noop = () => {};

/** @param {number} W @param {number} H */
const stageUnit = (W, H) => Math.min(W / 460, H / 360);

/** A look's scale as the renderer takes it: anything unusable draws the normal size. */
const lookScale = (/** @type {unknown} */ v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 1);

/**
 * The window edge under a point of the stage: corners first, then sides; '' for none.
 * @param {number} x @param {number} y @param {number} W @param {number} H
 * @returns {string}
 */
export function edgeAt(x, y, W, H) {
  const l = x <= EdgeBand;
  const r = x >= W - EdgeBand;
  const t = y <= EdgeBand;
  const b = y >= H - EdgeBand;
  if (t && l) return 'lt';
  if (t && r) return 'rt';
  if (b && l) return 'lb';
  if (b && r) return 'rb';
  if (l) return 'l';
  if (r) return 'r';
  if (t) return 't';
  if (b) return 'b';
  return '';
}

/**
 * One step of a resize by the edge: the new size, and the new top-left corner when the
 * dragged edge is the left or the top one (null otherwise).
 * @param {string} edge
 * @param {ResizeStart} start pointer and window at the press, in logical screen pixels
 * @param {number} lx @param {number} ly pointer in logical screen pixels: never relative to the
 *   window, which moves under the pointer while a left or top edge is dragged
 */
export function resizeStep(edge, start, lx, ly) {
  const dx = lx - start.sx;
  const dy = ly - start.sy;
  let { x: left, y: top, w: width, h: height } = start;
  if (edge.includes('r')) width = Math.max(MinWidth, start.w + dx);
  if (edge.includes('l')) {
    width = Math.max(MinWidth, start.w - dx);
    left = start.x + (start.w - width);
  }
  if (edge.includes('b')) height = Math.max(MinHeight, start.h + dy);
  if (edge.includes('t')) {
    height = Math.max(MinHeight, start.h - dy);
    top = start.y + (start.h - height);
  }
  const size = { w: Math.round(width), h: Math.round(height) };
  // Once a left or top edge has moved the window, every later step places it again, even
  // back at its start.
  const pos = edge.includes('l') || edge.includes('t') ? { x: Math.round(left), y: Math.round(top) } : null;
  return { size, pos };
}

/**
 * Where a corner move puts the window, 12 px inside the monitor's work area.
 * @param {string} where "topleft", "topright", "bottomleft", "bottomright"; anything else centres
 * @param {WindowBounds} b
 */
export function cornerPosition(where, b) {
  const right = b.area_x + b.area_w - b.width - CornerMargin;
  const bottom = b.area_y + b.area_h - b.height - CornerMargin;
  switch (where) {
    case 'topleft':
      return { x: b.area_x + CornerMargin, y: b.area_y + CornerMargin };
    case 'topright':
      return { x: right, y: b.area_y + CornerMargin };
    case 'bottomleft':
      return { x: b.area_x + CornerMargin, y: bottom };
    case 'bottomright':
      return { x: right, y: bottom };
    default:
      return {
        x: b.area_x + Math.round((b.area_w - b.width) / 2),
        y: b.area_y + Math.round((b.area_h - b.height) / 2),
      };
  }
}

/**
 * The pomodoro overlay, or '' when none runs. Whole seconds are rounded up, so a fresh pomodoro
 * reads 25:00 and the last second reads 0:01 until the text goes.
 * @param {number} left seconds
 */
export function pomodoroText(left) {
  if (!(left > 0)) return '';
  const total = Math.ceil(left);
  return `专注 ${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

/**
 * The message box text after an update check the user asked for.
 * @param {UpdateInfo} info
 */
export function updateAlertText(info) {
  if (info.ok && info.has_update) {
    return [
      `发现新版本 v${info.latest}（当前 v${info.current}）`,
      `发布日期：${info.published}`,
      '',
      info.notes,
      '',
      '点右键菜单「⬆ 下载新版本…」前往官网下载。',
    ].join('\n');
  }
  if (info.ok) return `已是最新版本 v${info.current}，无需更新。`;
  return [`暂时无法检查更新：${info.reason}`, '', UpdateFootnote].join('\n');
}

/** @param {string} errorText */
export function updateFailedText(errorText) {
  return [`检查更新失败：${errorText}`, '', UpdateFootnote].join('\n');
}

/**
 * Whether a key event may run a function-key shortcut: the shortcuts are on, and no modifier
 * is held with the key (Alt+F4 belongs to the program that has the focus).
 * @param {{kind?: string, mods?: unknown}} event
 * @param {unknown} enabled the setting; anything but false counts as on
 */
export function shortcutAllowed(event, enabled) {
  if (enabled === false) return false;
  const mods = event.mods;
  return mods === undefined || mods === null || mods === 0;
}

/**
 * What the user is told when the 3-second snapshot ends: the file's full path when the host
 * knows it, else its name in the download folder; or why it failed.
 * @param {{ok?: unknown, file?: unknown, path?: unknown, message?: unknown}} outcome
 */
export function snapshotText(outcome) {
  const text = (/** @type {unknown} */ v) => (typeof v === 'string' ? v : '');
  if (outcome.ok !== true) return `3 秒录像保存失败：${text(outcome.message) || '未知原因'}`;
  if (text(outcome.path)) return `3 秒录像已保存：\n${text(outcome.path)}`;
  return `3 秒录像已保存到下载文件夹：${text(outcome.file)}`;
}

/** Whether two paint keys describe the same picture. @param {any[]} a @param {any[]} b */
function sameKey(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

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
    /** @type {UpdateInfo | null} */
    this.updateInfo = null;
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
    /** The input shape last sent to the host (its text), and the pending check's timer. */
    this.sentShape = '';
    this.shapeTimer = /** @type {any} */ (null);
    this.lastShapeAt = -Infinity;
    this.moveDragging = false;
    this.snapshotRunning = false;
    /** Page clock when start() ran; the start-up timers count from here. */
    this.startedAt = 0;

    this.W = 460;
    this.H = 360;
    this.pixelRatio = 1;
    this.lastFrame = 0;
    this.prevPose = '';
    /** @type {unknown} */
    this.prevSecond = false;

    // Painting: counters for tests and benchmarks (frames run, stage repaints, keyboard bitmap
    // renders), the last painted keys and time, and the dirty flags.
    this.frames = 0;
    this.paints = 0;
    this.keyboardPaints = 0;
    /** @type {PaintKeys} */
    this.lastPaintKeys = { state: [], follow: [], idle: [] };
    this.lastPaintAt = -Infinity;
    this.lastPaintFrame = 0;
    /** @type {any[]} */
    this.lastKeyboardKey = [];
    this.catsDirty = true;
    this.keyboardDirty = true;
    this.appliedOpacity = NaN;
    /** Reused by the paint key so a frame allocates no placement. */
    this.keyPlacement = undefined;
    // Sleeping between idle repaints: the last time anything but the idle motion changed,
    // whether the stage sleeps now, and whether the coming frame follows a sleep.
    this.lastActiveAt = 0;
    this.asleep = false;
    this.slept = false;
    /** Cuts a sleep short; start() sets it. */
    this.wake = () => {};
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

    this.configureSpeech();
    later(() => this.speech.startup(), GreetingAfterMs);

    onUpdateInfo((info) => {
      this.updateInfo = info;
      this.refreshMenuLabels();
      this.markDirty();
    });
    later(() => {
      checkForUpdate('stable').then((info) => {
        this.updateInfo = info;
        this.refreshMenuLabels();
        this.markDirty();
      }, noop);
    }, UpdateCheckAfterMs);

    later(() => {
      invoke('init_transparency').catch(noop);
      const { w, h } = this.windowSize;
      invoke('set_window_size', { width: w, height: h })
        .catch(noop)
        .then(() => {
          const pos = this.rememberedPos;
          if (pos) return invoke('move_window', { x: pos.x, y: pos.y });
        })
        .catch(noop)
        .then(() => invoke('window_placed'))
        .catch(noop);
    }, WindowSetupAfterMs);

    this.sizeCanvas();
    win.addEventListener('resize', () => this.sizeCanvas());

    listen('input-event', (e) => this.handleInput(e));
    listen('tray-command', (c) => this.handleTrayCommand(c));
    listen('mewlin-speech-test', (p) => this.startSpeechPreview(p));
    listen('settings-changed', (p) => this.handleSettingsChanged(p));

    this.menu = new StageMenu(doc.body, this);
    this.closeMenu();
    for (const ms of MenuCloseTimes) later(() => this.closeMenu(), ms);
    win.addEventListener('blur', () => this.closeMenu());

    this.refreshMenuLabels();
    this.menu.refreshAutostart();
    // Start at login can be switched from the settings window too; the host announces it.
    listen('autostart-changed', (p) => {
      if (p && typeof p.enabled === 'boolean') this.menu?.setAutostartLabel(p.enabled);
    });

    doc.addEventListener('contextmenu', (e) => e.preventDefault());
    // A message showing or going changes what catches clicks: repaint, which re-checks that.
    doc.addEventListener(MessagePanelChange, () => this.markDirty());
    this.stageEl.addEventListener('pointermove', (e) => {
      if (!this.resizeEdge && !this.moveDragging) this.setCursor(edgeAt(e.clientX, e.clientY, this.W, this.H));
    });
    doc.documentElement.addEventListener('mouseleave', () => {
      if (!this.resizeEdge) this.setCursor('');
    });

    this.lastFrame = this.env.now();
    this.lastActiveAt = this.lastFrame;
    this.prevPose = this.model.pose;
    this.prevSecond = this.model.secondCat;
    // Between two idle repaints (8 a second) a quiet stage shows nothing new, so it sleeps on a
    // timer instead of running every display frame: a frame costs the web view work even when
    // it draws nothing. Input and every other change wake it at once. The next frame is
    // arranged even when this one fails, so one faulty frame cannot stop the stage.
    const ask = () => win.requestAnimationFrame(frame);
    let sleepSerial = 0;  // a wake-up timer of a sleep that was cut short does nothing
    const frame = () => {
      try {
        this.frame();
      } finally {
        const now = this.env.now();
        let wakeAt = this.lastPaintAt + IdlePaintMs;
        if (wakeAt <= now) wakeAt = now + IdlePaintMs;
        if (now - this.lastActiveAt >= QuietAfterMs && wakeAt - now > FollowPaintMs) {
          this.asleep = true;
          this.slept = true;
          const serial = ++sleepSerial;
          this.env.setTimeout(() => {
            if (serial !== sleepSerial || !this.asleep) return;
            this.asleep = false;
            ask();
          }, wakeAt - now);
        } else {
          ask();
        }
      }
    };
    this.wake = () => {
      if (!this.asleep) return;
      this.asleep = false;
      sleepSerial += 1;
      ask();
    };
    ask();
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
  }

  closeMenu() {
    this.menu?.closeMenu();
    this.queueShapeCheck();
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

  toggleClickThrough() {
    this.clickThrough = !this.clickThrough;
    invoke('set_click_through', { enabled: this.clickThrough }).catch(noop);
    this.refreshMenuLabels();
    if (this.clickThrough) this.closeMenu();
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
    const m = this.model;
    const now = this.env.now();
    this.frameNow = now;
    this.frames += 1;

    // After a sleep the model catches up in frame-sized steps; after a stall (a busy machine,
    // a suspended session) one frame's worth counts, as always.
    let left = Math.min(this.slept ? SleepCatchUpMs : FrameCapMs, Math.max(0, now - this.lastFrame));
    this.slept = false;
    this.lastFrame = now;
    do {
      const dt = Math.min(FrameCapMs, left);
      this.telemetry.tick(dt, m.idleMs);
      m.update(dt);
      left -= dt;
    } while (left > 0);

    if (this.speechPreviewUntil !== 0 && now >= this.speechPreviewUntil) {
      this.speechPreviewUntil = 0;
      this.configureSpeech();
    }

    this.growth.tick();
    this.speech.tick(m.idleMs);
    const snap = this.growth.snapshot();
    m.growthLevel = snap.level;
    m.bond = snap.bond;

    if (m.secondCat !== this.prevSecond) {
      this.prevSecond = m.secondCat;
      this.speech.configure({ secondCat: m.secondCat });
      if (m.secondCat) this.speech.fire('second');
    }

    if (m.pose === 'coffee' && this.prevPose !== 'coffee') {
      this.telemetry.onCoffee();
      this.growth.onCoffee();
      this.speech.fire('coffee');
    } else if ((m.pose === 'rest' || m.pose === 'sleep') && m.pose !== this.prevPose) {
      this.speech.fire('rest');
    }
    this.prevPose = m.pose;

    if (m.opacity !== this.appliedOpacity) this.applyOpacity();
    this.paintStage(now, this.paintKeyboard(now));
  }

  /**
   * Renders the keyboard into its bitmap when a key lights or goes out, or the size or style
   * changed; true when it did, so the stage shows the new keyboard this frame.
   * @param {number} now
   */
  paintKeyboard(now) {
    const m = this.model;
    const style = KeyboardStyleTable[m.keyboardStyle] ?? KeyboardStyleTable[0];
    const lit = m.activeCode !== 0 && now < m.activeUntil ? layoutCode(m.activeCode) : 0;
    const key = [this.W, this.H, this.pixelRatio, style, lit];
    if (!this.keyboardDirty && sameKey(key, this.lastKeyboardKey)) return false;
    this.keyboardDirty = false;
    this.lastKeyboardKey = key;
    this.keyboardPaints += 1;
    const ctx = this.keyboardCtx;
    this.clear(ctx);
    this.renderer.drawKeyboard(ctx, this.W, this.H, style, m.activeCode, m.activeUntil);
    return true;
  }

  /** The cat draw calls of this frame: one cat, or the two-cat composition. */
  catDraws() {
    const m = this.model;
    if (!m.secondCat) {
      /** @type {DrawOptions} */
      const options = { paw: m.pawAuto ? 'auto' : 'right', keyZone: 'all', mouseZone: 'all' };
      return { cats: [{ offsetX: 0, options }], heart: null };
    }
    const two = composeTwoCats(m, this.W, this.H);
    return { cats: [two.first, two.second], heart: two.heart };
  }

  /** The overlay texts of this frame, '' where none shows. */
  overlayTexts() {
    const m = this.model;
    const info = this.updateInfo;
    return {
      pomodoro: pomodoroText(m.pomodoroLeft),
      demo: m.demoLock ? '演示中… 动作之间留有间隙，输入暂不打断' : '',
      update: info && info.has_update ? `⬆ 新版本 v${info.latest} 可用 · 右键菜单查看` : '',
    };
  }

  /**
   * Repaints the stage when its picture changed: at once for input, a lit key and every change
   * of state; pointer-driven and animated movement at most every FollowPaintMs; the idle
   * motion (breathing, the tail, the heart's beat, the bubbles' sway, rising steam) at most
   * every IdlePaintMs. Each repaint draws everything as it is at that moment.
   * @param {number} now
   * @param {boolean} keyboardChanged
   */
  paintStage(now, keyboardChanged) {
    const m = this.model;
    const W = this.W;
    const H = this.H;
    const draws = this.catDraws();
    const showBubbles = !!m.speechOn || this.speechPreviewUntil > 0;
    const bubbles = showBubbles ? this.speech.active() : [];
    const overlays = this.overlayTexts();

    const keys = this.paintKeys(now, draws, bubbles, overlays);
    const last = this.lastPaintKeys;
    const since = now - this.lastPaintAt;
    const due =
      this.catsDirty ||
      keyboardChanged ||
      !sameKey(keys.state, last.state) ||
      (since >= FollowPaintMs && !sameKey(keys.follow, last.follow)) ||
      (since >= IdlePaintMs && !sameKey(keys.idle, last.idle));
    if (!due) return;
    // Anything beyond the idle motion keeps the stage on every display frame for a while.
    const active =
      this.catsDirty || keyboardChanged || !sameKey(keys.state, last.state) || !sameKey(keys.follow, last.follow);
    if (active) this.lastActiveAt = now;
    this.catsDirty = false;
    this.lastPaintKeys = keys;
    this.lastPaintAt = now;
    this.paints += 1;
    this.lastPaintFrame = this.frames;

    const ctx = this.ctx;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.drawImage(this.keyboardLayer, 0, 0);
    ctx.restore();
    for (const cat of draws.cats) this.renderer.draw(ctx, m, W, H, cat.offsetX, cat.options);
    const heart = draws.heart;
    if (heart) this.renderer.drawHeart(ctx, heart.x, heart.y, heart.size, heart.phase);
    if (showBubbles) {
      drawSpeechBubbles(ctx, W, H, bubbles, !!m.secondCat, stageUnit(W, H), [m.catName, m.catName2], now);
    }
    this.drawOverlay(ctx, overlays.pomodoro, 'rgba(255,255,255,0.82)', '13px sans-serif', 20);
    this.drawOverlay(ctx, overlays.demo, 'rgba(255,255,255,0.78)', '11px sans-serif', H - 22);
    this.drawOverlay(ctx, overlays.update, 'rgba(214,110,130,0.92)', '12px sans-serif', H - 7);
    this.queueShapeCheck();
  }

  /**
   * Checks the input shape soon after a repaint, at most every ShapeCheckMs, so clicks on
   * empty pixels pass to the window beneath while the outline keeps up with the picture.
   */
  queueShapeCheck() {
    if (this.shapeTimer !== null) return;
    const wait = Math.max(0, this.lastShapeAt + ShapeCheckMs - this.env.now());
    this.shapeTimer = this.env.setTimeout(() => {
      this.shapeTimer = null;
      this.lastShapeAt = this.env.now();
      this.sendShape();
    }, wait);
  }

  /** Sends the stage's input shape when it differs from the last one sent. */
  sendShape() {
    let picture;
    try {
      const c = this.canvas;
      picture = alphaRects(this.ctx.getImageData(0, 0, c.width, c.height), this.pixelRatio);
    } catch {
      return; // an unreadable canvas keeps the whole window catching clicks
    }
    const areas = [];
    for (const el of this.doc.querySelectorAll('[data-hit-area]')) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height > 0 && this.win.getComputedStyle(el).visibility !== 'hidden') areas.push(r);
    }
    const rects = stageShape(picture, areas, this.W, this.H, EdgeBand + 1);
    const text = JSON.stringify(rects);
    if (text === this.sentShape) return;
    this.sentShape = text;
    invoke('set_input_shape', { rects: rects.flat() }).catch(noop);
  }

  /**
   * What the cats, bubbles and overlays would show, with moving parts snapped to whole pixels,
   * in three parts by how soon a change must show: `state` (poses, looks, texts, the paw on a
   * key), `follow` (the paw and head following the pointer, the cup and the pour's motion) and
   * `idle` (breathing, the tail's sway, the heart's beat, the bubbles' sway, steam).
   * @param {number} now
   * @param {{cats: {offsetX: number, options: DrawOptions}[], heart: any}} draws
   * @param {{text: string, who: number}[]} bubbles
   * @param {{pomodoro: string, demo: string, update: string}} overlays
   * @returns {PaintKeys}
   */
  paintKeys(now, draws, bubbles, overlays) {
    const m = this.model;
    const W = this.W;
    const H = this.H;
    const k = stageUnit(W, H);
    /** @type {any[]} */
    const state = [W, H, this.pixelRatio, m.pose, m.eyeClose, m.festival, m.growthLevel, m.showCup, !!m.secondCat];
    /** @type {any[]} */
    const follow = [];
    /** @type {any[]} */
    const idle = [];
    const swingAmp = m.pose === 'annoyed' ? 26 : 14;

    for (const { offsetX, options } of draws.cats) {
      const look = /** @type {any} */ (options.look ?? m);
      const u = k * lookScale(look.scale);
      const cx = 0.5 * W + offsetX;
      const turn = typeof options.headTurn === 'number' ? options.headTurn : Number(m.headTurn) || 0;
      state.push(
        Math.round(offsetX * 10),
        look.sauce, look.eyeColor, look.collar, look.blush, look.whiskers, look.scale, look.gloveColor,
      );
      follow.push(Math.round(16 * u * turn));
      idle.push(
        Math.round(2 * u * Math.sin(m.breath)),
        // The tail's curve moves by at most ~0.8 of the swing; 2 px steps do not show.
        Math.round(0.4 * swingAmp * u * Math.sin(m.tailPhase)),
      );
      this.pushPhotoKey(state, look);

      const p = placePaws(m, W, H, cx, u, options, now, this.keyPlacement);
      this.keyPlacement = p;
      state.push(p.side, p.keyHere, p.follow, p.pouring, p.target !== null);
      // A paw on a key jumps there at once; any other reach moves smoothly.
      const reach = p.keyHere ? state : follow;
      if (p.target) reach.push(Math.round(p.target.x), Math.round(p.target.y));

      if (m.showCup && !p.pouring) {
        const home = options.cupHome ?? { x: 0.83 * W, y: 0.73 * H };
        const f = options.facing !== undefined && options.facing < 0 ? -1 : 1;
        const travel = Math.hypot(cx + 30 * u * f - home.x, 0.63 * H - 54 * u - home.y) + 19 * u;
        follow.push(Math.round(m.cupOffset * travel));
        if (m.pose === 'coffee' && m.coffeeSip > 0) {
          idle.push(
            Math.round(16 * u * ((((0.7 * m.breath) % 1) + 1) % 1)),
            Math.round(16 * u * ((((0.7 * m.breath + 0.5) % 1) + 1) % 1)),
          );
        }
      }
      if (p.pouring) follow.push(Math.round(8 * u * ((((now / 420) % 1) + 1) % 1)));
      if (m.pose === 'coffee') follow.push(Math.round(m.coffeeSip * 40));
    }

    const heart = draws.heart;
    if (heart) idle.push(Math.round(32 * heart.size * (1 + 0.08 * Math.sin(heart.phase))));

    state.push(bubbles.length, m.catName, m.catName2);
    bubbles.forEach((b, i) => {
      state.push(b.text, b.who);
      idle.push(Math.round(Math.sin(now / 500 + i) * 2 * k));
    });
    state.push(overlays.pomodoro, overlays.demo, overlays.update);
    return { state, follow, idle };
  }

  /**
   * A photo face changes with the album's rotation and when its image finishes decoding.
   * @param {any[]} key @param {any} look
   */
  pushPhotoKey(key, look) {
    const photos = look.photoStyle && look.photoStyle.photos;
    const hasPhoto = (typeof look.photo === 'string' && look.photo !== '') || (Array.isArray(photos) && photos.length > 0);
    if (!hasPhoto) {
      key.push('');
      return;
    }
    const style = normalizePhotoStyle(look.photoStyle);
    const source = photoForTime(typeof look.photo === 'string' ? look.photo : '', style, this.env.date().getTime());
    key.push(source, this.renderer.loadImageCached(source) !== null, style.filter, style.frame);
  }

  /** @param {CanvasRenderingContext2D} ctx */
  clear(ctx) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.restore();
  }

  /**
   * One overlay line, left-aligned at x = 12 with its vertical middle on y.
   * @param {CanvasRenderingContext2D} ctx
   * @param {string} text @param {string} color @param {string} font @param {number} y
   */
  drawOverlay(ctx, text, color, font, y) {
    if (!text) return;
    ctx.save();
    ctx.font = font;
    ctx.fillStyle = color;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, 12, y);
    ctx.restore();
  }

  /** @param {string} edge '' for the default arrow */
  setCursor(edge) {
    this.stageEl.style.cursor = /** @type {Record<string, string>} */ (EdgeCursors)[edge] ?? 'default';
  }

  // ---------------------------------------------------------------------------------------------
  // Input from the host

  /** @param {InputEvent} event */
  handleInput(event) {
    if (!event || typeof event !== 'object') return;
    this.lastActiveAt = this.env.now();
    this.wake();
    // Keys and clicks always repaint the next frame. Pointer moves arrive up to 125 times a
    // second; what they change (head turn, the following paw) is in the paint keys already, so
    // they repaint only when the snapped picture moves, at most 30 times a second.
    if (event.kind !== 'mouse') this.catsDirty = true;
    const lx = Number(event.lx);
    const ly = Number(event.ly);
    if (Number.isFinite(Number(event.x)) && Number.isFinite(Number(event.y))) {
      this.pointer = { x: Number(event.x), y: Number(event.y) };
    }
    // A press that another window takes (one lying over the stage, or the one below where the
    // stage lets clicks through) is not the stage's, though it falls inside its rectangle.
    const inside = !event.covered && lx >= 0 && lx <= this.W && ly >= 0 && ly <= this.H;

    switch (event.kind) {
      case 'rclick':
        if (this.clickThrough || !inside || !this.menu) return;
        if (onMessagePanel(this.doc, lx, ly)) return;
        if (this.menu.menuOpen) this.closeMenu();
        else this.menu.open();
        return;
      case 'mouseup':
        this.endDrag();
        return;
      case 'mouse':
        if (this.resizeEdge) {
          this.stepResize();
          return;
        }
        break;
      case 'click':
        this.handleClick(lx, ly, inside);
        return;
      case 'key':
        this.handleKey(event);
        return;
      default:
        break;
    }
    this.model.onInput(event, this.W, this.H);
  }

  /** Ends a resize (and saves) or a move (and remembers where the window went). */
  endDrag() {
    if (this.resizeEdge) {
      this.resizeEdge = '';
      this.setCursor('');
      this.saveSettings();
    } else if (this.moveDragging) {
      this.moveDragging = false;
      this.setCursor('');
      invoke('get_window_bounds')
        .then((b) => {
          this.rememberedPos = { x: b.x, y: b.y };
        })
        .catch(noop)
        .then(() => this.saveSettings());
    }
  }

  /** One step of the resize in progress, to the pointer's current screen position. */
  stepResize() {
    const s = this.screenScale;
    const { size, pos } = resizeStep(this.resizeEdge, this.resizeStart, this.pointer.x / s, this.pointer.y / s);
    this.windowSize = size;
    invoke('set_window_size', { width: size.w, height: size.h }).catch(noop);
    if (pos) {
      this.rememberedPos = pos;
      invoke('move_window', { x: pos.x, y: pos.y }).catch(noop);
    }
  }

  /**
   * A left click anywhere on the screen.
   * @param {number} lx @param {number} ly @param {boolean} inside
   */
  handleClick(lx, ly, inside) {
    this.telemetry.onClick();
    // With click-through on, the click belongs to the window below the stage.
    if (!inside || this.clickThrough) return;
    // A message on the stage answers its own presses; none of them pets or moves the cat.
    if (pressMessagePanel(this.doc, lx, ly)) return;
    const menu = this.menu;
    if (menu && menu.menuOpen) {
      if (menu.containsPoint(lx, ly)) return;
      this.closeMenu();
    }

    const edge = edgeAt(lx, ly, this.W, this.H);
    if (edge) {
      this.startResize(edge);
      return;
    }

    if (this.onHead(lx, ly) && !this.model.demoLock) this.pet();
    this.moveDragging = true;
    invoke('start_move_drag').catch(() => {
      this.moveDragging = false;
    });
  }

  /**
   * Starts a resize by an edge at the pointer's screen position. The steps work in screen
   * coordinates: a point relative to the window would slide as the window itself moves.
   * @param {string} edge
   */
  startResize(edge) {
    this.resizeEdge = edge;
    const serial = ++this.resizeSerial;
    const press = { ...this.pointer };
    const s0 = this.screenScale;
    const start = { sx: press.x / s0, sy: press.y / s0, x: 0, y: 0, w: this.windowSize.w, h: this.windowSize.h };
    this.resizeStart = start;
    invoke('get_window_bounds').then((b) => {
      if (this.resizeEdge && this.resizeSerial === serial) {
        const scale = Number(b.scale) > 0 ? Number(b.scale) : 1;
        this.screenScale = scale;
        start.sx = press.x / scale;
        start.sy = press.y / scale;
        start.x = b.x;
        start.y = b.y;
        start.w = b.width;
        start.h = b.height;
      }
    }, noop);
  }

  /** Whether a stage point lies on the first cat's head, where petting works. @param {number} lx @param {number} ly */
  onHead(lx, ly) {
    const u = stageUnit(this.W, this.H) * lookScale(this.model.scale);
    const dx = (lx - 0.5 * this.W) / (58 * u);
    const dy = (ly - (0.63 * this.H - 62 * u)) / (50 * u);
    return dx * dx + dy * dy <= 1;
  }

  pet() {
    this.model.pet();
    this.telemetry.onPet();
    this.growth.onPet();
    this.speech.fire('pet');
    // Familiarity lives in the settings record: store it now, or the next reload loses it.
    this.saveSettings();
  }

  /** @param {InputEvent} event */
  handleKey(event) {
    this.telemetry.onKey();
    if (!this.model.demoLock) {
      this.growth.onKey();
      this.speech.onKey();
    }
    if (shortcutAllowed(event, this.model.globalShortcuts) && this.runShortcut(Number(event.code))) return;
    this.model.onInput(event, this.W, this.H);
  }

  /**
   * Performs a function-key shortcut; false when the code is none.
   * @param {number} code
   */
  runShortcut(code) {
    const m = this.model;
    switch (code) {
      case Shortcuts.F1:
        m.demoRest();
        break;
      case Shortcuts.F2:
        m.demoCoffee();
        break;
      case Shortcuts.F3:
        this.nextKeyboardStyle();
        break;
      case Shortcuts.F4:
        this.nextWindowSize();
        break;
      case Shortcuts.F5:
        invoke('show_settings').catch(noop);
        break;
      case Shortcuts.F6:
        this.toggleSecondCat();
        break;
      case Shortcuts.F7:
        this.nextInteraction();
        break;
      case Shortcuts.F8:
        invoke('show_about').catch(noop);
        break;
      case Shortcuts.F9:
        invoke('show_dashboard').catch(noop);
        break;
      case Shortcuts.F12:
        this.checkUpdateWithAlert();
        break;
      default:
        return false;
    }
    return true;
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
      default:
        return;
    }
    this.markDirty();
  }

  /** The settings window saved the record; the payload names what to apply now. @param {any} p */
  handleSettingsChanged(p) {
    this.loadSettings();
    const payload = p && typeof p === 'object' ? p : {};
    const size = payload.windowSize;
    if (size && typeof size === 'object' && typeof size.w === 'number' && typeof size.h === 'number') {
      this.windowSize = { w: size.w, h: size.h };
      invoke('set_window_size', { width: size.w, height: size.h }).catch(noop);
    }
    if (typeof payload.opacity === 'number') {
      this.model.opacity = payload.opacity;
      this.applyOpacity();
    }
    if (typeof payload.clickThrough === 'boolean' && payload.clickThrough !== this.clickThrough) {
      this.toggleClickThrough();
    }
    if (payload.moveTo !== undefined && payload.moveTo !== null) this.moveToCorner(String(payload.moveTo));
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

  /**
   * The snapshot's word to the user: where the file went, or why it did not.
   * @param {{ok?: unknown, file?: unknown, path?: unknown, message?: unknown}} outcome
   */
  tellSnapshot(outcome) {
    this.say(snapshotText(outcome));
  }

  /**
   * Records three seconds of the stage as WebM. Each captured frame is a copy of the stage
   * canvas on a capture canvas of its own, so the recording runs at its own rate whatever the
   * stage repaints. Where the page cannot record WebM itself, the frames go to the host as PNG
   * images for it to encode and save.
   */
  recordSnapshot() {
    if (this.snapshotRunning) return;
    const win = /** @type {any} */ (this.win);
    const doc = this.doc;
    const capture = doc.createElement('canvas');
    capture.width = this.canvas.width;
    capture.height = this.canvas.height;
    const cctx = /** @type {CanvasRenderingContext2D} */ (capture.getContext('2d'));
    const compose = () => {
      cctx.clearRect(0, 0, capture.width, capture.height);
      cctx.drawImage(this.canvas, 0, 0);
    };
    compose();

    const Recorder = win.MediaRecorder;
    const type =
      Recorder && typeof Recorder.isTypeSupported === 'function'
        ? SnapshotTypes.find((t) => Recorder.isTypeSupported(t))
        : undefined;
    this.snapshotRunning = true;
    const done = () => {
      this.snapshotRunning = false;
    };
    try {
      if (type && typeof capture.captureStream === 'function') this.recordWebm(capture, compose, Recorder, type, done);
      else this.recordFrames(capture, compose, done);
    } catch {
      done();
    }
  }

  /**
   * @param {HTMLCanvasElement} capture @param {() => void} compose
   * @param {any} Recorder @param {string} type @param {() => void} done
   */
  recordWebm(capture, compose, Recorder, type, done) {
    const win = this.win;
    const doc = this.doc;
    const stream = capture.captureStream(SnapshotFps);
    const recorder = new Recorder(stream, { mimeType: type });
    /** @type {Blob[]} */
    const chunks = [];
    let ticker = 0;
    recorder.ondataavailable = (/** @type {BlobEvent} */ e) => {
      if (e.data && e.data.size > 0) chunks.push(e.data);
    };
    recorder.onstop = () => {
      win.clearInterval(ticker);
      for (const track of stream.getTracks()) track.stop();
      const name = `mewlin-${this.env.date().getTime()}.webm`;
      const url = win.URL.createObjectURL(new Blob(chunks, { type: 'video/webm' }));
      const a = doc.createElement('a');
      a.href = url;
      a.download = name;
      a.style.display = 'none';
      doc.body.appendChild(a);
      // The host saves page downloads and reports each one's end with `mewlin-download`.
      const unlisten = listen('mewlin-download', (/** @type {any} */ p) => {
        if (!p || typeof p !== 'object' || p.suggested !== name) return;
        unlisten();
        this.tellSnapshot(p);
      });
      a.click();
      a.remove();
      this.env.setTimeout(() => win.URL.revokeObjectURL(url), SnapshotRevokeMs);
      done();
    };
    recorder.onerror = () => {
      win.clearInterval(ticker);
      done();
    };
    recorder.start();
    ticker = win.setInterval(compose, 1000 / SnapshotFps);
    this.env.setTimeout(() => {
      if (recorder.state !== 'inactive') recorder.stop();
    }, SnapshotMs);
  }

  /**
   * 45 PNG frames at 15 per second, handed to the host's encoder.
   * @param {HTMLCanvasElement} capture @param {() => void} compose @param {() => void} done
   */
  recordFrames(capture, compose, done) {
    const count = Math.round((SnapshotMs / 1000) * SnapshotFps);
    const start = this.env.now();
    /** @type {string[]} */
    const frames = [];
    const finish = () => {
      const name = `mewlin-${this.env.date().getTime()}.webm`;
      invoke('encode_snapshot_webm', { name, fps: SnapshotFps, frames })
        .then(
          (saved) => this.tellSnapshot({ ok: true, ...(saved && typeof saved === 'object' ? saved : { file: name }) }),
          (e) => this.tellSnapshot({ ok: false, message: e instanceof Error ? e.message : String(e) }),
        )
        .then(done);
    };
    const grab = () => {
      compose();
      frames.push(capture.toDataURL('image/png'));
      const wait = (at) => Math.max(0, start + at - this.env.now());
      if (frames.length < count) this.env.setTimeout(grab, wait((frames.length * 1000) / SnapshotFps));
      else this.env.setTimeout(finish, wait(SnapshotMs));
    };
    grab();
  }
}
