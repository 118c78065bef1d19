// @ts-check
// The stage's function-key shortcuts: which keys, when they may act, and what each one does.
import { invoke } from './bridge.js';

/**
 * @typedef {import('./stage.js').StageController} StageController
 */

const noop = () => {};

/** Function keys (virtual-key codes) the stage handles itself; they never reach the cat. */
export const Shortcuts = Object.freeze({
  F1: 112, F2: 113, F3: 114, F4: 115, F5: 116, F6: 117, F7: 118, F8: 119, F9: 120, F12: 123,
});

/**
 * Whether a key event may run a function-key shortcut. No modifier may be held with the key
 * (Alt+F4 belongs to the program that has the focus). By default the key must also be the
 * stage's: the host marks it `over` when it took the key from the focused program while the
 * pointer was over the stage (or, where keys cannot be taken, when the pointer was there).
 * @param {{kind?: string, mods?: unknown, over?: unknown}} event
 * @param {unknown} mode the setting shortcutKeys: 'hover', 'always' or 'off'
 */
export function shortcutAllowed(event, mode) {
  if (mode === 'off') return false;
  const mods = event.mods;
  if (!(mods === undefined || mods === null || mods === 0)) return false;
  return mode === 'always' || event.over === true;
}

/**
 * Tells the host whether to take the function keys while the pointer is over the stage, when
 * that changes: in both modes that act, a key pressed over the stage is the stage's alone.
 * @param {StageController} stage
 */
export function applyShortcutKeys(stage) {
  const mode = stage.model.shortcutKeys;
  if (mode === stage.sentShortcutKeys) return;
  stage.sentShortcutKeys = mode;
  invoke('set_shortcut_keys', { mode }).catch(noop);
}

/**
 * Performs a function-key shortcut on the stage; false when the code is none.
 * @param {StageController} stage
 * @param {number} code
 */
export function runShortcut(stage, code) {
  const m = stage.model;
  switch (code) {
    case Shortcuts.F1:
      m.demoRest();
      break;
    case Shortcuts.F2:
      m.demoCoffee();
      break;
    case Shortcuts.F3:
      stage.nextKeyboardStyle();
      break;
    case Shortcuts.F4:
      stage.nextWindowSize();
      break;
    case Shortcuts.F5:
      invoke('show_settings').catch(noop);
      break;
    case Shortcuts.F6:
      stage.toggleSecondCat();
      break;
    case Shortcuts.F7:
      stage.nextInteraction();
      break;
    case Shortcuts.F8:
      invoke('show_about').catch(noop);
      break;
    case Shortcuts.F9:
      invoke('show_dashboard').catch(noop);
      break;
    case Shortcuts.F12:
      stage.checkUpdateWithAlert();
      break;
    default:
      return false;
  }
  return true;
}
