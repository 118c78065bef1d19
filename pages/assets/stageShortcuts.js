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
