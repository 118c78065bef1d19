// @ts-check
// The about and support window: the name and version, the maker's contact line with a copy
// button, the update controls, and the two payment pictures, which the user may replace with
// images of their own (kept only in this machine's storage under `mewlin-support`).
import { invoke, closeWindow } from './bridge.js';
import { resolveEnv, readStored, parseStoredObject, writeStored } from './env.js';
import {
  OfficialSiteBase,
  FromDistributionText,
  UpdateRetryHint,
  cancelInstall,
  checkForUpdate,
  onUpdateInfo,
  openWebPage,
  installUpdate,
  nothingToInstallText,
  onInstallProgress,
  updateSigningText,
  updateSupport,
} from './update.js';
import { isCompleteImage } from './imageFile.js';

export const SupportStorageKey = 'mewlin-support';
export const AuthorName = 'Mewlin 团队';
export const AuthorEmail = 'hello@mewlin.example.com';
/** Uploaded pictures are scaled so that their longer side is at most this. */
export const SupportImageMax = 600;
const SupportJpegQuality = 0.9;
const CopiedMs = 1200;
/** How long the echo of the page's own update broadcast is waited for. */
const EchoWaitMs = 1000;

/** @typedef {'wechat' | 'alipay'} SupportKind */
/** @typedef {Record<SupportKind, string>} SupportImages */

/** @type {ReadonlyArray<Readonly<{kind: SupportKind, title: string, builtin: string}>>} */
export const SupportCards = Object.freeze([
  Object.freeze({ kind: /** @type {SupportKind} */ ('wechat'), title: '微信收款码', builtin: '/donate/wechat.png' }),
  Object.freeze({ kind: /** @type {SupportKind} */ ('alipay'), title: '支付宝收款码', builtin: '/donate/alipay.png' }),
]);

/**
 * The stored replacements over empty defaults; unreadable text and non-text fields are ignored.
 * @param {import('./env.js').KeyValueStorage} storage
 * @returns {SupportImages}
 */
export function loadSupportImages(storage) {
  /** @type {SupportImages} */
  const images = { wechat: '', alipay: '' };
  const stored = parseStoredObject(readStored(storage, SupportStorageKey));
  for (const { kind } of SupportCards) {
    if (typeof stored?.[kind] === 'string') images[kind] = stored[kind];
  }
  return images;
}

/**
 * The size an uploaded picture is stored at: the longer side at most 600 px, never below 1.
 * @param {number} width
 * @param {number} height
 */
export function supportImageSize(width, height) {
  const f = Math.min(1, SupportImageMax / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * f)), height: Math.max(1, Math.round(height * f)) };
}

/**
 * The update hint line for the remembered result (none: the check has not run yet).
 * @param {import('./update.js').UpdateInfo | null} info
 * @returns {string}
 */
export function updateHintText(info) {
  if (!info) return `更新来自官方站点 ${OfficialSiteBase}，点「检查更新」即可查看是否有新版本。`;
  if (!info.ok) return `暂时无法检查更新：${info.reason}。${UpdateRetryHint}`;
  if (info.has_update) {
    return `发现新版本 v${info.latest}（当前 v${info.current}）· ${info.published}。${info.notes} 点「立即下载并安装」可自动下载、校验并安装。`;
  }
  return `已是最新版本 v${info.current}，无需更新。`;
}

/**
 * Reads a chosen file as a data URL.
 * @param {Blob} file
 * @param {typeof FileReader} Reader
 * @returns {Promise<string>}
 */
function readAsDataUrl(file, Reader) {
  return new Promise((resolve, reject) => {
    const reader = new Reader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('读取图片失败')));
    reader.onerror = () => reject(new Error('读取图片失败'));
    try {
      reader.readAsDataURL(file);
    } catch {
      reject(new Error('读取图片失败'));
    }
  });
}

/**
 * Decodes a data URL as a picture.
 * @param {string} url
 * @param {typeof Image} ImageCtor
 * @returns {Promise<HTMLImageElement>}
 */
function decodeImage(url, ImageCtor) {
  return new Promise((resolve, reject) => {
    const img = new ImageCtor();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new Error('图片格式不支持')));
    img.onerror = () => reject(new Error('图片格式不支持'));
    img.src = url;
  });
}

/** The page's controller. */
export class AboutPage {
  /**
   * @param {Document} doc
   * @param {import('./env.js').Env} [env]
   */
  constructor(doc, env) {
    this.doc = doc;
    this.win = /** @type {Window & typeof globalThis} */ (doc.defaultView);
    this.env = resolveEnv(env);
    /** @type {SupportImages} */
    this.images = { wechat: '', alipay: '' };
    /** @type {import('./update.js').UpdateInfo | null} */
    this.updateInfo = null;
    this.installing = false;
    // Until the host says otherwise, as every build did before the option.
    this.updaterBuiltIn = true;
    this.copyTimer = 0;
    /** The record the install button's own check broadcast, until its echo arrives. */
    this.checkEcho = '';
  }

