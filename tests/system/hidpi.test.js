// The document windows of the real program on a scaled screen and under a desktop text scale:
// at GDK_SCALE=2 each page lays out for its window's logical width (its white cards span the
// window, not 40 % of it) and a settings list shows its whole value; with GDK_DPI_SCALE=1.5
// the pages grow by that factor, as GTK's own windows and the tray menu do. Each case runs the
// program in its own environment on a screen big enough for the scaled windows; the windows
// are opened from the tray as a panel opens them.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, TrayItemPath, SettingsTitle } from './harness.js';

const Screen = [2560, 1600];
const White = [255, 255, 255];
/** The fill of the settings window's chosen tab, and the border of its lists. */
const TabOn = [0xb0, 0x6a, 0x7d];
const ListBorder = [0xdc, 0xd9, 0xd2];

const Windows = [
  { entry: '设置…', title: SettingsTitle },
  { entry: '关于 / 支持作者…', title: '^关于 喵趣$' },
  { entry: '数据与养成…', title: '^喵趣 · 数据与养成$' },
];

const skip = missingHost();

/** The longest run of `rgb` (within `tol`) along any row of the image. */
function widestRun(img, rgb, tol) {
  let best = 0;
  for (let y = 0; y < img.height; y++) {
    let run = 0;
    for (let x = 0; x < img.width; x++) {
      const p = img.pixel(x, y);
      const near = p.every((v, i) => Math.abs(v - rgb[i]) <= tol);
      run = near ? run + 1 : 0;
      if (run > best) best = run;
    }
  }
  return best;
}

/** Rows where a horizontal run of `rgb` at least `min` long starts within columns [x0, x1). */
function rowsWithRun(img, rgb, tol, min, x0, x1) {
  const rows = [];
  for (let y = 0; y < img.height; y++) {
    let run = 0;
    for (let x = x0; x < x1; x++) {
      const p = img.pixel(x, y);
      run = p.every((v, i) => Math.abs(v - rgb[i]) <= tol) ? run + 1 : 0;
      if (run >= min) {
        rows.push(y);
        break;
      }
    }
  }
  return rows;
}

/** The height of the chosen tab pill (the first block of rows it fills), in rows of the image. */
function tabHeight(img) {
  const rows = rowsWithRun(img, TabOn, 8, 8, 0, img.width);
  let n = rows.length ? 1 : 0;
  while (n < rows.length && rows[n] === rows[n - 1] + 1) n++;
  return n;
}

/**
 * The first list box of the settings page (its top and bottom border rows, by the border's
 * colour, in the right half where the lists stand) and the rows its value's dark ink covers.
 */
function firstList(img, scale) {
  const x0 = Math.round(img.width / 2);
  const rows = rowsWithRun(img, ListBorder, 10, 60 * scale, x0, img.width);
  assert.ok(rows.length >= 2, 'no list box found on the settings page');
  const top = rows[0];
  // The bottom border: the last row of the first block of border rows after a gap.
  let i = 1;
  while (i < rows.length && rows[i] === rows[i - 1] + 1) i++;
  assert.ok(i < rows.length, 'the first list box has no bottom border');
  let bottom = rows[i];
  while (i + 1 < rows.length && rows[i + 1] === rows[i] + 1) bottom = rows[++i];
  let inkTop = -1;
  let inkBottom = -1;
  for (let y = top; y <= bottom; y++) {
    for (let x = x0; x < img.width; x++) {
      const [r, g, b] = img.pixel(x, y);
      if (r + g + b < 3 * 110) {
        if (inkTop < 0) inkTop = y;
        inkBottom = y;
        break;
      }
    }
  }
  return { top, bottom, inkTop, inkBottom };
}

