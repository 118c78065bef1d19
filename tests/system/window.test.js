// The stage window among other windows: focus, sizes, resizing by an edge, clicks on empty
// pixels, one program per session, and a place remembered off the screen. The real binary on a
// private X desktop (Xvfb, openbox, xcompmgr) with another window holding the focus. Later starts
// of the program read what the one before stored, changed on disk meanwhile.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Desktop, missingHost, failureShots, hostBinary, ScreenW, ScreenH, sleep, parseHex, endPids, processTree } from './harness.js';
import { WindowSizePresets } from '../../pages/assets/tables.js';

const W = 460;
const H = 360;
const Under = '2d5f8a';
const UnderRgb = parseHex(Under);
// On the cat's body, below the head and away from the edge bands.
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };

const skip = missingHost();

describe('the stage window on a desktop', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let stage = 0;

  const info = () => desk.windowInfo(stage);
  /** Waits until the stage's real X geometry satisfies `ok`; answers it. */
  const geometryUntil = (ok, what, ms = 4000) =>
    desk.until(
      async () => {
        const g = await info();
        return ok(g) ? g : null;
      },
      ms,
      what,
      50,
    ).catch(async (e) => {
      const g = await info();
      throw new Error(`${e.message}; the stage is ${g.width} × ${g.height} at ${g.x}, ${g.y}`);
    });
  const focused = async () => Number((await desk.run('xdotool', ['getwindowfocus'])).trim());

  const shot = failureShots('window', () => ({ desk, host }));

  /** Starts the program and waits for its stage to show; answers the first geometry seen. */
  const startStage = async () => {
    const started = await desk.startStage();
    ({ host, stage } = started);
    return started.info;
  };

  /** Starts the program again once a tray runs: its icon carries the program's name too. */
  const restartBesideTray = async () => {
    host = desk.startHost();
    stage = await desk.until(
      async () => {
        for (const id of await desk.findWindows('^Mewlin$', { visible: true }))
          if ((await desk.windowInfo(id)).width >= 300) return id;
        return null;
      },
      90000,
      'the stage did not show',
      20,
    );
  };

  before(async () => {
    desk = await Desktop.start();
    // Under the whole middle of the screen: it holds the focus and reports what reaches it.
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'never takes the keyboard: not when it appears, not when the cat is clicked',
    shot('focus', async () => {
      await startStage();
      // Drawn and set up (the page places its window 250 ms after loading).
      await sleep(2500);
      assert.equal(await focused(), pad.wid, 'the stage took the focus when it appeared');
      const g = await info();
      await desk.click(g.x + Body.x, g.y + Body.y, { holdMs: 150 });
      await sleep(500);
      assert.equal(await focused(), pad.wid, 'the stage took the focus when clicked');
      const keys = pad.lines.filter((l) => l.startsWith('key ')).length;
      await desk.key('a', 60);
      assert.ok(await pad.waitFor(/^key /, 2000) && pad.lines.filter((l) => l.startsWith('key ')).length > keys, 'typing did not reach the focused window');
    }),
  );

  it(
    'lets clicks on empty pixels through to the window beneath and keeps those on the cat',
    shot('shape', async () => {
      const g = await info();
      // Left of the cat, inside the stage and outside its edge bands: nothing is drawn there.
      const empty = { x: g.x + 40, y: g.y + Math.round(0.45 * H) };
      const img = await desk.grab({ x: empty.x - 3, y: empty.y - 3, w: 7, h: 7 });
      assert.deepEqual(img.pixel(3, 3), UnderRgb, 'the chosen point is not see-through');
      const presses = () => pad.lines.filter((l) => l.startsWith('press ')).length;
      // The shape follows the picture within a moment of drawing it.
      await sleep(600);
      let seen = presses();
      await desk.click(empty.x, empty.y, { holdMs: 100 });
      const through = await pad.waitFor(new RegExp(`^press 1 ${empty.x} ${empty.y}$`), 2000);
      assert.ok(through && presses() > seen, 'a click on an empty pixel did not reach the window beneath');

      seen = presses();
      await desk.click(g.x + Body.x, g.y + Body.y, { holdMs: 100 });
      await sleep(500);
      assert.equal(presses(), seen, 'a click on the cat reached the window beneath');
      const after = await info();
      assert.deepEqual([after.x, after.y], [g.x, g.y], 'the click moved the stage');
    }),
  );

  it(
    'takes every size F4 walks through, smaller ones included',
    shot('sizes', async () => {
      const start = WindowSizePresets.findIndex((p) => p.w === W && p.h === H);
      for (let i = 1; i <= WindowSizePresets.length; i++) {
        const want = WindowSizePresets[(start + i) % WindowSizePresets.length];
        await desk.stageKey('F4', 120);
        await geometryUntil((g) => g.width === want.w && g.height === want.h, `F4 did not give ${want.w} × ${want.h}`, 8000);
      }
    }),
  );

  it(
    'grows by the whole way the pointer drags the left edge',
    shot('left-edge', async () => {
      const g = await info();
      const from = { x: g.x + 3, y: g.y + Math.round(g.height / 2) };
      await desk.mouseMove(from.x, from.y);
      await sleep(80);
      await desk.mouseDown(1);
      await sleep(300);
      for (let i = 1; i <= 12; i++) {
        await desk.mouseMove(from.x - 10 * i, from.y);
        await sleep(40);
      }
      await sleep(400);
      await desk.mouseUp(1);
      const end = await geometryUntil((e) => e.width >= g.width + 118, `the window did not grow by 120 px from ${g.width}`);
      assert.ok(Math.abs(end.width - (g.width + 120)) <= 2, `grew to ${end.width} from ${g.width}`);
      assert.ok(Math.abs(end.x - (g.x - 120)) <= 2, `left edge at ${end.x}, from ${g.x}`);
      assert.equal(end.x + end.width, g.x + g.width, 'the right edge moved');
    }),
  );

  it(
    'runs once: a second start shows the running stage and ends',
    shot('single', async () => {
      const second = spawn(hostBinary, [], { env: desk.env, stdio: 'ignore' });
      desk.track(second, 'second host', true);
      const code = await Promise.race([new Promise((ok) => second.on('exit', (c) => ok(c))), sleep(20000).then(() => 'running')]);
      assert.equal(code, 0, 'the second start did not end at once with success');
      const stages = await desk.findWindows('^Mewlin$', { visible: true });
      assert.deepEqual(stages, [stage]);
    }),
  );

  it(
    'brings a place remembered off the screen back into view, and shows the stage there first',
    shot('off-screen', async () => {
      // Wait for the stored record to reach the disk, then end the program.
      await sleep(2500);
      await endPids(processTree(host.pid));
      const record = JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? '{}');
      // Left on a monitor to the right that is gone: 46 px of it would show.
      Object.assign(record, { winW: 400, winH: 320, winX: ScreenW - 46, winY: 200 });
      await desk.writeLocalStorage('mewlin-settings', JSON.stringify(record));

      // A classic XEmbed tray in the top right corner, for the next case: the program picks its
      // tray when it starts.
      desk.track(
        spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '100', '--height', '32'], {
          env: desk.env,
          stdio: 'ignore',
        }),
        'trayer',
      );
      await desk.until(async () => (await desk.findWindows('^panel$', { visible: true })).length > 0, 10000, 'trayer did not start');

      // The first geometry seen once the stage shows is already the final one.
      await restartBesideTray();
      const first = await info();
      await sleep(3000);
      const final = await info();
      assert.deepEqual([final.width, final.height], [400, 320], 'the stored smaller size was not taken');
      assert.ok(final.x >= 0 && final.x + final.width <= ScreenW && final.y >= 0 && final.y + final.height <= ScreenH, `off screen at ${final.x}, ${final.y}`);
      assert.deepEqual([final.x, final.y], [ScreenW - 400, 200]);
      assert.deepEqual([first.x, first.y, first.width, first.height], [final.x, final.y, final.width, final.height], 'the stage showed elsewhere first');
    }),
  );

  it(
    'shows and hides the stage on a middle click on its XEmbed tray icon',
    shot('tray-middle', async () => {
      // The icon: a small window of the program's name inside trayer's panel.
      const icon = await desk.until(
        async () => {
          for (const id of await desk.findWindows('^Mewlin$', { visible: true })) {
            const g = await desk.windowInfo(id);
            if (g.width <= 48 && g.y < 40) return g;
          }
          return null;
        },
        15000,
        'no tray icon in trayer',
      );
      const centre = { x: icon.x + Math.floor(icon.width / 2), y: icon.y + Math.floor(icon.height / 2) };
      const mapped = async () => (await info()).mapState;
      await desk.click(centre.x, centre.y, { button: 2, holdMs: 80 });
      await desk.until(async () => (await mapped()) === 'IsUnMapped', 3000, 'a middle click did not hide the stage');
      await desk.click(centre.x, centre.y, { button: 2, holdMs: 80 });
      await desk.until(async () => (await mapped()) === 'IsViewable', 3000, 'a second middle click did not show the stage');
    }),
  );

  it(
    'starts with the defaults from a record that would hide the cat or fill the screen, and stores it repaired',
    shot('bad-record', async () => {
      await endPids(processTree(host.pid));
      const record = JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? '{}');
      Object.assign(record, {
        opacity: 0, scale: 1e308, keyboardStyle: -1, secondCat: 'yes', winW: 30000, winH: 30000,
        winX: 100, winY: 100, catName: '喵'.repeat(400000),
      });
      await desk.writeLocalStorage('mewlin-settings', JSON.stringify(record));

      await restartBesideTray();
      const g = await geometryUntil((e) => e.width === W && e.height === H, `the stage is not ${W} × ${H}`, 8000);
      // The cat is drawn and seen: its body covers the window beneath.
      await desk.until(
        async () => {
          const body = await desk.grab({ x: g.x + Body.x - 2, y: g.y + Body.y - 2, w: 5, h: 5 });
          return body.pixel(2, 2).some((v, i) => v !== UnderRgb[i]);
        },
        5000,
        'the cat is not to be seen',
      );
      // A pat saves the record: repaired, whatever the stored one held. (The click's shape
      // follows the first pictures within a moment.)
      await sleep(1000);
      await desk.click(g.x + 0.5 * W, g.y + 0.63 * H - 62, { holdMs: 150 });
      const saved = await desk.until(
        async () => {
          const r = JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? '{}');
          return r.familiarity > 0 ? r : null;
        },
        10000,
        'the pat was not saved',
      );
      assert.deepEqual(
        [saved.opacity, saved.scale, saved.keyboardStyle, saved.secondCat, saved.winW, saved.winH, saved.catName],
        [1, 1, 0, false, W, H, '喵'.repeat(10)],
      );
    }),
  );
});
