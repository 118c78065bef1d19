// @ts-check
// Input from the host: the global keyboard and mouse events, wherever on the screen they
// happen. Clicks on the stage pet the cat and move the window, presses on its edges resize it,
// the right button opens the menu, and keys reach the cat or run a shortcut.
import { invoke } from './bridge.js';
import { onMessagePanel, pressMessagePanel } from './messagePanel.js';
import { EdgeCursors, edgeAt, onHead, resizeStep } from './stageGeometry.js';
import { runShortcut, shortcutAllowed } from './stageShortcuts.js';
import { FollowPaintMs } from './stagePaint.js';

/**
 * @typedef {import('./stage.js').StageController} StageController
 * @typedef {import('./catModel.js').InputEvent} InputEvent
 */

const noop = () => {};

/** @param {StageController} stage @param {string} edge '' for the default arrow */
function setCursor(stage, edge) {
  stage.stageEl.style.cursor = /** @type {Record<string, string>} */ (EdgeCursors)[edge] ?? 'default';
}

/**
 * Shows the resize pointer over the stage's edges, except while a drag is under way.
 * @param {StageController} stage
 */
export function watchPointer(stage) {
  stage.stageEl.addEventListener('pointermove', (e) => {
    if (!stage.resizeEdge && !stage.moveDragging) setCursor(stage, edgeAt(e.clientX, e.clientY, stage.W, stage.H));
  });
  stage.doc.documentElement.addEventListener('mouseleave', () => {
    if (!stage.resizeEdge) setCursor(stage, '');
  });
}

/**
 * One input event from the host, wherever on the screen it happened.
 * @param {StageController} stage @param {InputEvent} event
 */
export function handleInput(stage, event) {
  if (!event || typeof event !== 'object') return;
  // What a pointer move changes shows no sooner than the next follow repaint.
  if (event.kind === 'mouse') stage.wakeBy(stage.lastPaintAt + FollowPaintMs);
  else stage.wake();
  // Keys and clicks always repaint the next frame. Pointer moves arrive up to 125 times a
  // second; what they change (head turn, the following paw) is in the paint keys already, so
  // they repaint only when the snapped picture moves, at most 20 times a second, and wake the
  // stage for no more frames than those repaints: a pointer far from the cat costs no frames
  // beyond the one that checks.
  if (event.kind !== 'mouse') {
    stage.lastActiveAt = stage.env.now();
    stage.lastPressAt = stage.lastActiveAt;
    // A key moves the lit key and the paws, which a repaint of their boxes shows; anything
    // else it changes is in the paint keys.
    if (event.kind === 'key') stage.pressDirty = true;
    else stage.catsDirty = true;
  }
  const lx = Number(event.lx);
  const ly = Number(event.ly);
  if (Number.isFinite(Number(event.x)) && Number.isFinite(Number(event.y))) {
    stage.pointer = { x: Number(event.x), y: Number(event.y) };
  }
  // A press that another window takes (one lying over the stage, or the one below where the
  // stage lets clicks through) is not the stage's, though it falls inside its rectangle.
  const inside = !event.covered && lx >= 0 && lx <= stage.W && ly >= 0 && ly <= stage.H;
  // A press anywhere off the stage, or Escape in whatever program has the focus, ends the menu.
  if (stage.menu?.dismissedBy(event, inside)) stage.closeMenu();

  switch (event.kind) {
    case 'rclick':
      if (stage.clickThrough || !inside || !stage.menu) return;
      if (onMessagePanel(stage.doc, lx, ly)) return;
      if (stage.menu.menuOpen) stage.closeMenu();
      else stage.menu.open();
      return;
    case 'mouseup':
      endDrag(stage);
      return;
    case 'mouse':
      if (stage.resizeEdge) {
        stepResize(stage);
        return;
      }
      break;
    case 'click':
      handleClick(stage, lx, ly, inside);
      return;
    case 'key':
      handleKey(stage, event);
      return;
    default:
      break;
  }
  stage.model.onInput(event, stage.W, stage.H);
}

