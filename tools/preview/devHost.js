// @ts-check
// The development host: stands in for the native host when the pages run in an ordinary
// browser (`make preview`). The preview's server puts this script first into every page, so
// window.__mewlin exists before the page's modules run. It answers the host's commands as well
// as a browser can, broadcasts events to every page of the preview, and turns the browser's
// own key and mouse events into `input-event`s the way the host's input poller does.
//
// What a browser cannot do: it sees input only while a preview window has it (the native host
// sees the whole desktop), and the stage fills its browser window, so resizing the browser
// window is what resizes the stage. From the console, __mewlinPreview.send(name, payload)
// sends a host event, e.g. send('tray-command', 'demo').
(() => {
  const w = /** @type {any} */ (window);
  if (w.__mewlin) return; // a real or test host is already there

  const Version = '1.8.1';
  const NoService = '开发预览：无更新服务';
  // Left and right Shift, Ctrl and Alt: the generic code comes first, then the side's own.
  const Sided = /** @type {Record<number, [number, number]>} */ ({ 16: [160, 161], 17: [162, 163], 18: [164, 165] });
  // F1-F9 and F12 are the stage's shortcuts; the browser must not act on them too.
  const Shortcuts = new Set([112, 113, 114, 115, 116, 117, 118, 119, 120, 123]);
  // The secondary windows: page and inner size.
  const Windows = /** @type {Record<string, {page: string, w: number, h: number}>} */ ({
    show_settings: { page: 'settings.html', w: 620, h: 720 },
    show_about: { page: 'about.html', w: 560, h: 700 },
    show_dashboard: { page: 'dashboard.html', w: 680, h: 720 },
  });
  const secondary = /\/(settings|about|dashboard)\.html$/.test(location.pathname);
  const AutostartKey = 'mewlin-preview-autostart';

  const channel = new BroadcastChannel('mewlin-preview');
  const state = {
    calls: /** @type {Array<{cmd: string, args: any}>} */ ([]),
    clickThrough: false,
    inputPaused: false,
    transparent: false,
    /** Simulated outer rectangle in logical pixels; the browser's own changes are adopted. */
    rect: { x: window.screenX, y: window.screenY, width: window.innerWidth, height: window.innerHeight },
    seen: { x: window.screenX, y: window.screenY, width: window.innerWidth, height: window.innerHeight },
    /** @type {null | {wx: number, wy: number, cx: number, cy: number}} */
    drag: null,
  };

  /** @param {string} name @param {any} payload */
  const deliver = (name, payload) => {
    if (typeof w.__mewlin.dispatch === 'function') w.__mewlin.dispatch(name, payload);
  };
  /** Every page, this one included, in the order of emission; payloads travel as JSON. */
  const broadcast = (name, payload) => {
    const data = JSON.parse(JSON.stringify({ name, payload: payload === undefined ? null : payload }));
    setTimeout(() => deliver(data.name, data.payload), 0);
    channel.postMessage({ event: data });
  };
  channel.onmessage = (e) => {
    // The stage's click-through state is the host's: every window's answer follows it.
    if (e.data?.event?.name === 'click-through-changed') state.clickThrough = !!e.data.event.payload?.enabled;
    if (e.data?.event?.name === 'input-paused-changed') state.inputPaused = !!e.data.event.payload?.paused;
    if (e.data && e.data.event) deliver(e.data.event.name, e.data.event.payload);
    else if (e.data && e.data.quit) window.close();
  };

  /** @param {string} text */
  const refuse = (text) => {
    throw new Error(text);
  };
  /** Arguments are checked as strictly as the native host decodes them. */
  const arg = (args, name, type) => {
    const v = args[name];
    const ok =
      type === 'boolean' ? typeof v === 'boolean'
      : type === 'string' ? typeof v === 'string'
      : type === 'u32' ? Number.isInteger(v) && v >= 0 && v <= 4294967295
      : Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;
    if (!ok) refuse(`命令参数无效：${name}`);
    return v;
  };

  /** The window's rectangle: what the commands set, unless the user moved or sized it since. */
  const currentRect = () => {
    const real = { x: window.screenX, y: window.screenY, width: window.innerWidth, height: window.innerHeight };
    if (real.x !== state.seen.x || real.y !== state.seen.y) Object.assign(state.rect, { x: real.x, y: real.y });
    if (real.width !== state.seen.width || real.height !== state.seen.height) {
      Object.assign(state.rect, { width: real.width, height: real.height });
    }
    state.seen = real;
    return state.rect;
  };

  /** @type {Set<Window>} */
  const opened = new Set();
  /** Opens (or brings forward) a secondary window; null when its page does not exist yet. */
  const showWindow = async (cmd) => {
    const { page, w: width, h: height } = Windows[cmd];
    const url = new URL(`/${page}`, location.href).href;
    const found = await fetch(url, { method: 'HEAD', cache: 'no-store' }).then((r) => r.ok, () => false);
    if (!found) return null;
    const name = `mewlin-${page.replace('.html', '')}`;
    const win = window.open('', name, `popup,width=${width},height=${height}`);
    if (!win) refuse('窗口无法显示');
    else {
      if (win.location.href === 'about:blank') win.location.replace(url);
      win.focus();
      opened.add(win);
    }
    return null;
  };

  /** The host's checks before it starts a download, in its order. */
  const installRefusal = async (args) => {
    const url = arg(args, 'url', 'string').trim();
    const digest = arg(args, 'sha256', 'string').trim().toLowerCase();
    const version = arg(args, 'version', 'string').replace(/[^A-Za-z0-9._-]/g, '').slice(0, 32);
    const sitePath = '/assets/site.js'; // the pages' own definition of the official site
    const { OfficialSiteBase } = await import(sitePath);
    if (!url.startsWith(OfficialSiteBase)) return '更新地址不是官方站点，已拒绝下载';
    if (!version) return '版本号不合法';
    if (digest && !/^[0-9a-f]{64}$/.test(digest)) return '版本清单里的 SHA256 格式不合法，已取消安装';
    return '';
  };

  /** @param {string} cmd @param {any} args */
  const answer = async (cmd, args) => {
    switch (cmd) {
      case 'init_transparency':
        state.transparent = true;
        return null;
      case 'set_click_through':
        state.clickThrough = arg(args, 'enabled', 'boolean');
        broadcast('click-through-changed', { enabled: state.clickThrough });
        return null;
      case 'get_click_through':
        return state.clickThrough;
      case 'set_input_paused':
        state.inputPaused = arg(args, 'paused', 'boolean');
        broadcast('input-paused-changed', { paused: state.inputPaused });
        return null;
      case 'get_input_paused':
        return !!state.inputPaused;
      case 'set_window_size': {
        const width = arg(args, 'width', 'u32');
        const height = arg(args, 'height', 'u32');
        currentRect();
        Object.assign(state.rect, { width, height });
        // Works where the browser lets a page size its window (an app or popup window).
        window.resizeTo(width + window.outerWidth - window.innerWidth, height + window.outerHeight - window.innerHeight);
        return null;
      }
      case 'move_window': {
        const x = arg(args, 'x', 'i32');
        const y = arg(args, 'y', 'i32');
        currentRect();
        Object.assign(state.rect, { x, y });
        window.moveTo(x, y);
        return null;
      }
      case 'get_window_bounds': {
        const r = currentRect();
        const s = window.screen;
        return {
          x: r.x, y: r.y, width: r.width, height: r.height,
          area_x: /** @type {any} */ (s).availLeft ?? 0, area_y: /** @type {any} */ (s).availTop ?? 0,
          area_w: s.availWidth, area_h: s.availHeight, scale: window.devicePixelRatio || 1,
        };
      }
      case 'window_placed':
      case 'set_input_shape':
      case 'set_stage_switches':
        return null;
      case 'start_move_drag':
        if (pointer) state.drag = { wx: window.screenX, wy: window.screenY, cx: pointer.sx, cy: pointer.sy };
        return null;
      case 'show_settings':
      case 'show_about':
      case 'show_dashboard':
        return showWindow(cmd);
      case 'get_autostart':
        return localStorage.getItem(AutostartKey) === '1';
      case 'set_autostart':
        if (arg(args, 'enabled', 'boolean')) localStorage.setItem(AutostartKey, '1');
        else localStorage.removeItem(AutostartKey);
        broadcast('autostart-changed', { enabled: args.enabled });
        return null;
      case 'get_app_version':
        return Version;
      case 'open_web_page':
        window.open(arg(args, 'url', 'string'), '_blank', 'noopener,noreferrer');
        return null;
      case 'restart_as_admin':
        return null;
      case 'quit_app':
        // Every preview window closes, and with the last one the browser ends. A window still
        // loading cannot hear the channel yet, so its opener closes it too.
        channel.postMessage({ quit: true });
        for (const win of opened) win.close();
        setTimeout(() => window.close(), 50);
        return null;
      case 'check_update':
        if (args.channel !== undefined && args.channel !== null) arg(args, 'channel', 'string');
        return {
          ok: false, current: Version, latest: '', has_update: false, force: false, notes: '',
          download_url: '', published: '', sha256: '', signature: '', reason: NoService,
        };
      case 'start_install_update': {
        const refusal = await installRefusal(args);
        if (refusal) refuse(refusal);
        setTimeout(() => {
          broadcast('mewlin-install', { stage: 'downloading', message: '正在从官网下载新版本安装包…', percent: 5 });
          broadcast('mewlin-install', { stage: 'error', message: `下载失败：${NoService}`, percent: 0 });
        }, 0);
        return null;
      }
      case 'cancel_install_update':
        return refuse('当前没有正在下载的更新');
      case 'get_update_support':
        return { updater: true, signed: false };
      case 'set_shortcut_keys':
        // Keys typed into a preview window are its own already.
        return null;
      case 'get_input_source':
        return { source: 'x11', label: 'X11', sees: 'X11 会话：所有程序中的按键、鼠标按键和指针位置都能看到。', missing: '', fix: '' };
      default:
        return refuse(`命令不存在：${cmd}`);
    }
  };

  // Input, as the poller reports it. x, y: screen, physical pixels; lx, ly: this window,
  // logical pixels; speed: physical pixels per millisecond since the previous movement.
  /** @type {null | {sx: number, sy: number, t: number}} */
  let pointer = null;
  const inputEvent = (kind, code, e, speed = 0, shift = { x: 0, y: 0 }) => {
    const dpr = window.devicePixelRatio || 1;
    broadcast('input-event', {
      kind, code,
      x: e ? Math.round(e.screenX * dpr) : 0, y: e ? Math.round(e.screenY * dpr) : 0,
      lx: e ? Math.round(e.clientX - shift.x) : 0, ly: e ? Math.round(e.clientY - shift.y) : 0,
      speed,
      // A key typed into a preview window reaches no other program: it is the stage's, as one
      // the host takes over the stage.
      ...(kind === 'key' ? { over: true } : {}),
    });
  };

  window.addEventListener('keydown', (e) => {
    if (Shortcuts.has(e.keyCode)) e.preventDefault();
    // Held keys repeat in the browser, not in the poller; 229 is an input method's placeholder.
    if (e.repeat || e.keyCode < 8 || e.keyCode > 254 || e.keyCode === 229) return;
    inputEvent('key', e.keyCode, null);
    const sided = Sided[e.keyCode];
    if (sided) inputEvent('key', e.location === KeyboardEvent.DOM_KEY_LOCATION_RIGHT ? sided[1] : sided[0], null);
  }, true);

  if (!secondary) {
    // Buttons: a press or release is a change of e.button; presses while another button is
    // held arrive as pointermove. In the poller's order: left edge, right press, movement.
    /** @param {PointerEvent} e */
    const onPointer = (e) => {
      if (e.button === 0 && e.buttons & 1) inputEvent('click', 1, e);
      else if (e.button === 0) {
        state.drag = null;
        inputEvent('mouseup', 1, e);
      } else if (e.button === 2 && e.buttons & 2) inputEvent('rclick', 2, e);
      const dpr = window.devicePixelRatio || 1;
      const sx = Math.round(e.screenX * dpr);
      const sy = Math.round(e.screenY * dpr);
      const t = performance.now();
      if (pointer && pointer.sx === sx && pointer.sy === sy) return;
      if (!pointer && e.type !== 'pointermove') {
        pointer = { sx, sy, t };
        return;
      }
      // While dragged the window follows the cursor; like the poller, report the point
      // relative to the window's new place (the event's clientX is from before the move).
      let shift = { x: 0, y: 0 };
      if (state.drag) {
        const { wx, wy, cx, cy } = state.drag;
        const nx = wx + Math.round((sx - cx) / dpr);
        const ny = wy + Math.round((sy - cy) / dpr);
        shift = { x: nx - window.screenX, y: ny - window.screenY };
        window.moveTo(nx, ny);
      }
      const ms = pointer ? Math.max(1, Math.trunc(t - pointer.t)) : 1;
      const speed = pointer ? Math.hypot(sx - pointer.sx, sy - pointer.sy) / ms : 0;
      pointer = { sx, sy, t };
      inputEvent('mouse', 0, e, speed, shift);
    };
    for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
      window.addEventListener(type, /** @type {any} */ (onPointer), true);
    }
    // Outside the window the browser sees nothing; a return must not count as one fast jump.
    window.addEventListener('pointerout', (e) => {
      if (!e.relatedTarget && !state.drag) pointer = null;
    });
    // The stage window has no browser menu; the stage draws its own.
    window.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  w.__mewlin = {
    invoke(cmd, args) {
      const copy = JSON.parse(JSON.stringify(args === undefined || args === null ? {} : args));
      state.calls.push({ cmd, args: copy });
      if (state.calls.length > 500) state.calls.splice(0, 250);
      return new Promise((resolve) => setTimeout(resolve, 0)).then(() => answer(cmd, copy));
    },
    emit(name, payload) {
      broadcast(name, payload);
      return Promise.resolve();
    },
    close() {
      window.close();
    },
    dispatch() {},
  };
  w.__mewlinPreview = { state, send: broadcast, currentRect };
})();
