// Keys on a real desktop while another program holds the focus: every press of a quick repeat
// counts, and a function key is the cat's only while the pointer is over the stage, and then
// the focused program does not get it. One host runs for the whole file on a private X desktop
// (Xvfb, openbox, xcompmgr); the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, SettingsTitle, sleep, helper } from './harness.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const skip = missingHost();

describe('keys on an X desktop', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;
  let stage = 0;

  const shot = failureShots('keys', () => ({ desk, host }));
  const today = localDayKey(new Date());
  const keysToday = async () => {
    const text = (await desk.readLocalStorage()).get('mewlin-telemetry');
    return text ? Number(JSON.parse(text).days?.[today]?.keys ?? 0) : 0;
  };
  /** The key presses the focused program has had. */
  const padKeys = () => pad.lines.filter((l) => l.startsWith('key ')).length;
  const focusPad = () => desk.run('xdotool', ['windowfocus', '--sync', String(pad.wid)]);
  /** A point of the focused program away from the stage. */
  const elsewhere = { x: 60, y: 60 };

  before(async () => {
    desk = await Desktop.start();
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
    ({ host, stage } = await desk.startStage());
    // The page starts, tells the host its shortcut mode and sets its window up.
    await sleep(2000);
    await focusPad();
    await desk.until(() => pad.lines.includes('focus in'), 5000, 'the other program did not take the focus');
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'counts every press of keys repeated every 10 ms, while the pointer moves',
    shot('repeats', async () => {
      await desk.pointerTo(elsewhere.x, elsewhere.y);
      const before = await keysToday();
      // The pointer circles far from the stage meanwhile, so raw motion and keys interleave.
      const circling = spawn(helper('xtest-key'), ['--pointer', '4', '200', '200', '80'], { env: desk.env, stdio: 'ignore' });
      desk.track(circling, 'pointer');
      // 200 of one key, then 200 letters of words with doubled letters, each a 10 ms period
      // with the key held 3 ms.
      await desk.run(helper('xtest-key'), ['--type', '6000', '2', '3', 'a']);
      await desk.run(helper('xtest-key'), ['--type', '6000', '2', '3', ...'bookkeepercoffee'.split(''), 'l', 'l', 'a', 'm', 'a']);
      await new Promise((ok) => (circling.exitCode === null ? circling.once('exit', ok) : ok()));
      // The stage writes its records every few seconds; the web view puts them on disk later.
      await desk.until(async () => (await keysToday()) >= before + 400, 20000, `today's key count did not grow by 400 from ${before}`, 500);
      await sleep(4500);
      assert.equal(await keysToday(), before + 400, 'a press was counted more than once');
      assert.ok(padKeys() >= 400, 'the focused program did not get the typing');
    }),
  );

  it(
    'leaves F5 to the focused program while the pointer is elsewhere, and opens no settings',
    shot('elsewhere', async () => {
      await desk.pointerTo(elsewhere.x, elsewhere.y);
      await sleep(200);
      const seen = padKeys();
      await desk.key('F5', 60);
      await desk.until(() => padKeys() > seen, 3000, 'F5 did not reach the focused program');
      await sleep(1500);
      assert.deepEqual(await desk.findWindows(SettingsTitle, { visible: true }), [], 'F5 opened the settings too');
    }),
  );

  it(
    'takes F5 while the pointer is over the stage: the settings open and the focused program gets nothing',
    shot('over', async () => {
      // From a desktop without the settings window, the other program focused.
      for (const wid of await desk.findWindows(SettingsTitle, { visible: true }))
        await desk.run('wmctrl', ['-i', '-c', `0x${wid.toString(16)}`]);
      await desk.until(async () => (await desk.findWindows(SettingsTitle, { visible: true })).length === 0, 5000, 'the settings window stayed');
      await focusPad();
      const info = await desk.windowInfo(stage);
      await desk.pointerTo(info.x + info.width / 2, info.y + 20);
      await sleep(200);
      const seen = padKeys();
      await desk.key('F5', 60);
      await desk.waitForWindow(SettingsTitle, { visible: true, timeoutMs: 10000 });
      await sleep(500);
      assert.equal(padKeys(), seen, 'the focused program got F5 as well');
      // Taken only while the pointer is there: away from the stage the keys are the user's again.
      await focusPad();
      await desk.pointerTo(elsewhere.x, elsewhere.y);
      await sleep(200);
      await desk.key('F6', 60);
      await desk.until(() => padKeys() > seen, 3000, 'F6 did not reach the focused program after the pointer left');
    }),
  );
});
