// @ts-check
// The keys that bring the keyboard focus to one row of the stage's menu from a click on its
// title: Tab walks the group headings and the rows of the one unfolded group (the first, as the
// menu opens), and Space on a heading unfolds its group.
import { MenuGroups } from '../../pages/assets/menu.js';
import { CoatKeys } from '../../pages/assets/tables.js';

/** @param {(typeof MenuGroups)[number]} group the focusable rows of a group, in page order */
const rows = (group) => [
  ...(group.coats ? CoatKeys.map(() => 'coat') : []),
  ...group.items.filter((i) => !i.hidden).map((i) => i.act),
];

/**
 * @param {string} act a row's action id
 * @returns {string[]} key names for xdotool, the row focused after the last
 */
export function keysToRow(act) {
  const g = MenuGroups.findIndex((group) => group.items.some((i) => i.act === act));
  if (g < 0) throw new Error(`no menu row ${act}`);
  /** @param {number} n */
  const tabs = (n) => Array.from({ length: n }, () => 'Tab');
  const first = rows(MenuGroups[0]);
  if (g === 0) return tabs(1 + first.indexOf(act) + 1);
  return [...tabs(1 + first.length + g), 'space', ...tabs(rows(MenuGroups[g]).indexOf(act) + 1)];
}
