// @ts-check
// The settings window's photo editors: a crop editor that turns one photo into the cat's
// 480 × 480 head picture, and an album editor for the photo style (filter, frame, rotation and
// up to eight square photos). Pictures stay on this machine, as JPEG data URLs in the record.
import {
  normalizePhotoStyle,
  PhotoFilterTable,
  PhotoFrameTable,
  PhotoRotationTable,
} from './tables.js';
import { isCompleteImage } from './imageFile.js';

/** @typedef {import('./tables.js').PhotoStyle} PhotoStyle */

export const PreviewSize = 240;
export const OutputSize = 480;
export const MaskRadius = 104;
export const MinZoom = 1;
export const MaxZoom = 4;
export const CropQuality = 0.86;
export const AlbumQuality = 0.84;
/** Files read from one pick; the rest of a larger pick is ignored. */
export const MaxFilesPerPick = 6;
export const MaxAlbumPhotos = 8;

const PreviewBackground = '#f1eee9';
const MaskShade = 'rgba(28,30,38,0.3)';
const MaskRing = 'rgba(255,255,255,0.95)';

// ---------------------------------------------------------------------------------------------
// Geometry

/**
 * Preview pixels per image pixel: the image covers the square at zoom 1.
 * @param {number} w natural width
 * @param {number} h natural height
 * @param {number} zoom
 */
export function previewScale(w, h, zoom) {
  return Math.max(PreviewSize / w, PreviewSize / h) * zoom;
}

/**
 * How far the image centre may move from the square's centre, so the image still covers it.
 * @param {number} w @param {number} h @param {number} zoom
 * @returns {{x: number, y: number}}
 */
export function offsetLimits(w, h, zoom) {
  const k = previewScale(w, h, zoom);
  return { x: Math.max(0, (w * k - PreviewSize) / 2), y: Math.max(0, (h * k - PreviewSize) / 2) };
}

/**
 * Offsets limited to what the image can cover.
 * @param {number} dx @param {number} dy @param {number} w @param {number} h @param {number} zoom
 * @returns {{dx: number, dy: number}}
 */
export function clampOffsets(dx, dy, w, h, zoom) {
  const lim = offsetLimits(w, h, zoom);
  const clamp = (v, m) => Math.min(m, Math.max(-m, v)) + 0; // + 0 turns -0 into 0
  return { dx: clamp(dx, lim.x), dy: clamp(dy, lim.y) };
}

/**
 * The largest centred square of an image.
 * @param {number} w @param {number} h
 * @returns {{sx: number, sy: number, side: number}}
 */
export function centredSquare(w, h) {
  const side = Math.min(w, h);
  return { sx: (w - side) / 2, sy: (h - side) / 2, side };
}

/**
 * An album with new photos appended, keeping the first eight.
 * @param {readonly string[]} photos
 * @param {readonly string[]} added
 */
export function appendToAlbum(photos, added) {
  return [...photos, ...added].slice(0, MaxAlbumPhotos);
}

// ---------------------------------------------------------------------------------------------
// Reading pictures

/**
 * A chosen file as a data URL.
 * @param {Blob} file
 * @returns {Promise<string>} rejects with Error("读取失败")
 */
export function readFileAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('读取失败'));
    reader.onerror = () => reject(new Error('读取失败'));
    try {
      reader.readAsDataURL(file);
    } catch {
      reject(new Error('读取失败'));
    }
  });
}

/**
 * A decoded image of a source text.
 * @param {Document} doc
 * @param {string} src
 * @returns {Promise<HTMLImageElement>} rejects with Error("图片格式不支持")
 */
export function decodeImage(doc, src) {
  return new Promise((resolve, reject) => {
    const img = doc.createElement('img');
    img.onload = () => {
      if (!(img.naturalWidth > 0 && img.naturalHeight > 0)) return reject(new Error('图片格式不支持'));
      // WebKit may still be decoding a large picture after load, and a canvas then draws it
      // blank: wait for its pixels (an engine that cannot say is taken at its word).
      img.decode().then(
        () => resolve(img),
        () => resolve(img),
      );
    };
    img.onerror = () => reject(new Error('图片格式不支持'));
    img.src = src;
  });
}

