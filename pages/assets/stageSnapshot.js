// @ts-check
// The 3-second snapshot: a WebM recording of the stage canvas, saved as a download, and the
// word the user gets about it.
import { invoke, listen } from './bridge.js';

const SnapshotMs = 3000;
const SnapshotFps = 15;
const SnapshotTypes = Object.freeze(['video/webm;codecs=vp8', 'video/webm']);
const SnapshotRevokeMs = 1500;

/**
 * @typedef {{ok?: unknown, file?: unknown, path?: unknown, message?: unknown}} SnapshotOutcome
 */

/**
 * What the user is told when the 3-second snapshot ends: the file's full path when the host
 * knows it, else its name in the download folder; or why it failed.
 * @param {SnapshotOutcome} outcome
 */
export function snapshotText(outcome) {
  const text = (/** @type {unknown} */ v) => (typeof v === 'string' ? v : '');
  if (outcome.ok !== true) return `3 秒录像保存失败：${text(outcome.message) || '未知原因'}`;
  if (text(outcome.path)) return `3 秒录像已保存：\n${text(outcome.path)}`;
  return `3 秒录像已保存到下载文件夹：${text(outcome.file)}`;
}

/**
 * Records three seconds of a canvas as WebM, one recording at a time. Each captured frame is a
 * copy of the canvas on a capture canvas of its own, so the recording runs at its own rate
 * whatever the stage repaints. Where the page cannot record WebM itself, the frames go to the
 * host as PNG images for it to encode and save.
 */
export class SnapshotRecorder {
  /**
   * @param {Document} doc
   * @param {HTMLCanvasElement} canvas what is recorded
   * @param {import('./env.js').ResolvedEnv} env
   * @param {(outcome: SnapshotOutcome) => void} tell gets where the file went, or why it did not
   */
  constructor(doc, canvas, env, tell) {
    this.doc = doc;
    this.win = /** @type {Window & typeof globalThis} */ (doc.defaultView);
    this.canvas = canvas;
    this.env = env;
    this.tell = tell;
    this.running = false;
  }

  record() {
    if (this.running) return;
    const win = /** @type {any} */ (this.win);
    const capture = this.doc.createElement('canvas');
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
    this.running = true;
    const done = () => {
      this.running = false;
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
        this.tell(p);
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
          (saved) => this.tell({ ok: true, ...(saved && typeof saved === 'object' ? saved : { file: name }) }),
          (e) => this.tell({ ok: false, message: e instanceof Error ? e.message : String(e) }),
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