  /** @param {string} id @returns {HTMLElement} */
  $(id) {
    const e = this.doc.getElementById(id);
    if (!e) throw new Error(`missing #${id}`);
    return e;
  }

  /** Fills the page's dynamic parts and wires its controls. */
  start() {
    this.$('author-name').textContent = AuthorName;
    const mail = /** @type {HTMLAnchorElement} */ (this.$('author-mail'));
    mail.textContent = AuthorEmail;
    mail.href = `mailto:${AuthorEmail}`;
    const site = /** @type {HTMLAnchorElement} */ (this.$('site'));
    site.textContent = OfficialSiteBase;
    site.href = OfficialSiteBase;
    site.addEventListener('click', (e) => {
      e.preventDefault();
      openWebPage(OfficialSiteBase).catch(() => {});
    });

    this.$('copy-mail').addEventListener('click', () => this.copyEmail());
    this.$('check-update').addEventListener('click', () => void this.checkUpdate());
    this.$('install-update').addEventListener('click', () => void this.install());
    this.$('cancel-install').addEventListener('click', () => {
      cancelInstall().catch((e) => this.setHint(e instanceof Error ? e.message : String(e)));
    });
    this.$('download-page').addEventListener('click', () => {
      openWebPage(this.updateInfo?.download_url || OfficialSiteBase).catch(() => {});
    });
    this.$('open-site').addEventListener('click', () => {
      openWebPage(OfficialSiteBase).catch(() => {});
    });

    this.images = loadSupportImages(this.env.storage);
    for (const card of SupportCards) this.wireCard(card.kind);

    onUpdateInfo((info) => {
      // The broadcast of the install button's own check must not cover the button's answer.
      const echo = this.checkEcho !== '' && JSON.stringify(info) === this.checkEcho;
      this.checkEcho = '';
      this.updateInfo = info;
      if (!echo) this.showUpdate();
    });
    onInstallProgress((p) => this.onInstall(p));
    this.doc.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        closeWindow();
      }
    });
    this.showUpdate();
    this.loadVersion();
    updateSupport().then(({ updater, signed }) => {
      this.updaterBuiltIn = updater;
      // A distribution's build: the site stays, the self-updater's controls go.
      for (const id of ['check-update', 'install-update', 'download-page']) this.$(id).hidden = !updater;
      this.$('update-signing').textContent = updateSigningText(signed);
      this.$('signing-row').hidden = !updater;
      this.showUpdate();
    });
  }

  async loadVersion() {
    const line = this.$('version');
    try {
      const version = await invoke('get_app_version');
      if (typeof version !== 'string' || version === '') throw new Error('no version');
      line.textContent = `版本 v${version}`;
    } catch {
      line.textContent = '桌面宠物小助手';
    }
  }

  /** @param {string} text */
  setHint(text) {
    this.$('update-hint').textContent = text;
  }

  showUpdate() {
    this.setHint(this.updaterBuiltIn ? updateHintText(this.updateInfo) : FromDistributionText);
  }

  async checkUpdate() {
    this.setHint('正在检查更新…');
    this.updateInfo = await checkForUpdate('stable');
    this.showUpdate();
  }

  async install() {
    if (this.installing) return;
    let info = this.updateInfo;
    // A failed check is tried again: the click is the retry.
    if (!info || !info.ok) {
      this.setHint('正在检查更新…');
      info = await checkForUpdate('stable');
      this.updateInfo = info;
      this.checkEcho = JSON.stringify(info);
      // A check that was not broadcast has no echo to wait for.
      this.win.setTimeout(() => (this.checkEcho = ''), EchoWaitMs);
      this.showUpdate();
    }
    if (!info.ok || !info.has_update) {
      this.setHint(nothingToInstallText(info));
      return;
    }
    this.installing = true;
    /** @type {HTMLButtonElement} */ (this.$('install-update')).disabled = true;
    this.setHint('正在准备下载新版本…');
    await installUpdate(info);
  }

  /** @param {import('./update.js').InstallProgress} p */
  onInstall(p) {
    if (typeof p.message === 'string') this.setHint(p.message);
    const ended = p.stage === 'error' || p.stage === 'done' || p.stage === 'cancelled';
    if (ended) {
      this.installing = false;
      /** @type {HTMLButtonElement} */ (this.$('install-update')).disabled = false;
    }
    this.$('cancel-install').hidden = ended || p.stage !== 'downloading';
  }

  /**
   * Copies the address. The clipboard write must start inside the click itself: the web view
   * refuses it outside a user gesture. A refused write falls back to the editing command.
   */
  copyEmail() {
    const button = this.$('copy-mail');
    /** @param {boolean} ok */
    const show = (ok) => {
      this.win.clearTimeout(this.copyTimer);
      button.textContent = ok ? '已复制' : '请手动复制';
      if (ok) this.copyTimer = this.win.setTimeout(() => (button.textContent = '复制邮箱'), CopiedMs);
    };
    const clipboard = this.win.navigator.clipboard;
    if (!clipboard || typeof clipboard.writeText !== 'function') {
      show(this.copyByCommand());
      return;
    }
    let write;
    try {
      write = clipboard.writeText(AuthorEmail);
    } catch {
      show(this.copyByCommand());
      return;
    }
    write.then(
      () => show(true),
      () => show(this.copyByCommand()),
    );
  }

  /** Copies through a selected, off-screen text field and the editing command. */
  copyByCommand() {
    const field = this.doc.createElement('textarea');
    field.value = AuthorEmail;
    field.setAttribute('readonly', '');
    Object.assign(field.style, { position: 'fixed', left: '-9999px', top: '0', opacity: '0' });
    this.doc.body.append(field);
    const focused = this.doc.activeElement;
    field.select();
    let ok = false;
    try {
      ok = this.doc.execCommand('copy');
    } catch {
      ok = false;
    }
    field.remove();
    if (focused instanceof this.win.HTMLElement) focused.focus();
    return ok;
  }

  /** @param {SupportKind} kind */
  wireCard(kind) {
    const card = this.$(`card-${kind}`);
    const input = /** @type {HTMLInputElement} */ (card.querySelector('input[type=file]'));
    const upload = /** @type {HTMLElement} */ (card.querySelector('[data-act=upload]'));
    const clear = /** @type {HTMLElement} */ (card.querySelector('[data-act=clear]'));
    // The web view opens its file chooser only from within the click itself.
    upload.addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (file) void this.upload(kind, file);
    });
    clear.addEventListener('click', () => {
      this.images[kind] = '';
      this.saveImages();
      this.showImage(kind);
    });
    this.showImage(kind);
  }

  /**
   * Shows the kind's picture: the user's own, else the built-in one, else a placeholder.
   * @param {SupportKind} kind
   */
  showImage(kind) {
    const box = this.$(`card-${kind}`).querySelector('.picture');
    if (!box) return;
    const own = this.images[kind];
    const src = own !== '' ? own : SupportCards.find((c) => c.kind === kind)?.builtin ?? '';
    const img = this.doc.createElement('img');
    img.alt = '收款码';
    img.addEventListener('error', () => {
      if (box.contains(img)) this.placeholder(box, '尚未设置收款码');
    });
    img.src = src;
    box.replaceChildren(img);
  }

  /** @param {Element} box @param {string} text */
  placeholder(box, text) {
    const span = this.doc.createElement('span');
    span.className = 'placeholder';
    span.textContent = text;
    box.replaceChildren(span);
  }

  /** @returns {boolean} whether the record reached the storage */
  saveImages() {
    return writeStored(this.env.storage, SupportStorageKey, JSON.stringify(this.images));
  }

  /**
   * Reads, decodes and scales a chosen picture onto white as a JPEG, then keeps it.
   * @param {SupportKind} kind
   * @param {Blob} file
   */
  async upload(kind, file) {
    const box = this.$(`card-${kind}`).querySelector('.picture');
    try {
      const url = await readAsDataUrl(file, this.win.FileReader);
      // A cut-off file decodes as a blank picture of its full size: refuse it as undecodable.
      if (typeof file.arrayBuffer === 'function') {
        const bytes = await file.arrayBuffer().then(
          (b) => new Uint8Array(b),
          () => Promise.reject(new Error('读取图片失败')),
        );
        if (!isCompleteImage(bytes)) throw new Error('图片格式不支持');
      }
      const img = await decodeImage(url, this.win.Image);
      const size = supportImageSize(img.naturalWidth, img.naturalHeight);
      const canvas = this.doc.createElement('canvas');
      canvas.width = size.width;
      canvas.height = size.height;
      const ctx = canvas.getContext('2d');
      if (!ctx) throw new Error('图片格式不支持');
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, size.width, size.height);
      ctx.drawImage(img, 0, 0, size.width, size.height);
      const jpeg = canvas.toDataURL('image/jpeg', SupportJpegQuality);
      const previous = this.images[kind];
      this.images[kind] = jpeg;
      if (!this.saveImages()) {
        // A full storage must not look like a kept picture.
        this.images[kind] = previous;
        throw new Error('图片保存失败，本机存储空间不足');
      }
      this.showImage(kind);
    } catch (e) {
      if (box) this.placeholder(box, `上传失败：${String(e instanceof Error ? e : new Error(String(e)))}`);
    }
  }
}