/**
 * Reads and decodes a chosen file.
 * @param {Document} doc
 * @param {Blob} file
 */
export async function loadImageFile(doc, file) {
  const url = await readFileAsDataUrl(file);
  // A cut-off file decodes as a blank picture of its full size: refuse it as undecodable.
  if (typeof file.arrayBuffer === 'function') {
    const bytes = await file.arrayBuffer().then(
      (b) => new Uint8Array(b),
      () => Promise.reject(new Error('读取失败')),
    );
    if (!isCompleteImage(bytes)) throw new Error('图片格式不支持');
  }
  return decodeImage(doc, url);
}

/**
 * The largest centred square of an image, scaled to 480 × 480, as a JPEG data URL.
 * @param {Document} doc
 * @param {HTMLImageElement} img
 * @param {number} quality
 */
export function squareJpeg(doc, img, quality) {
  const canvas = doc.createElement('canvas');
  canvas.width = OutputSize;
  canvas.height = OutputSize;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
  const { sx, sy, side } = centredSquare(img.naturalWidth, img.naturalHeight);
  ctx.drawImage(img, sx, sy, side, side, 0, 0, OutputSize, OutputSize);
  return canvas.toDataURL('image/jpeg', quality);
}

// ---------------------------------------------------------------------------------------------
// Shared bits of DOM

/**
 * @typedef {object} EditorBinding
 * @property {string} title
 * @property {() => any} read         the bound field's current value
 * @property {(value: any) => void} store  sets the field and saves the record
 */

/**
 * @param {Document} doc
 * @param {string} tag
 * @param {string} [cls]
 * @param {string} [text]
 */
