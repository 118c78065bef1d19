// @ts-check
// The settings window's building blocks: cards, rows, and lists and tick boxes bound to one
// field of the window's copy of the record, re-shown when the record changes elsewhere.
import { getField, setField } from './settingsRules.js';

/**
 * @typedef {import('./settingsRecord.js').SettingsRecord} SettingsRecord
 * @typedef {import('./settingsChoices.js').Choice} Choice
 */

export class SettingsForm {
  /**
   * @param {Document} doc
   * @param {SettingsRecord} record
   */
  constructor(doc, record) {
    this.doc = doc;
    /** The window's copy of the record. */
    this.record = record;
    /** Controls bound to a record field, re-shown when another window changes the record. */
    /** @type {Array<() => void>} */
    this.syncers = [];
  }

  /**
   * Stores one edit; the page decides how.
   * @param {(record: SettingsRecord) => void} _edit
   * @param {Record<string, any>} [_payload]
   */
  commit(_edit, _payload = {}) {
    throw new Error('commit is the page\'s');
  }


  /**
   * @param {string} tag
   * @param {string} [cls]
   * @param {string} [text]
   * @returns {any}
   */
  el(tag, cls, text) {
    const e = this.doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  /**
   * A white card with a heading.
   * @param {HTMLElement} parent
   * @param {string} title
   * @param {string} [tag]
   * @returns {HTMLElement}
   */
  card(parent, title, tag = 'div') {
    const card = this.el(tag, 'card');
    card.append(this.el('h2', 'card-title', title));
    parent.append(card);
    return card;
  }

  /**
   * @param {HTMLElement} parent
   * @param {string} text
   */
  hint(parent, text) {
    const p = this.el('p', 'hint', text);
    parent.append(p);
    return p;
  }

  /**
   * A row: label left, control right.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {HTMLElement} control
   */
  row(parent, label, control) {
    const row = this.el('div', 'row');
    const l = this.el('label', 'row-label', label);
    if (control.id) l.htmlFor = control.id;
    row.append(l, control);
    parent.append(row);
    return row;
  }

  /**
   * A list bound to a record field. The option whose value, as text, equals the record's value
   * is marked; when none is equal none is.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {string} field
   * @param {Choice[]} choices
   * @param {{
   *   payload?: (value: any) => Record<string, any>,
   *   edit?: (record: SettingsRecord, value: any) => void,
   *   after?: (value: any) => void,
   * }} [opts]
   */
  list(parent, label, field, choices, opts = {}) {
    const select = this.select(choices);
    select.id = `f-${field.replace('.', '-')}`;
    select.dataset.field = field;
    const show = () => this.showValue(select, getField(this.record, field));
    show();
    this.syncers.push(show);
    select.addEventListener('change', () => {
      const choice = choices[select.selectedIndex];
      if (!choice) return;
      const value = choice.value;
      this.commit((r) => (opts.edit ? opts.edit(r, value) : setField(r, field, value)), opts.payload?.(value));
      opts.after?.(value);
    });
    this.row(parent, label, select);
    return select;
  }

  /**
   * @param {Choice[]} choices
   * @returns {HTMLSelectElement}
   */
  select(choices) {
    const select = this.el('select', 'control');
    for (const c of choices) {
      const o = this.el('option', undefined, c.label);
      o.value = String(c.value);
      select.append(o);
    }
    return select;
  }

  /**
   * @param {HTMLSelectElement} select
   * @param {unknown} value
   */
  showValue(select, value) {
    select.selectedIndex = [...select.options].findIndex((o) => o.value === String(value));
  }

  /**
   * A tick box bound to a record field.
   * @param {HTMLElement} parent
   * @param {string} label
   * @param {string} field
   * @param {{before?: (on: boolean) => void}} [opts]
   */
  tick(parent, label, field, opts = {}) {
    const box = this.checkbox(`f-${field.replace('.', '-')}`);
    box.dataset.field = field;
    const show = () => {
      box.checked = getField(this.record, field) === true;
    };
    show();
    this.syncers.push(show);
    box.addEventListener('change', () => {
      opts.before?.(box.checked);
      this.commit((r) => setField(r, field, box.checked));
    });
    this.row(parent, label, box);
    return box;
  }

  /** @param {string} id @returns {HTMLInputElement} */
  checkbox(id) {
    const box = this.el('input', 'tickbox');
    box.type = 'checkbox';
    box.id = id;
    return box;
  }

  /**
   * @param {string} label
   * @param {() => void} onClick
   * @param {string} [cls]
   * @returns {HTMLButtonElement}
   */
  button(label, onClick, cls = 'btn') {
    const b = this.el('button', cls, label);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
  }
}

/**
 * A question over the page before a change that cannot be undone, drawn in the page's own look:
 * a system dialog (alert, confirm) would be the engine's own window with English buttons.
 * Cancelling leaves everything as it was. Focus starts on the safe answer, Tab moves between
 * the two, and the button that asked gets the focus back.
 */
export class ConfirmPanel {
  /**
   * @param {Document} doc
   * @param {{id: string, title: string, confirmLabel: string, cancelLabel: string, onConfirm: () => void}} options
   *   `id` names the panel's element; its heading and body take ids from it
   */
  constructor(doc, { id, title, confirmLabel, cancelLabel, onConfirm }) {
    this.doc = doc;
    this.onConfirm = onConfirm;
    /** @type {HTMLElement | null} */
    this.opener = null;
    const panel = /** @type {HTMLDialogElement} */ (doc.createElement('dialog'));
    panel.className = 'confirm-panel';
    panel.id = id;
    panel.setAttribute('role', 'alertdialog');
    panel.setAttribute('aria-labelledby', `${id}-title`);
    panel.setAttribute('aria-describedby', `${id}-body`);
    // A click on the text keeps the focus in the panel, where Escape and Tab are answered.
    panel.tabIndex = -1;
    const heading = doc.createElement('h2');
    heading.className = 'card-title';
    heading.id = `${id}-title`;
    heading.textContent = title;
    this.body = doc.createElement('div');
    this.body.className = 'confirm-body';
    this.body.id = `${id}-body`;
    const answer = (/** @type {string} */ label, /** @type {string} */ cls, /** @type {() => void} */ act) => {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = label;
      b.addEventListener('click', act);
      return b;
    };
    this.cancelButton = answer(cancelLabel, 'btn', () => this.cancel());
    this.cancelButton.dataset.answer = 'cancel';
    this.confirmButton = answer(confirmLabel, 'btn danger', () => this.confirm());
    this.confirmButton.dataset.answer = 'confirm';
    const buttons = doc.createElement('div');
    buttons.className = 'confirm-buttons';
    buttons.append(this.cancelButton, this.confirmButton);
    panel.append(heading, this.body, buttons);
    // The engine's own close request (Escape where the page did not answer it) is a cancel too.
    panel.addEventListener('cancel', (e) => {
      e.preventDefault();
      this.cancel();
    });
    this.panel = panel;
    (doc.body ?? doc.documentElement).append(panel);
  }

  get open() {
    return this.panel.open;
  }

  /**
   * Asks; the body says what the change takes.
   * @param {HTMLElement | null} opener  focused again when the panel closes
   * @param {Node[]} body
   */
  show(opener, body) {
    this.opener = opener;
    this.body.replaceChildren(...body);
    if (!this.panel.open) this.panel.showModal();
    this.cancelButton.focus();
  }

  cancel() {
    this.close();
  }

  confirm() {
    if (!this.open) return;
    this.close();
    this.onConfirm();
  }

  close() {
    if (!this.panel.open) return;
    this.panel.close();
    const opener = this.opener;
    this.opener = null;
    opener?.focus();
  }
}
