// A fake native host for browser tests. It defines window.__mewlin in every page of a browser
// context, answers every command the pages call (recording calls and arguments, with results
// and failures a test can set), and broadcasts events to every page of the context in order,
// so several pages share one host, one storage and one event stream as they do natively.

/**
 * Runs inside each page before its scripts. Kept self-contained: Playwright serialises it.
 * @param {{bounds?: object, results?: Record<string, any>, failures?: Record<string, string>}} options
 */
function fakeHostInit(options) {
  const channel = new BroadcastChannel('mewlin-fake-host');
  const state = {
    calls: /** @type {Array<{cmd: string, args: any, at: number}>} */ ([]),
    emitted: /** @type {Array<{name: string, payload: any}>} */ ([]),
    results: { ...(options.results || {}) },
    failures: { ...(options.failures || {}) },
    bounds: {
      x: 400, y: 300, width: 460, height: 360,
      area_x: 0, area_y: 0, area_w: 1280, area_h: 760, scale: 1,
      ...(options.bounds || {}),
    },
    autostart: false,
    clickThrough: false,
    inputPaused: false,
    closed: 0,
    // What the page told the host about its listeners, in order, and the names it ignores.
    listening: /** @type {Array<[string, string]>} */ ([]),
    ignored: new Set(),
    downloads: /** @type {Array<{name: string, type: string, size: number}>} */ ([]),
  };

  const deliver = (name, payload) => {
    const h = /** @type {any} */ (window).__mewlin;
    // Like the native host, a page is not sent the events it said it ignores.
    if (h && typeof h.dispatch === 'function' && !state.ignored.has(name)) h.dispatch(name, payload);
  };
  // Events reach this page after the current task, like the native host's delivery.
  const broadcast = (name, payload) => {
    const data = JSON.parse(JSON.stringify({ name, payload: payload === undefined ? null : payload }));
    state.emitted.push(data);
    setTimeout(() => deliver(data.name, data.payload), 0);
    channel.postMessage(data);
  };
  channel.onmessage = (e) => {
    follow(e.data.name, e.data.payload);
    deliver(e.data.name, e.data.payload);
  };
  // Every page's host answers the stage's state: the pages learn changes from the events.
  function follow(name, payload) {
    if (name === 'click-through-changed') state.clickThrough = !!payload.enabled;
    if (name === 'autostart-changed') state.autostart = !!payload.enabled;
    if (name === 'input-paused-changed') state.inputPaused = !!payload.paused;
  }

  /** Default answers, close to what the native host does. */
  const answer = (cmd, args) => {
    switch (cmd) {
      case 'set_click_through':
        state.clickThrough = !!args.enabled;
        broadcast('click-through-changed', { enabled: state.clickThrough });
        return null;
      case 'get_click_through':
        return state.clickThrough;
      case 'set_input_paused':
        state.inputPaused = !!args.paused;
        broadcast('input-paused-changed', { paused: state.inputPaused });
        return null;
      case 'get_input_paused':
        return state.inputPaused;
      case 'init_transparency':
      case 'start_move_drag':
      case 'show_settings':
      case 'show_dashboard':
      case 'show_about':
      case 'open_web_page':
      case 'quit_app':
      case 'restart_as_admin':
      case 'start_install_update':
      case 'cancel_install_update':
      case 'set_hide_on_fullscreen':
      case 'set_display_monitor':
      case 'set_stage_switches':
      case 'set_shortcut_keys':
        return null;
      case 'get_monitors':
        return [{ name: 'DUMMY0', x: 0, y: 0, width: 1280, height: 800, area_x: 0, area_y: 0, area_w: 1280, area_h: 760, primary: true }];
      case 'get_update_support':
        return { updater: true, signed: false };
      case 'get_input_source':
        return { source: 'x11', label: 'X11', sees: 'X11 会话：所有程序中的按键、鼠标按键和指针位置都能看到。', missing: '', fix: '' };
      case 'set_window_size':
        state.bounds.width = args.width;
        state.bounds.height = args.height;
        return null;
      case 'move_window':
        state.bounds.x = args.x;
        state.bounds.y = args.y;
        return null;
      case 'get_window_bounds':
        return { ...state.bounds };
      case 'get_autostart':
        return state.autostart;
      case 'set_autostart':
        state.autostart = !!args.enabled;
        broadcast('autostart-changed', { enabled: state.autostart });
        return null;
      case 'get_app_version':
        return '1.8.1';
      case 'check_update':
        return {
          ok: true, current: '1.8.1', latest: '1.8.1', has_update: false, force: false, notes: '',
          download_url: '', published: '', sha256: '', signature: '', reason: '已是最新版本',
        };
      case 'encode_snapshot_webm':
        state.downloads.push({ name: args.name, type: 'video/webm', size: (args.frames || []).length });
        return { file: args.name, path: `/home/u/下载/${args.name}` };
      default:
        throw new Error(`命令不存在：${cmd}`);
    }
  };

  /** @type {any} */ (window).__fakeHost = {
    state,
    /** An event from the host to every page. */
    send: (name, payload) => broadcast(name, payload),
    setResult: (cmd, value) => {
      state.results[cmd] = value;
      delete state.failures[cmd];
    },
    fail: (cmd, text) => {
      state.failures[cmd] = text;
    },
    calls: (cmd) => state.calls.filter((c) => !cmd || c.cmd === cmd),
    listening: () => state.listening,
  };

  /** @type {any} */ (window).__mewlin = {
    invoke(cmd, args) {
      const copy = JSON.parse(JSON.stringify(args === undefined ? {} : args));
      state.calls.push({ cmd, args: copy, at: performance.now() });
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          if (cmd in state.failures) return reject(new Error(state.failures[cmd]));
          try {
            resolve(cmd in state.results ? state.results[cmd] : answer(cmd, copy));
          } catch (e) {
            reject(e);
          }
        }, 0);
      });
    },
    emit(name, payload) {
      broadcast(name, payload);
      return Promise.resolve();
    },
    close() {
      state.closed += 1;
    },
    listen(name) {
      state.listening.push(['listen', name]);
      state.ignored.delete(name);
    },
    ignore(name) {
      state.listening.push(['ignore', name]);
      state.ignored.add(name);
    },
    dispatch() {},
  };
}

/**
 * Installs the fake host in every page of a browser context opened afterwards.
 * @param {import('playwright-core').BrowserContext} context
 * @param {{bounds?: object, results?: Record<string, any>, failures?: Record<string, string>}} [options]
 */
export async function installFakeHost(context, options = {}) {
  await context.addInitScript(fakeHostInit, options);
}

/** Sends a host event to every page of the page's context. */
export function sendEvent(page, name, payload) {
  return page.evaluate(([n, p]) => /** @type {any} */ (window).__fakeHost.send(n, p), [name, payload]);
}

/** The commands a page invoked, optionally of one name: [{cmd, args, at}]. */
export function hostCalls(page, cmd) {
  return page.evaluate((c) => /** @type {any} */ (window).__fakeHost.calls(c), cmd);
}

/** Sets what a command answers from now on. */
export function setHostResult(page, cmd, value) {
  return page.evaluate(([c, v]) => /** @type {any} */ (window).__fakeHost.setResult(c, v), [cmd, value]);
}

/** Makes a command fail with a text from now on. */
export function failHostCommand(page, cmd, text) {
  return page.evaluate(([c, t]) => /** @type {any} */ (window).__fakeHost.fail(c, t), [cmd, text]);
}

/** The fake host's own state (bounds, autostart, emitted events, downloads, closes). */
export function hostState(page) {
  return page.evaluate(() => /** @type {any} */ (window).__fakeHost.state);
}