function el(doc, tag, cls, text) {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

/**
 * A button that opens a hidden file input. The chooser must be opened from inside the click
 * handler itself: some web views open it only during the user's gesture.
 * @param {Document} doc
 * @param {string} label
 * @param {boolean} multiple
 * @param {(files: File[]) => void} onFiles
 */
function fileButton(doc, label, multiple, onFiles) {
  const input = /** @type {HTMLInputElement} */ (el(doc, 'input', 'photo-file'));
  input.type = 'file';
  input.accept = 'image/*';
  input.multiple = multiple;
  input.hidden = true;
  input.addEventListener('change', () => {
    const files = [...(input.files ?? [])];
    // Cleared so that choosing the same file again is still a change.
    input.value = '';
    if (files.length) onFiles(files);
  });
  const button = /** @type {HTMLButtonElement} */ (el(doc, 'button', 'btn', label));
  button.type = 'button';
  button.addEventListener('click', () => input.click());
  return { input, button };
}

/**
 * @param {Document} doc
 * @param {string} title
 * @param {string} state
 */
function editorHead(doc, title, state) {
  const head = el(doc, 'div', 'photo-head');
  head.append(el(doc, 'span', 'photo-title', title));
  const stateEl = el(doc, 'span', 'photo-state', state);
  head.append(stateEl);
  return { head, stateEl };
}

// ---------------------------------------------------------------------------------------------
// Crop editor

/** One photo moved and zoomed under a circular mask, stored as a 480 × 480 square. */
export class PhotoCropEditor {
  /**
   * @param {Document} doc
   * @param {EditorBinding} binding
   */
  constructor(doc, binding) {
    this.doc = doc;
    this.binding = binding;
    /** @type {HTMLImageElement | null} */
    this.image = null;
    this.zoom = 1;
    this.dx = 0;
    this.dy = 0;
    this.dragging = false;
    this.lastX = 0;
    this.lastY = 0;

    const root = el(doc, 'div', 'photo-crop');
    const { head, stateEl } = editorHead(doc, binding.title, '');
    this.stateEl = stateEl;

    this.canvas = /** @type {HTMLCanvasElement} */ (el(doc, 'canvas', 'photo-preview'));
    const ratio = Math.max(1, Math.round(doc.defaultView?.devicePixelRatio ?? 1));
    this.canvas.width = PreviewSize * ratio;
    this.canvas.height = PreviewSize * ratio;
    this.ratio = ratio;
    const stage = el(doc, 'div', 'photo-stage');
    stage.append(this.canvas);

    const tools = el(doc, 'div', 'photo-tools');
    const { input, button: pick } = fileButton(doc, '选择照片', false, (files) => this.chooseFile(files[0]));
    this.fileInput = input;
    this.slider = /** @type {HTMLInputElement} */ (el(doc, 'input', 'photo-zoom'));
    this.slider.type = 'range';
    this.slider.min = String(MinZoom);
    this.slider.max = String(MaxZoom);
    this.slider.step = '0.01';
    this.slider.value = '1';
    this.slider.title = '缩放';
    this.slider.addEventListener('input', () => this.setZoom(Number(this.slider.value)));
    this.applyButton = /** @type {HTMLButtonElement} */ (el(doc, 'button', 'btn', '应用'));
    this.applyButton.type = 'button';
    this.applyButton.addEventListener('click', () => this.apply());
    this.resetButton = /** @type {HTMLButtonElement} */ (el(doc, 'button', 'btn', '恢复默认'));
    this.resetButton.type = 'button';
    this.resetButton.addEventListener('click', () => this.reset());
    tools.append(pick, input, this.slider, this.applyButton, this.resetButton);

    root.append(head, stage, tools);
    this.element = root;

    this.canvas.addEventListener('mousedown', (e) => {
      if (!this.image || e.button !== 0) return;
      e.preventDefault();
      this.dragging = true;
      this.lastX = e.clientX;
      this.lastY = e.clientY;
      this.canvas.classList.add('dragging');
    });
    const win = doc.defaultView;
    win?.addEventListener('mousemove', (e) => {
      if (!this.dragging) return;
      this.moveBy(e.clientX - this.lastX, e.clientY - this.lastY);
      this.lastX = e.clientX;
      this.lastY = e.clientY;
    });
    win?.addEventListener('mouseup', () => {
      if (!this.dragging) return;
      this.dragging = false;
      this.canvas.classList.remove('dragging');
    });

    this.refreshState();
    this.draw();
    const stored = binding.read();
    if (typeof stored === 'string' && stored !== '') {
      decodeImage(doc, stored).then(
        (img) => {
          // A file chosen meanwhile wins over the stored photo.
          if (!this.image) this.setImage(img);
        },
        () => {},
      );
    }
  }

  refreshState() {
    const v = this.binding.read();
    this.stateEl.textContent = typeof v === 'string' && v !== '' ? '已设置 · 480×480' : '未设置';
  }

  /** @param {HTMLImageElement} img */
  setImage(img) {
    this.image = img;
    this.zoom = 1;
    this.dx = 0;
    this.dy = 0;
    this.slider.value = '1';
    this.draw();
  }

  /**
   * Loads a chosen file; an unreadable one leaves the editor as it was. Nothing is saved yet.
   * @param {Blob | undefined} file
   */
  async chooseFile(file) {
    if (!file) return;
    try {
      this.setImage(await loadImageFile(this.doc, file));
    } catch {
      // Not a picture we can show: keep the editor as it was.
    }
  }

  /** @param {number} z */
  setZoom(z) {
    this.zoom = Math.min(MaxZoom, Math.max(MinZoom, Number.isFinite(z) ? z : 1));
    this.limit();
    this.draw();
  }

  /** @param {number} mx @param {number} my */
  moveBy(mx, my) {
    this.dx += mx;
    this.dy += my;
    this.limit();
    this.draw();
  }

  limit() {
    if (!this.image) return;
    const o = clampOffsets(this.dx, this.dy, this.image.naturalWidth, this.image.naturalHeight, this.zoom);
    this.dx = o.dx;
    this.dy = o.dy;
  }

  draw() {
    const ctx = /** @type {CanvasRenderingContext2D} */ (this.canvas.getContext('2d'));
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    ctx.clearRect(0, 0, PreviewSize, PreviewSize);
    ctx.fillStyle = PreviewBackground;
    ctx.fillRect(0, 0, PreviewSize, PreviewSize);
    const c = PreviewSize / 2;
    if (!this.image) {
      ctx.fillStyle = '#9a9ca4';
      ctx.font = '13px "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText('尚未设置照片', c, c);
      return;
    }
    const { naturalWidth: w, naturalHeight: h } = this.image;
    const k = previewScale(w, h, this.zoom);
    ctx.drawImage(this.image, c + this.dx - (w * k) / 2, c + this.dy - (h * k) / 2, w * k, h * k);
    // The square, then the circle drawn the other way round: even-odd darkens only the corners.
    ctx.beginPath();
    ctx.rect(0, 0, PreviewSize, PreviewSize);
    ctx.moveTo(c + MaskRadius, c);
    ctx.arc(c, c, MaskRadius, 0, Math.PI * 2, true);
    ctx.fillStyle = MaskShade;
    ctx.fill('evenodd');
    ctx.beginPath();
    ctx.arc(c, c, MaskRadius, 0, Math.PI * 2);
    ctx.strokeStyle = MaskRing;
    ctx.lineWidth = 2;
    ctx.stroke();
  }

  /**
   * The 480 × 480 result: the preview's view at twice the size, without the mask.
   * @returns {string | null} a JPEG data URL, or null without an image
   */
  render() {
    if (!this.image) return null;
    const canvas = this.doc.createElement('canvas');
    canvas.width = OutputSize;
    canvas.height = OutputSize;
    const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
    const { naturalWidth: w, naturalHeight: h } = this.image;
    const k = Math.max(OutputSize / w, OutputSize / h) * this.zoom;
    const c = OutputSize / 2;
    ctx.drawImage(this.image, c + 2 * this.dx - (w * k) / 2, c + 2 * this.dy - (h * k) / 2, w * k, h * k);
    return canvas.toDataURL('image/jpeg', CropQuality);
  }

  apply() {
    const url = this.render();
    if (url === null) return;
    this.binding.store(url);
    this.refreshState();
  }

  reset() {
    this.binding.store('');
    this.image = null;
    this.zoom = 1;
    this.dx = 0;
    this.dy = 0;
    this.slider.value = '1';
    this.refreshState();
    this.draw();
  }
}

// ---------------------------------------------------------------------------------------------
// Album editor

/** A cat's photo style: filter, frame, rotation and an album of square photos. */
export class PhotoAlbumEditor {
  /**
   * @param {Document} doc
   * @param {EditorBinding} binding
   */
  constructor(doc, binding) {
    this.doc = doc;
    this.binding = binding;
    /** The pick being read; a second pick waits for it, so photos keep the order they were chosen in. */
    /** @type {Promise<void>} */
    this.adding = Promise.resolve();

    const root = el(doc, 'div', 'photo-album');
    const { head, stateEl } = editorHead(doc, binding.title, '');
    this.countEl = stateEl;
    root.append(head);

    /** @type {Record<'filter' | 'frame' | 'rotateMs', HTMLSelectElement>} */
    this.lists = {
      filter: this.listRow(root, '滤镜', 'filter', PhotoFilterTable.map((f) => ({ label: f.name, value: f.id }))),
      frame: this.listRow(root, '相框', 'frame', PhotoFrameTable.map((f) => ({ label: f.name, value: f.id }))),
      rotateMs: this.listRow(
        root,
        '多照片轮换',
        'rotateMs',
        PhotoRotationTable.map((r) => ({ label: r.name, value: r.ms })),
      ),
    };

    const row = el(doc, 'div', 'row');
    row.append(el(doc, 'label', 'row-label', '相册（自动方形裁剪）'));
    const tools = el(doc, 'div', 'row-control photo-album-tools');
    const { input, button: add } = fileButton(doc, '添加照片', true, (files) => {
      this.addFiles(files);
    });
    this.fileInput = input;
    const clear = /** @type {HTMLButtonElement} */ (el(doc, 'button', 'btn', '清空相册'));
    clear.type = 'button';
    clear.addEventListener('click', () => this.clear());
    tools.append(add, input, clear);
    row.append(tools);
    root.append(row);

    this.thumbs = el(doc, 'div', 'photo-thumbs');
    root.append(this.thumbs);
    this.element = root;
    this.refresh();
  }

  /**
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {'filter' | 'frame' | 'rotateMs'} key
   * @param {Array<{label: string, value: string | number}>} choices
   */
  listRow(parent, label, key, choices) {
    const row = el(this.doc, 'div', 'row');
    row.append(el(this.doc, 'label', 'row-label', label));
    const select = /** @type {HTMLSelectElement} */ (el(this.doc, 'select', 'row-control'));
    select.dataset.styleKey = key;
    for (const c of choices) {
      const option = /** @type {HTMLOptionElement} */ (el(this.doc, 'option', undefined, c.label));
      option.value = String(c.value);
      select.append(option);
    }
    select.addEventListener('change', () => {
      const choice = choices[select.selectedIndex];
      if (!choice) return;
      const style = this.style();
      /** @type {any} */ (style)[key] = choice.value;
      this.store(style);
    });
    row.append(select);
    parent.append(row);
    return select;
  }

  /** @returns {PhotoStyle} a fresh copy of the bound style */
  style() {
    return normalizePhotoStyle(this.binding.read());
  }

  /** @param {PhotoStyle} style */
  store(style) {
    this.binding.store(style);
    this.refresh();
  }

  /** Shows the bound style: list choices, count and thumbnails. */
  refresh() {
    const style = this.style();
    for (const [key, select] of Object.entries(this.lists)) {
      const value = String(/** @type {any} */ (style)[key]);
      select.selectedIndex = [...select.options].findIndex((o) => o.value === value);
    }
    this.countEl.textContent = `${style.photos.length} 张相册照片`;
    const doc = this.doc;
    this.thumbs.replaceChildren();
    if (style.photos.length === 0) {
      this.thumbs.append(el(doc, 'div', 'hint', '还没有添加照片；上传 2 张以上并开启轮换即可自动切换。'));
      return;
    }
    style.photos.forEach((src, i) => {
      const cell = el(doc, 'div', 'photo-thumb');
      const img = /** @type {HTMLImageElement} */ (el(doc, 'img'));
      img.src = src;
      img.alt = `第 ${i + 1} 张`;
      const remove = /** @type {HTMLButtonElement} */ (el(doc, 'button', 'photo-remove', '×'));
      remove.type = 'button';
      remove.title = '移除';
      remove.addEventListener('click', () => this.removeAt(i));
      cell.append(img, remove);
      this.thumbs.append(cell);
    });
  }

  /**
   * Adds up to six chosen files as centred 480 × 480 squares; files that cannot be read or
   * decoded are skipped. Saves once at the end.
   * @param {Blob[]} files
   * @returns {Promise<void>}
   */
  addFiles(files) {
    const run = async () => {
      const room = MaxAlbumPhotos - this.style().photos.length;
      /** @type {string[]} */
      const added = [];
      for (const file of files.slice(0, MaxFilesPerPick)) {
        // The album keeps its first eight; later files could only be dropped.
        if (added.length >= room) break;
        try {
          added.push(squareJpeg(this.doc, await loadImageFile(this.doc, file), AlbumQuality));
        } catch {
          // Unreadable or not a picture: skipped without a message.
        }
      }
      if (added.length === 0) return;
      const style = this.style();
      style.photos = appendToAlbum(style.photos, added);
      this.store(style);
    };
    this.adding = this.adding.then(run, run);
    return this.adding;
  }

  /** @param {number} index */
  removeAt(index) {
    const style = this.style();
    style.photos = style.photos.filter((_, i) => i !== index);
    this.store(style);
  }

  clear() {
    const style = this.style();
    style.photos = [];
    this.store(style);
  }
}
