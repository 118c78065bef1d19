// What fails around the program does not take the cat with it: a window destroyed by another
// program (as xkill and `xdotool windowclose` do) comes back, a killed web process is replaced
// with every page loaded again, a lost network process leaves storage working, a web process
// that keeps dying is given up on with one notice, and a stopped web process ends with the
// program. The real program on a private X desktop (Xvfb, openbox, xcompmgr) while another
// program holds the focus; the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, parseHex, parseRgba, over, cond, processTree, processName, alive } from './harness.js';
import { layoutKeys, KeyboardStyleTable } from '../../pages/assets/tables.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const W = 460;
const H = 360;
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
const style = KeyboardStyleTable[0];
const LitRgb = over(parseRgba(style.hi), over(parseRgba(style.base), UnderRgb));
const Enter = layoutKeys(W, H).find((r) => r.code === 13);
const Windows = [
  { key: 'F5', title: '^喵趣 · 设置$' },
  { key: 'F8', title: '^关于 喵趣$' },
  { key: 'F9', title: '^喵趣 · 数据与养成$' },
];
const NoticeTitle = '^喵趣 · 页面已停止$';

const skip = missingHost();

describe('surviving what fails around the program', { skip: skip ?? false, timeout: 420000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let at = { x: 0, y: 0 };

  const shot = failureShots('survive', () => ({ desk, host }));

  const webProcesses = () => processTree(host.pid).filter((p) => /^WebKitWebProces/.test(processName(p)));
  const networkProcess = () => processTree(host.pid).find((p) => /^WebKitNetworkPr/.test(processName(p)));
  const stageWindow = async () => (await desk.findWindows('^Mewlin$', { visible: true }))[0];
  const running = () => host.child.exitCode === null && host.child.signalCode === null;

  /** The stage's window, drawn, once it shows again; its place. */
  const stageBack = async (timeoutMs) => {
    const wid = await desk.until(stageWindow, timeoutMs, 'the stage did not come back', 100);
    await desk.until(
      async () => {
        const info = await desk.windowInfo(wid);
        const img = await desk.grab({ x: info.x, y: info.y, w: W, h: H });
        return img.count({ x: 0, y: 0, w: W, h: H }, UnderRgb, 6) < W * H * 0.9;
      },
      timeoutMs,
      'the stage shows no cat',
      200,
    );
    const info = await desk.windowInfo(wid);
    return { wid, info };
  };

  /** The Enter key lights on the stage standing at `at`. */
  const lightsEnter = async () => {
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
    const rect = { x: at.x + Enter.x, y: at.y + Enter.y, w: Enter.w, h: Enter.h };
    return desk.watch([cond(rect, LitRgb, 14, 'match', 40)], { press: ['Return', 60], timeoutMs: 3000 });
  };

  /** A window of the title shown with its page drawn: not one colour all over. */
  const shownDrawn = async (title, when = '') => {
    const wid = await desk.waitForWindow(title, { visible: true, timeoutMs: 15000 }).catch((e) => {
      throw new Error(`${when}: ${e.message}`);
    });
    await desk.until(
      async () => {
        const info = await desk.windowInfo(wid);
        const img = await desk.grab({ x: info.x, y: info.y, w: info.width, h: info.height });
        const corner = img.pixel(2, 2);
        return img.count({ x: 0, y: 0, w: info.width, h: info.height }, corner, 4) < info.width * info.height * 0.95;
      },
      15000,
      `${title} shows no page`,
      200,
    );
    return wid;
  };

  /** No GLib critical, GTK warning about a dead view or X error in the host's output. */
  const quietLog = () => {
    const bad = /CRITICAL|X Window System error|assertion/.exec(host.log());
    assert.equal(bad, null, `the host complained:\n${host.log().slice(-3000)}`);
  };

  const start = async () => {
    ({ host } = await desk.startStage());
    ({ info: { x: at.x, y: at.y } } = await stageBack(30000));
    // The page sets its window up 250 ms after start.
    await sleep(800);
    ({ info: { x: at.x, y: at.y } } = await stageBack(5000));
  };

  before(async () => {
    desk = await Desktop.start();
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    await start();
  });

  after(async () => {
    // A case that failed may have left a web process stopped.
    for (const p of host ? processTree(host.pid) : []) {
      try {
        process.kill(p, 'SIGCONT');
      } catch {}
    }
    await desk?.stop();
  });

  it(
    'builds the stage again where it stood when another program destroys its window',
    shot('stage', async () => {
      const before = await stageWindow();
      const size = (await desk.windowInfo(before)).width;
      await desk.run('xdotool', ['windowclose', String(before)]);
      const { wid, info } = await stageBack(5000);
      assert.notEqual(wid, before, 'the same window');
      assert.ok(running(), `the host ended:\n${host.log()}`);
      assert.deepEqual([info.x, info.y, info.width], [at.x, at.y, size], 'the stage came back elsewhere or in another size');
      assert.match(await desk.property(wid, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
      assert.equal(await desk.property(wid, '_NET_FRAME_EXTENTS'), '0, 0, 0, 0');
      // The new page has set its window up and hears the keys.
      await sleep(1000);
      assert.ok(await lightsEnter(), 'the Enter key did not light on the new stage');
      quietLog();
    }),
  );

  it(
    'shows a settings, about or dashboard window destroyed from outside anew, with its page',
    shot('windows', async () => {
      for (const { key, title } of Windows) {
        await desk.stageKey(key, 60);
        const first = await shownDrawn(title, 'first show');
        await desk.run('xdotool', ['windowclose', String(first)]);
        await desk.until(async () => (await desk.findWindows(title, { visible: true })).length === 0, 5000, `${title} still shows`);
        await sleep(500);
        await desk.stageKey(key, 60);
        const again = await shownDrawn(title, 'shown again');
        assert.notEqual(again, first, `${title}: the same window`);
        // Closed as its close button does: hidden.
        await desk.run('wmctrl', ['-i', '-c', String(again)]);
        await desk.until(async () => (await desk.findWindows(title, { visible: true })).length === 0, 5000, `${title} did not close`);
      }
      // Events still reach every page, and none goes to a view that is gone.
      for (let i = 0; i < 5; i++) await desk.key('a', 40);
      await sleep(1000);
      assert.ok(running(), `the host ended:\n${host.log()}`);
      quietLog();
    }),
  );

  it(
    'loads every page again in a new web process when the web process is killed',
    shot('web', async () => {
      const [old] = webProcesses();
      assert.ok(old, 'no web process');
      process.kill(old, 'SIGKILL');
      await desk.until(() => webProcesses().some((p) => p !== old), 5000, 'no new web process', 100);
      await stageBack(5000);
      assert.deepEqual((await desk.windowInfo(await stageWindow())).x, at.x, 'the stage moved');
      await sleep(1000);
      assert.ok(await lightsEnter(), 'the Enter key did not light after the web process was replaced');
      // The secondary windows' pages came back too.
      await desk.stageKey('F5', 60);
      const settings = await desk.waitForSettings(15000);
      await desk.run('wmctrl', ['-i', '-c', String(settings)]);
      assert.equal(webProcesses().length, 1, `web processes: ${webProcesses()}`);
      quietLog();
    }),
  );

  it(
    'keeps storing the records when the network process is lost',
    shot('network', async () => {
      const today = localDayKey(new Date());
      const keys = async () => Number(JSON.parse((await desk.readLocalStorage()).get('mewlin-telemetry') ?? '{}').days?.[today]?.keys ?? 0);
      const net = networkProcess();
      assert.ok(net, 'no network process');
      process.kill(net, 'SIGKILL');
      await sleep(500);
      const before = await keys();
      await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
      for (let i = 0; i < 6; i++) await desk.key('s', 50);
      await desk.until(async () => (await keys()) >= before + 6, 15000, `the key count did not grow by 6 from ${before}`, 500);
    }),
  );

  it(
    'ends its web process with it, even one that is stopped',
    shot('stopped', async () => {
      const tree = processTree(host.pid);
      for (const p of webProcesses()) process.kill(p, 'SIGSTOP');
      const ended = new Promise((ok) => host.child.once('exit', ok));
      process.kill(host.pid, 'SIGTERM');
      await Promise.race([ended, sleep(6000)]);
      assert.ok(!running(), 'the host did not end');
      await desk.until(() => tree.filter(alive).length === 0, 5000, `left behind: ${tree.filter(alive).map(processName)}`, 100);
    }),
  );

  it(
    'stops reloading after three losses within a minute and says so once',
    shot('looping', async () => {
      await start();
      for (let i = 0; i < 3; i++) {
        const [web] = webProcesses();
        assert.ok(web, `no web process before loss ${i + 1}`);
        process.kill(web, 'SIGKILL');
        if (i === 2) break;
        await desk.until(() => webProcesses().some((p) => p !== web), 5000, `no new web process after loss ${i + 1}`, 100);
        // Up and hearing keys before it is killed again: WebKit's own process launch ends the
        // program when the process it launches dies before it has said hello, and the stage
        // shows its last picture until the new page draws.
        await desk.until(async () => (await lightsEnter().catch(() => null)) && (await sleep(600), true), 15000, `the page did not come back after loss ${i + 1}`, 600);
      }
      const notice = await desk.waitForWindow(NoticeTitle, { visible: true, timeoutMs: 5000 });
      await sleep(2000);
      assert.deepEqual(webProcesses(), [], 'a web process was started again');
      assert.equal((await desk.findWindows(NoticeTitle, { visible: true })).length, 1, 'more than one notice');
      assert.ok(running(), 'the host ended');

      // Its default answer loads the pages again.
      await desk.run('xdotool', ['windowfocus', '--sync', String(notice)]);
      await desk.run('xdotool', ['key', '--window', String(notice), 'Return']);
      await desk.until(() => webProcesses().length === 1, 5000, 'the pages were not loaded again', 100);
      await stageBack(5000);
      await sleep(1000);
      assert.ok(await lightsEnter(), 'the Enter key did not light after reloading');
    }),
  );
});
