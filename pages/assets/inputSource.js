// @ts-check
// Which input source the host reads the keyboard and mouse from and what it can see. The
// settings window's about tab shows it; the stage tells once what is missing and how to grant
// it. Nothing here stores or sends a key.
import { invoke } from './bridge.js';
import { readStored, writeStored } from './env.js';

/** Which notice the stage has shown, so that each is shown once. */
export const InputNoticeStorageKey = 'mewlin-input-notice';

/**
 * The host's answer. source: 'x11' | 'evdev' | 'xwayland'; missing and fix are empty when
 * nothing is missing.
 * @typedef {{source: string, label: string, sees: string, missing: string, fix: string}} InputSourceInfo
 */

/** @param {any} value */
const text = (value) => (typeof value === 'string' ? value : '');

/**
 * What the host says, or null when it cannot say.
 * @returns {Promise<InputSourceInfo | null>}
 */
export async function getInputSource() {
  try {
    const a = await invoke('get_input_source');
    if (!a || typeof a !== 'object' || typeof a.source !== 'string') return null;
    return {
      source: a.source,
      label: text(a.label) || a.source,
      sees: text(a.sees),
      missing: text(a.missing),
      fix: text(a.fix),
    };
  } catch {
    return null;
  }
}

/**
 * The lines that tell what is missing: what, what the cat sees meanwhile, and the step that
 * grants it; '' when nothing is missing.
 * @param {InputSourceInfo | null} info
 */
export function inputNoticeText(info) {
  if (!info || !info.missing) return '';
  return [info.missing, info.sees, info.fix].filter(Boolean).join('\n');
}

/**
 * The notice to show now: each one once, then remembered in storage.
 * @param {InputSourceInfo | null} info
 * @param {import('./env.js').KeyValueStorage} storage
 */
export function takeInputNotice(info, storage) {
  const notice = inputNoticeText(info);
  if (!notice || !info) return '';
  const seen = `${info.source}:${info.missing}`;
  if (readStored(storage, InputNoticeStorageKey) === seen) return '';
  writeStored(storage, InputNoticeStorageKey, seen);
  return notice;
}
