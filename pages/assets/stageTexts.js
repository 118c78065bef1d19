// @ts-check
// Texts the stage shows: its overlay lines and the update check's message.

import { UpdateRetryHint } from './update.js';

/**
 * @typedef {import('./update.js').UpdateInfo} UpdateInfo
 */

const UpdateFootnote = UpdateRetryHint;
/** The failure shown when the update service answers nothing usable. */
export const NoAnswerText = '更新服务没有返回结果';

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
 * The overlay texts of a frame, '' where none shows.
 * @param {{pomodoroLeft: number, demoLock: unknown}} model
 * @param {UpdateInfo | null} info the last update check's answer
 */
export function overlayTexts(model, info) {
  return {
    pomodoro: pomodoroText(model.pomodoroLeft),
    demo: model.demoLock ? '演示中… 动作之间留有间隙，输入暂不打断' : '',
    update: info && info.has_update ? `⬆ 新版本 v${info.latest} 可用 · 右键菜单查看` : '',
  };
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
 * What the stage says when monitors coming and going moved it: its chosen monitor went, so it
 * stands on the primary one, or came back, so it went back there.
 * @param {'gone' | 'back'} reason
 * @param {string} name the chosen monitor's connector name
 */
export function monitorMovedText(reason, name) {
  return reason === 'gone' ? `显示器 ${name} 不见了，我先到主屏幕上待着。` : `${name} 回来了，我回到这块屏幕上。`;
}