describe('document windows on a scaled screen', { skip: skip ?? false, timeout: 400000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let item = '';
  const entryIds = new Map();

  const shot = failureShots('hidpi', () => ({ desk, host }));

  const clickEntry = (label) => {
    const id = entryIds.get(label);
    assert.ok(id !== undefined, `no tray entry "${label}"`);
    return desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<0>', '0');
  };

  /** Starts the program in `env`, with its stage hidden so it covers no window. */
  const start = async (env) => {
    if (host) await desk.endHost(host);
    host = desk.startHost({ env });
    await desk.waitForWindow('^Mewlin$', { visible: true, timeoutMs: 90000 });
    item = await desk.trayItem();
    const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    for (const m of layout.matchAll(/<\((\d+), \{([^}]*)\}/g)) {
      const label = /'label': <'([^']*)'>/.exec(m[2])?.[1];
      if (label !== undefined) entryIds.set(label, Number(m[1]));
    }
    await clickEntry('显示 / 隐藏');
    await desk.until(async () => (await desk.findWindows('^Mewlin$', { visible: true })).length === 0, 10000, 'the stage did not hide');
  };

  /** Opens a window from the tray; answers its picture once its page has drawn its cards. */
  const open = async ({ entry, title }) => {
    await clickEntry(entry);
    const wid = await desk.waitForWindow(title, { visible: true, timeoutMs: 30000 });
    let img = null;
    await desk.until(
      async () => {
        const info = await desk.windowInfo(wid);
        const w = Math.min(info.width, Screen[0] - info.x);
        const h = Math.min(info.height, Screen[1] - info.y);
        img = await desk.grab({ x: info.x, y: info.y, w, h });
        return img.count({ x: 0, y: 0, w, h }, White, 2) > 0.1 * w * h ? { info } : null;
      },
      30000,
      `the page of ${title} was not drawn`,
      300,
    );
    // The page may still be settling its zoom: one more frame's time.
    await new Promise((ok) => setTimeout(ok, 1500));
    const info = await desk.windowInfo(wid);
    img = await desk.grab({ x: info.x, y: info.y, w: Math.min(info.width, Screen[0] - info.x), h: Math.min(info.height, Screen[1] - info.y) });
    return { wid, img };
  };

  before(async () => {
    desk = await Desktop.start({ screen: Screen });
    await desk.startTrayHost();
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'at GDK_SCALE=2 every page fills its window and a list shows its whole value',
    shot('scale2', async () => {
      await start({ GDK_SCALE: '2' });
      for (const w of Windows) {
        const { wid, img } = await open(w);
        const width = img.width;
        const cards = widestRun(img, White, 2);
        assert.ok(cards > 0.7 * width, `${w.title}: the page's cards span ${cards} of ${width} px`);
        if (w.title === SettingsTitle) {
          const list = firstList(img, 2);
          assert.ok(list.inkTop > list.top + 2 && list.inkBottom < list.bottom - 2, `the list's value leaves its box: ${JSON.stringify(list)}`);
          const middle = (list.top + list.bottom) / 2;
          const ink = (list.inkTop + list.inkBottom) / 2;
          assert.ok(Math.abs(ink - middle) < 0.15 * (list.bottom - list.top), `the list's value is off its middle: ${JSON.stringify(list)}`);
        }
        await desk.run('wmctrl', ['-i', '-c', String(wid)]);
      }
    }),
  );

  it(
    'with a desktop text scale of 1.5 the pages grow by it and still fill their windows',
    shot('text-scale', async () => {
      await start({});
      const { wid: plain, img: unscaled } = await open(Windows[0]);
      const base = tabHeight(unscaled);
      await desk.run('wmctrl', ['-i', '-c', String(plain)]);
      await start({ GDK_DPI_SCALE: '1.5' });
      for (const w of Windows) {
        const { wid, img } = await open(w);
        const cards = widestRun(img, White, 2);
        assert.ok(cards > 0.7 * img.width, `${w.title}: the page's cards span ${cards} of ${img.width} px`);
        if (w.title === SettingsTitle) {
          const grown = tabHeight(img) / base;
          assert.ok(Math.abs(grown - 1.5) < 0.12, `the settings tab grew ${grown.toFixed(2)} times, not 1.5`);
          const list = firstList(img, 1.5);
          assert.ok(list.inkTop > list.top + 1 && list.inkBottom < list.bottom - 1, `the list's value leaves its box: ${JSON.stringify(list)}`);
        }
        await desk.run('wmctrl', ['-i', '-c', String(wid)]);
      }
    }),
  );
});
