// @ts-check
// A message with buttons, drawn in the page itself. A system message box would freeze the page
// (no frames, no timers) while it is open and shows the engine's own title and English button;
// this panel is plain page content, so the stage keeps running under it.
//
// On the stage a press reaches the panel twice: as the page's own click and as the host's
// global "click" event (which the stage routes here through `pressMessagePanel`). Whichever
// comes first acts; the other one of the same press is dropped, so it can neither close the
// next queued message nor fall through to the cat once the panel has gone.

export const OkLabel = '确定';

/** Raised on the document whenever the panel shows, changes or hides: what is drawn changed. */
export const MessagePanelChange = 'messagepanelchange';

/** @type {WeakMap<Document, MessagePanel>} */
const panels = new WeakMap();

/**
 * @typedef {{left: number, top: number, right: number, bottom: number}} Box
 * @typedef {{text: string, buttons: string[], resolve: (index: number) => void}} Message
 */

/** @param {Box} r @param {number} x @param {number} y */
const inBox = (r, x, y) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;

export class MessagePanel {
  /** @param {Document} doc */
  constructor(doc) {
    this.doc = doc;
    /** @type {Message[]} waiting behind the one shown */
    this.queue = [];
    /** @type {Message | null} */
    this.current = null;
    /** The host's press acted; the page's click of the same press is to be dropped. */
    this.hostActed = false;
    /** @type {Box | null} the page's click acted here; the host's press of it is to be dropped */
    this.domActedAt = null;

    const el = doc.createElement('div');
    el.className = 'mewlin-message';
    el.setAttribute('role', 'alertdialog');
    // The stage's input shape keeps this area clickable while the panel shows.
    el.setAttribute('data-hit-area', '');
    el.hidden = true;
    this.textEl = doc.createElement('p');
    this.textEl.className = 'message-text';
    this.buttonsEl = doc.createElement('div');
    this.buttonsEl.className = 'message-buttons';
    el.append(this.textEl, this.buttonsEl);
    el.addEventListener('click', (e) => this.onPageClick(e));
    el.addEventListener('contextmenu', (e) => e.preventDefault());
    this.el = el;
    (doc.body ?? doc.documentElement).append(el);
  }

  get open() {
    return this.current !== null;
  }

  /**
   * @param {string} text
   * @param {string[]} buttons
   * @returns {Promise<number>}
   */
  show(text, buttons) {
    return new Promise((resolve) => {
      this.queue.push({ text, buttons: buttons.length > 0 ? buttons : [OkLabel], resolve });
      if (!this.current) this.next();
    });
  }

  next() {
    const message = this.queue.shift() ?? null;
    this.current = message;
    if (!message) {
      this.el.hidden = true;
      this.buttonsEl.replaceChildren();
      this.doc.dispatchEvent(new Event(MessagePanelChange));
      return;
    }
    this.textEl.textContent = message.text;
    this.buttonsEl.replaceChildren(
      ...message.buttons.map((label, i) => {
        const b = this.doc.createElement('button');
        b.type = 'button';
        b.className = 'message-btn';
        b.textContent = label;
        b.dataset.index = String(i);
        return b;
      }),
    );
    this.el.hidden = false;
    this.doc.dispatchEvent(new Event(MessagePanelChange));
  }

  /** @param {number} index */
  choose(index) {
    const message = this.current;
    if (!message) return;
    this.next();
    message.resolve(index);
  }

  /** @param {number} x @param {number} y in page pixels */
  containsPoint(x, y) {
    return this.open && inBox(this.el.getBoundingClientRect(), x, y);
  }

  /**
   * The button at a point of the page, or null.
   * @param {number} x @param {number} y
   */
  buttonAt(x, y) {
    for (const b of this.buttonsEl.querySelectorAll('button')) {
      if (inBox(b.getBoundingClientRect(), x, y)) return /** @type {HTMLButtonElement} */ (b);
    }
    return null;
  }

  /** @param {Event} e */
  onPageClick(e) {
    if (this.hostActed) {
      this.hostActed = false;
      return;
    }
    const target = /** @type {Element | null} */ (e.target);
    const b = target && typeof target.closest === 'function' ? target.closest('button') : null;
    if (!b || !this.buttonsEl.contains(b)) return;
    const r = this.el.getBoundingClientRect();
    this.domActedAt = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    this.choose(Number(/** @type {HTMLElement} */ (b).dataset.index));
  }

  /**
   * A press from the host's global input at a page point. True when the press belongs to the
   * panel (so nothing under it may act on it): on the open panel, or the late echo of a press
   * that the page's own click has already answered.
   * @param {number} x @param {number} y
   */
  press(x, y) {
    const echo = this.domActedAt;
    this.domActedAt = null;
    if (echo && inBox(echo, x, y)) return true;
    if (!this.containsPoint(x, y)) return false;
    const b = this.buttonAt(x, y);
    if (b) {
      this.hostActed = true;
      this.choose(Number(b.dataset.index));
    }
    return true;
  }
}

/**
 * The page's message panel, made on first use.
 * @param {Document} doc
 */
export function messagePanel(doc) {
  let panel = panels.get(doc);
  if (!panel) {
    panel = new MessagePanel(doc);
    panels.set(doc, panel);
  }
  return panel;
}

/**
 * Shows a message in the page; a message already showing is answered first.
 * @param {Document} doc
 * @param {string} text  line breaks are kept
 * @param {{buttons?: string[]}} [options]  default one button "确定"
 * @returns {Promise<number>} the index of the chosen button
 */
export function showMessage(doc, text, options = {}) {
  return messagePanel(doc).show(String(text), options.buttons ?? [OkLabel]);
}

/**
 * Routes a press of the host's global input to the panel, if the page has one.
 * @param {Document} doc
 * @param {number} x @param {number} y
 * @returns {boolean} the press belongs to the panel
 */
export function pressMessagePanel(doc, x, y) {
  const panel = panels.get(doc);
  return panel ? panel.press(x, y) : false;
}

/**
 * Whether a page point lies on the open panel.
 * @param {Document} doc
 * @param {number} x @param {number} y
 */
export function onMessagePanel(doc, x, y) {
  return panels.get(doc)?.containsPoint(x, y) ?? false;
}
