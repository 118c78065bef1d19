// @ts-check
// The one seam between a page and its host. The host (the native shell, or a fake one in
// tests) provides window.__mewlin = {invoke, emit, close, listen, ignore}; this module installs
// `dispatch` so the host can deliver events, tells the host which events this page ignores,
// and is the only module that touches window.__mewlin.

/** @type {Map<string, Set<(payload: any) => void>>} */
const listeners = new Map();

/** @returns {any} */
function host() {
  const h = /** @type {any} */ (globalThis).__mewlin;
  if (!h) throw new Error('宿主不可用');
  if (h.dispatch !== dispatch) h.dispatch = dispatch;
  return h;
}

/**
 * Delivers one event to this page's listeners, in the order they subscribed. A failing
 * listener does not keep the event from the others.
 * @param {string} name
 * @param {any} payload
 */
function dispatch(name, payload) {
  const set = listeners.get(name);
  if (!set) {
    ignore(name);
    return;
  }
  for (const cb of [...set]) {
    try {
      cb(payload);
    } catch {
      // One listener's fault stays its own.
    }
  }
}

/** Event names this page told the host it has no listener for. @type {Set<string>} */
const ignored = new Set();

/**
 * Tells the host, once, that no listener here wants this event, so that it stops sending it: a
 * page that never listens for the pointer's input events then costs nothing while it moves.
 * @param {string} name
 */
function ignore(name) {
  if (ignored.has(name)) return;
  ignored.add(name);
  tellHost('ignore', name);
}

/**
 * Tells the host that this page ignores an event, or listens for it again. A host without the
 * call sends everything, so there is nothing to tell it.
 * @param {'ignore' | 'listen'} call @param {string} name
 */
function tellHost(call, name) {
  try {
    const h = host();
    if (typeof h[call] === 'function') h[call](name);
  } catch {
    // No host: nothing was ignored there.
  }
}

/** @param {unknown} e @returns {Error} */
const asError = (e) => (e instanceof Error ? e : new Error(String(e)));

/**
 * Invokes a host command: the JSON result, or a rejection whose message is the host's text.
 * @param {string} cmd
 * @param {Record<string, any>} [args]
 * @returns {Promise<any>}
 */
export function invoke(cmd, args = {}) {
  try {
    return Promise.resolve(host().invoke(cmd, args)).catch((e) => Promise.reject(asError(e)));
  } catch (e) {
    return Promise.reject(asError(e));
  }
}

/**
 * Subscribes to an event; returns the function that unsubscribes.
 * @param {string} name
 * @param {(payload: any) => void} cb
 * @returns {() => void}
 */
export function listen(name, cb) {
  try {
    host();
  } catch {
    // No host yet (a page opened on its own): listeners still register.
  }
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  if (ignored.delete(name)) tellHost('listen', name);
  set.add(cb);
  return () => {
    set.delete(cb);
  };
}

/**
 * Broadcasts an event to every page, this one included.
 * @param {string} name
 * @param {any} [payload]
 * @returns {Promise<void>}
 */
export function emit(name, payload) {
  try {
    return Promise.resolve(host().emit(name, payload)).then(
      () => undefined,
      () => undefined,
    );
  } catch {
    return Promise.resolve();
  }
}

/** Closes (hides) this page's window. */
export function closeWindow() {
  try {
    host().close();
  } catch {
    // Nothing to close without a host.
  }
}
