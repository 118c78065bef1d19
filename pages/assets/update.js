// @ts-check
// The pages' update client: the version, the update check, the official site and the
// installer hand-off. The stage, settings and about pages share it; the host does the work.
import { emit, invoke, listen } from './bridge.js';
import { OfficialSiteBase } from './site.js';

export { OfficialSiteBase };

/**
 * The result of an update check and the payload of `mewlin-update`. Keys in this order.
 * @typedef {{
 *   ok: boolean, current: string, latest: string, has_update: boolean, force: boolean,
 *   notes: string, download_url: string, published: string, sha256: string, signature: string,
 *   reason: string
 * }} UpdateInfo
 */

/**
 * One step of an installation, the payload of `mewlin-install`. Keys in this order.
 * @typedef {{
 *   stage: 'downloading' | 'verifying' | 'launching' | 'done' | 'error' | 'cancelled',
 *   message: string, percent: number
 * }} InstallProgress
 */

const NothingToInstall = '当前没有可安装的新版本';
/** What a user can do when a check finds nothing usable. */
export const UpdateRetryHint = '请检查网络连接后稍后再试，也可以打开官网下载页手动下载。';
/**
 * Shown instead of the update controls by a build without the self-updater: a distribution's
 * (which updates it) or one made without an update site.
 */
export const FromDistributionText = '此版本不自带自动更新：请通过安装喵趣的途径（例如系统的软件包管理器）获取新版本。';

/** Said where the update controls are, by a build that checks the publisher's signature. */
export const SignedUpdatesText = '已启用：只安装发布者签名的更新包';
/** Said there by a build without the publisher's key: only the digest is checked. */
export const UnsignedUpdatesText = '更新未签名：安装前只核对 SHA256，无法确认安装包出自发布者';

/** @typedef {{ updater: boolean, signed: boolean }} UpdateSupport */

/** @type {Promise<UpdateSupport> | null} */
let supportAsked = null;

/**
 * What this build's updater does. A distribution's build has none: its pages hide the check
 * and install controls and the stage checks nothing. A host that cannot say counts as one with
 * the updater, as every build did before, and as one that does not check signatures.
 * @returns {Promise<UpdateSupport>}
 */
export function updateSupport() {
  supportAsked ??= invoke('get_update_support').then(
    (answer) => {
      const a = answer && typeof answer === 'object' ? answer : {};
      return { updater: a.updater !== false, signed: a.signed === true };
    },
    () => ({ updater: true, signed: false }),
  );
  return supportAsked;
}

/**
 * Whether this build updates itself (updateSupport).
 * @returns {Promise<boolean>}
 */
export function updaterBuiltIn() {
  return updateSupport().then((s) => s.updater);
}

/**
 * The line that says whether updates are signed.
 * @param {boolean} signed
 */
export const updateSigningText = (signed) => (signed ? SignedUpdatesText : UnsignedUpdatesText);

/**
 * What the install button says when the check before it found nothing to install: a failed
 * check is a failure, with its reason and the way to try again, never "up to date".
 * @param {UpdateInfo} info
 */
export function nothingToInstallText(info) {
  if (!info.ok) return `检查更新失败：${info.reason}。请稍后点「检查更新」或「立即下载并安装」重试。`;
  return '当前已是最新版本，无需安装。';
}

/**
 * Stops the running download; the host reports the final step through `mewlin-install`.
 * @returns {Promise<void>} rejects with the host's text when nothing runs
 */
export async function cancelInstall() {
  await invoke('cancel_install_update');
}

/**
 * The record shown before any check, or after a check that could not run.
 * @param {string} [reason]
 * @returns {UpdateInfo}
 */
export function defaultUpdateInfo(reason = '尚未检查更新') {
  return {
    ok: false,
    current: '',
    latest: '',
    has_update: false,
    force: false,
    notes: '',
    download_url: '',
    published: '',
    sha256: '',
    signature: '',
    reason,
  };
}

/** @param {unknown} e */
const errorText = (e) => (e instanceof Error ? e.message : String(e));

/** A payload counts when it carries something: not null, "", or an empty object. */
function hasPayload(payload) {
  if (payload === null || payload === undefined || payload === '') return false;
  if (typeof payload === 'object' && Object.keys(payload).length === 0) return false;
  return true;
}

/**
 * The running program's version; "0.0.0" when the host cannot say.
 * @returns {Promise<string>}
 */
export async function getAppVersion() {
  try {
    const version = await invoke('get_app_version');
    return typeof version === 'string' ? version : '0.0.0';
  } catch {
    return '0.0.0';
  }
}

/**
 * Asks the host for the newest version. A result is broadcast to every page (this one too);
 * a refused check is only returned, its text as the reason.
 * @param {string} [channel]
 * @returns {Promise<UpdateInfo>}
 */
export async function checkForUpdate(channel = 'stable') {
  let info;
  try {
    info = await invoke('check_update', { channel });
  } catch (e) {
    const failed = defaultUpdateInfo(errorText(e));
    failed.current = await getAppVersion();
    return failed;
  }
  await emit('mewlin-update', info);
  return info;
}

/**
 * Calls back with every update record any page or the tray broadcasts.
 * @param {(info: UpdateInfo) => void} cb
 * @returns {() => void} unsubscribes
 */
export function onUpdateInfo(cb) {
  return listen('mewlin-update', (payload) => {
    if (hasPayload(payload)) cb(payload);
  });
}

/**
 * Opens a page in the user's browser; without an address, the official site.
 * @param {string} [url]
 * @returns {Promise<void>} rejects with the host's text
 */
export async function openWebPage(url) {
  const target = typeof url === 'string' && url !== '' ? url : OfficialSiteBase;
  await invoke('open_web_page', { url: target });
}

/**
 * Reports an installation that ended before the host took it, the way the host reports its own.
 * @param {string} message
 */
function installRefused(message) {
  return emit('mewlin-install', { stage: 'error', message, percent: 0 });
}

/**
 * Hands the update the record names to the host, which downloads, verifies (digest, and the
 * publisher's signature in a build that checks it) and starts the installer and reports
 * through `mewlin-install`. Nothing to install, or a refusal, is
 * reported the same way.
 * @param {UpdateInfo | null | undefined} info
 * @returns {Promise<void>}
 */
export async function installUpdate(info) {
  const url = info && typeof info.download_url === 'string' ? info.download_url : '';
  if (!info || info.ok !== true || info.has_update !== true || url === '') {
    await installRefused(NothingToInstall);
    return;
  }
  try {
    await invoke('start_install_update', {
      url,
      sha256: typeof info.sha256 === 'string' ? info.sha256 : '',
      version: typeof info.latest === 'string' ? info.latest : '',
      signature: typeof info.signature === 'string' ? info.signature : '',
    });
  } catch (e) {
    await installRefused(errorText(e));
  }
}

/**
 * Calls back with every installation step any page or the host broadcasts.
 * @param {(progress: InstallProgress) => void} cb
 * @returns {() => void} unsubscribes
 */
export function onInstallProgress(cb) {
  return listen('mewlin-install', (payload) => {
    if (hasPayload(payload)) cb(payload);
  });
}
