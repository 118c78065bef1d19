// The real program on disks that take no writes: a read-only or full cache folder must not keep
// the cat from starting (the tray still gets its icon), and a full data folder, where the
// pages' records live, is told on the stage. Each case mounts its own small tmpfs inside the
// desktop's home and removes it again, also when it fails; one desktop serves them all.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, missingHost, failureShots, IndicatorService, TrayItemPath, ScreenW, ScreenH, sleep, parseHex, parseRgba, over, cond } from './harness.js';
import { layoutKeys, KeyboardStyleTable } from '../../pages/assets/tables.js';

const W = 460;
const H = 360;
const Under = '5b4a7d';
const UnderRgb = parseHex(Under);
const LitRgb = over(parseRgba(KeyboardStyleTable[0].hi), over(parseRgba(KeyboardStyleTable[0].base), UnderRgb));
const Return = layoutKeys(W, H).find((k) => k.code === 13);
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };
/** The message panel over the window below (drawn at 94 % opacity), 300 px wide and centred. */
const PanelRgb = over([30, 32, 42, 0xf0 / 255], UnderRgb);
const PanelLeft = (W - 300) / 2;

/** Fills a file system until it takes no more. */
function fill(dir) {
  const fd = openSync(join(dir, 'filler'), 'w');
  const block = Buffer.alloc(4096, 1);
  try {
    for (;;) writeSync(fd, block);
  } catch (e) {
    if (/** @type {NodeJS.ErrnoException} */ (e).code !== 'ENOSPC') throw e;
  } finally {
    closeSync(fd);
  }
}

const canMount = () => spawnSync('mount', ['--version']).status === 0 && process.getuid?.() === 0;
const skip = missingHost() ?? (canMount() ? null : 'mounting a tmpfs needs root') ?? (existsSync(IndicatorService) ? null : `${IndicatorService} is missing (ayatana-indicator-application)`);

describe('the program on a full or read-only disk', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host = null;
  let pad;
  /** Mount points still mounted, for the clean-up after a failure. */
  const mounted = new Set();

  const shot = failureShots('storage', () => ({ desk, host }));

  /** A tmpfs of `size` at a new folder of the home: 'ro' mounted read-only, 'full' filled up. */
  const mountTmpfs = (name, kind) => {
    const dir = join(desk.home, name);
    mkdirSync(dir, { recursive: true });
    const r = spawnSync('mount', ['-t', 'tmpfs', '-o', `${kind === 'ro' ? 'ro,' : ''}size=256k,mode=0700`, 'tmpfs', dir], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`mount failed: ${r.stderr}`);
    mounted.add(dir);
    if (kind === 'full') fill(dir);
    return dir;
  };
  const unmount = (dir) => {
    if (!mounted.delete(dir)) return;
    // Lazily, so a web process that is still going cannot keep it.
    spawnSync('umount', ['-l', dir]);
  };

  /** Starts the program with `env`, waits for the stage to show and draw; answers where it is. */
  const startStage = async (env) => {
    host = desk.startHost({ env });
    const child = host.child;
    const stage = await desk.until(
      async () => {
        if (child.exitCode !== null) throw new Error(`the program ended (${child.exitCode}) without showing the stage`);
        return (await desk.findWindows('^Mewlin$', { visible: true }))[0];
      },
      60000,
      'the stage did not show',
      200,
    );
    const info = await desk.windowInfo(stage);
    const at = { x: info.x, y: info.y };
    const drawn = await desk.watch([cond({ x: at.x + Body.x - 10, y: at.y + Body.y - 10, w: 20, h: 20 }, UnderRgb, 6, 'differ', 400)], { timeoutMs: 30000 });
    assert.ok(drawn, 'the cat was not drawn');
    // The page sets its window up 250 ms after start; the other program keeps the focus.
    await sleep(800);
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
    return at;
  };

  const endHost = async () => {
    if (host) await desk.endHost(host);
    host = null;
  };

  /** The tray item's icon: a theme name, or a PNG file the tray host can read. */
  const trayIcon = async () => {
    const item = await desk.trayItem();
    const props = await desk.gdbus(item, TrayItemPath, 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem');
    return /'IconName': <'([^']*)'>/.exec(props)?.[1] ?? '';
  };

  before(async () => {
    desk = await Desktop.start();
    await desk.startTrayHost();
    pad = await desk.startClickpad({ x: 20, y: 20, w: ScreenW - 40, h: ScreenH - 40 }, Under);
  });

  after(async () => {
    if (host) await desk.endHost(host).catch(() => {});
    for (const dir of [...mounted]) unmount(dir);
    await desk?.stop();
  });

  for (const kind of /** @type {const} */ (['ro', 'full'])) {
    it(
      `starts with a ${kind === 'ro' ? 'read-only' : 'full'} cache folder, follows keys and shows its tray icon`,
      shot(`cache-${kind}`, async () => {
        const cache = mountTmpfs(`cache-${kind}`, kind);
        try {
          const at = await startStage({ XDG_CACHE_HOME: cache });
          const lit = await desk.watch([cond({ x: at.x + Return.x, y: at.y + Return.y, w: Return.w, h: Return.h }, LitRgb, 14, 'match', 40)], { press: ['Return', 60] });
          assert.ok(lit, 'the stage did not light the pressed key');
          const icon = await trayIcon();
          assert.ok(icon.startsWith('/') && !icon.startsWith(cache), `the tray icon "${icon}" is not a file outside the cache`);
          assert.deepEqual(readFileSync(icon).subarray(1, 4).toString(), 'PNG');
        } finally {
          await endHost();
          unmount(cache);
        }
      }),
    );
  }

  it(
    'says on the stage that records cannot be saved when the data folder is full',
    shot('data-full', async () => {
      const data = mountTmpfs('data-full', 'full');
      try {
        const at = await startStage({ XDG_DATA_HOME: data });
        const panelEdge = { x: at.x + PanelLeft + 2, y: at.y + H / 2 - 10, w: 8, h: 20 };
        // Checked a few seconds after start and then every 30 s while it stays full.
        const shown = await desk.watch([cond(panelEdge, PanelRgb, 10, 'match', 140)], { timeoutMs: 45000 });
        assert.ok(shown, 'no message panel on the stage');
      } finally {
        await endHost();
        unmount(data);
      }
    }),
  );
});