/** Ends a resize (and saves) or a move (and remembers where the window went). @param {StageController} stage */
function endDrag(stage) {
  if (stage.resizeEdge) {
    stage.resizeEdge = '';
    setCursor(stage, '');
    stage.saveSettings();
  } else if (stage.moveDragging) {
    stage.moveDragging = false;
    setCursor(stage, '');
    invoke('get_window_bounds')
      .then((b) => {
        stage.rememberedPos = { x: b.x, y: b.y };
      })
      .catch(noop)
      .then(() => stage.saveSettings());
  }
}

/**
 * One step of the resize in progress, to the pointer's current screen position.
 * @param {StageController} stage
 */
function stepResize(stage) {
  const s = stage.screenScale;
  const { size, pos } = resizeStep(stage.resizeEdge, stage.resizeStart, stage.pointer.x / s, stage.pointer.y / s);
  stage.windowSize = size;
  invoke('set_window_size', { width: size.w, height: size.h }).catch(noop);
  if (pos) {
    stage.rememberedPos = pos;
    invoke('move_window', { x: pos.x, y: pos.y }).catch(noop);
  }
}

/**
 * A left click anywhere on the screen.
 * @param {StageController} stage @param {number} lx @param {number} ly @param {boolean} inside
 */
function handleClick(stage, lx, ly, inside) {
  stage.telemetry.onClick();
  // With click-through on, the click belongs to the window below the stage.
  if (!inside || stage.clickThrough) return;
  // A message on the stage answers its own presses; none of them pets or moves the cat.
  if (pressMessagePanel(stage.doc, lx, ly)) return;
  const menu = stage.menu;
  if (menu && menu.menuOpen) {
    if (menu.containsPoint(lx, ly)) return;
    stage.closeMenu();
  }

  const edge = edgeAt(lx, ly, stage.W, stage.H);
  if (edge) {
    startResize(stage, edge);
    return;
  }

  if (onHead(lx, ly, stage.W, stage.H, stage.model.scale) && !stage.model.demoLock) pet(stage);
  stage.moveDragging = true;
  invoke('start_move_drag').catch(() => {
    stage.moveDragging = false;
  });
}

/**
 * Starts a resize by an edge at the pointer's screen position. The steps work in screen
 * coordinates: a point relative to the window would slide as the window itself moves.
 * @param {StageController} stage @param {string} edge
 */
function startResize(stage, edge) {
  stage.resizeEdge = edge;
  const serial = ++stage.resizeSerial;
  const press = { ...stage.pointer };
  const s0 = stage.screenScale;
  const start = { sx: press.x / s0, sy: press.y / s0, x: 0, y: 0, w: stage.windowSize.w, h: stage.windowSize.h };
  stage.resizeStart = start;
  invoke('get_window_bounds').then((b) => {
    if (stage.resizeEdge && stage.resizeSerial === serial) {
      const scale = Number(b.scale) > 0 ? Number(b.scale) : 1;
      stage.screenScale = scale;
      start.sx = press.x / scale;
      start.sy = press.y / scale;
      start.x = b.x;
      start.y = b.y;
      start.w = b.width;
      start.h = b.height;
    }
  }, noop);
}

/** @param {StageController} stage */
function pet(stage) {
  stage.model.pet();
  stage.telemetry.onPet();
  stage.growth.onPet();
  stage.speech.fire('pet');
  // Familiarity lives in the settings record: store it now, or the next reload loses it.
  stage.saveSettings();
}

/** @param {StageController} stage @param {InputEvent} event */
function handleKey(stage, event) {
  stage.telemetry.onKey();
  if (!stage.model.demoLock) {
    stage.growth.onKey();
    stage.speech.onKey();
  }
  if (shortcutAllowed(event, stage.model.shortcutKeys) && runShortcut(stage, Number(event.code))) return;
  stage.model.onInput(event, stage.W, stage.H);
}
