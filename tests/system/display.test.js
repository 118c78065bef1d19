// The program and its X display: it starts on X whatever GDK_BACKEND the session sets, shows no
// engine menu on a right click, keeps the stage as it was through a window manager restart, and
// when the X server goes away it ends soon, with every key typed before in the stored records.
// The real program on a private X desktop, another window holding the focus.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, helper } from './harness.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const skip = missingHost();

/** After the last key: for the key sampling to see its release and the page to count it. */
const SettleMs = 300;
/** What ending may take once the server has gone; its own bound is 3 s. */
const EndWithinMs = 5000;
/** What a crash, Xlib's own exit or a GTK complaint leaves in the output. */
const CrashOutput = /XIO|fatal IO|Fatal IO|CRITICAL|Segmentation|core dumped|Aborted|terminate called/;

describe('the program and its X display', { skip: skip ?? false, timeout: 240000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let pad;

  const shot = failureShots('display', () => ({ desk, host }));

  /** The mapped children of the root window: a popup menu adds one. */
  const mappedTopWindows = async () => {
    const out = await desk.run('xwininfo', ['-root', '-children']);
    const ids = [...out.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map((m) => Number(m[1]));
    const mapped = [];
    for (const id of ids) {
      const info = await desk.windowInfo(id).catch(() => null);
      if (info?.mapState === 'IsViewable') mapped.push(id);
    }
    return mapped.sort((a, b) => a - b);
  };

  const focusPad = () => desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);

  /** Where the desktop's program for mail and web addresses writes what it was started with. */
  let opened = '';

  before(async () => {
    desk = await Desktop.start();
    // The desktop's program for mail and web addresses: one that writes down its environment.
    opened = join(desk.home, 'opened');
    mkdirSync(join(desk.home, 'data', 'applications'), { recursive: true });
    writeFileSync(
      join(desk.home, 'data', 'applications', 'recorder.desktop'),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'env > "$0.part"; echo "OPENED=$1" >> "$0.part"; mv "$0.part" "$0"' ${opened} %u\n` +
        'MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n',
    );
    writeFileSync(
      join(desk.home, 'config', 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n',
    );
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
    await focusPad();
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'starts on X although the session asks GTK for Wayland',
    shot('backend', async () => {
      // Sessions of wlroots compositors set this for everyone; the display here is X only.
      host = desk.startHost({ env: { GDK_BACKEND: 'wayland' } });
      stage = await desk.waitForWindow('^Mewlin$', { visible: true, timeoutMs: 90000 }).catch((e) => {
        throw new Error(`${e.message}\n${host.log()}`);
      });
      // The page sets its window up 250 ms after start.
      await sleep(1500);
      assert.equal((await desk.windowInfo(stage)).mapState, 'IsViewable');
    }),
  );

  it(
    'opens a link of a page with the user\'s environment, not with the program\'s own switches',
    shot('link', async () => {
      await focusPad();
      // F8 opens the about window, through the global keys; its first link is the mail address.
      await desk.stageKey('F8');
      const about = await desk.waitForWindow('^关于 喵趣$', { visible: true, timeoutMs: 15000 });
      await sleep(1500);
      await desk.run('xdotool', ['windowactivate', '--sync', String(about)]);
      await desk.key('Tab');
      await sleep(200);
      await desk.key('Return');
      await desk.until(() => existsSync(opened), 10000, 'the link opened nothing');
      const env = readFileSync(opened, 'utf8').split('\n');
      assert.ok(env.some((l) => l.startsWith('OPENED=mailto:')), env.join('\n'));
      assert.ok(env.includes('GDK_BACKEND=wayland'), 'the user\'s GDK_BACKEND');
      assert.deepEqual(env.filter((l) => /^(WEBKIT_|JSC_|GDK_GL=)/.test(l)), [], 'the program\'s own switches');
    }),
  );

  it(
    'shows no engine menu on a right click in a window',
    shot('menu', async () => {
      const about = await desk.waitForWindow('^关于 喵趣$', { visible: true, timeoutMs: 15000 });
      const a = await desk.windowInfo(about);
      const s = await desk.windowInfo(stage);
      // Inside the about window, away from the stage, whose own menu a right click opens.
      const at = { x: a.x + 30, y: a.y + 30 };
      assert.ok(at.x < s.x || at.x >= s.x + s.width || at.y < s.y || at.y >= s.y + s.height, 'the point is on the stage');
      const before = await mappedTopWindows();
      await desk.click(at.x, at.y, { button: 3 });
      await sleep(800);
      const after = await mappedTopWindows();
      assert.deepEqual(after.filter((id) => !before.includes(id)), [], 'a menu window appeared');
      // Leave the about window as it was found.
      await desk.run('xdotool', ['windowunmap', '--sync', String(about)]).catch(() => {});
      await desk.key('Escape');
    }),
  );

  it(
    'keeps the stage frameless, above, unfocusable and in place when the window manager restarts',
    shot('wm', async () => {
      await focusPad();
      const was = await desk.windowInfo(stage);
      desk.track(spawn('openbox', ['--sm-disable', '--replace'], { env: desk.env, stdio: 'ignore' }), 'openbox');
      // The old one lets go of the selection and the new one takes it.
      await sleep(1500);
      await desk.until(() => desk.ok(helper('xtest-key'), ['--owner', 'WM_S0']), 10000, 'openbox did not start again');
      await sleep(1000);
      const now = await desk.windowInfo(stage);
      assert.deepEqual([now.x, now.y, now.width, now.height, now.mapState], [was.x, was.y, was.width, was.height, 'IsViewable']);
      assert.equal(await desk.property(stage, '_NET_FRAME_EXTENTS'), '0, 0, 0, 0');
      assert.match(await desk.property(stage, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
      // A click on the stage leaves the keyboard where it was.
      await focusPad();
      await desk.click(now.x + now.width / 2, now.y + now.height * 0.7);
      await sleep(300);
      assert.equal(Number((await desk.run('xdotool', ['getwindowfocus'])).trim()), pad.wid);
    }),
  );

  it(
    'ends soon after the X server goes away, with the keys typed just before stored',
    shot('lost', async () => {
      await focusPad();
      const today = localDayKey(new Date());
      const storedKeys = async () => {
        const text = (await desk.readLocalStorage()).get('mewlin-telemetry');
        return text ? Number(JSON.parse(text).days?.[today]?.keys ?? 0) : 0;
      };
      // What the stage wrote so far (its writes wait up to 4 s).
      await sleep(4500);
      const before = await storedKeys();
      // 90 keys in 3 s, well inside the stage's 4 s write throttle at the end.
      const typed = Number((await desk.run(helper('xtest-key'), ['--type', '1800', '3', '24', 'a', 's', 'd'])).trim());
      assert.ok(typed >= 80, `typed only ${typed} keys`);
      await sleep(SettleMs);

      const ended = new Promise((ok) => host.child.once('exit', (code, signal) => ok(signal ?? code)));
      const xvfb = desk.procs.find((p) => p.name === 'Xvfb');
      assert.ok(xvfb, 'no X server to end');
      const t0 = Date.now();
      process.kill(xvfb.pid, 'SIGKILL');
      const code = await Promise.race([ended, sleep(EndWithinMs).then(() => 'still running')]);
      const ms = Date.now() - t0;
      // The storage process commits as its connection closes: read again until it has.
      const stored = await desk.until(
        async () => {
          const keys = await storedKeys();
          return keys >= before + typed ? keys : null;
        },
        3000,
        `stored ${await storedKeys()} keys, not ${before} + ${typed}`,
        200,
      ).catch(async (e) => {
        throw new Error(`${e.message}; ended after ${ms} ms\n${host.log()}`);
      });
      assert.equal(stored, before + typed);
      assert.equal(code, 0, `ended with ${code} after ${ms} ms\n${host.log()}`);
      assert.doesNotMatch(host.log(), CrashOutput);
      console.log(`# ended ${ms} ms after the X server; ${typed} keys typed, all stored`);
    }),
  );
});
