// Quitting keeps every count: keys typed into another program just before the program is
// told to end are in the stored records once it has ended, whether the session ends it
// (SIGTERM) or the tray's "退出" does; hiding the stage writes them too. Two starts of the real
// program on one profile.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, helper, TrayItemPath } from './harness.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const skip = missingHost();

/** Key presses per growth point. */
const KeysPerExp = 10;
/** Growth's bonus for the first frame of a day. */
const DailyExp = 20;
/**
 * After the last key: long enough for the key sampling to see its release and the event to
 * reach the page on a busy machine, far shorter than the stage's 4 s write throttle.
 */
const SettleMs = 300;
/** What the program may take to end once told; its own bound is about 2 s. */
const EndWithinMs = 5000;

describe('quitting on an X desktop', { skip: skip ?? false, timeout: 240000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let pad;

  const shot = failureShots('quit', () => ({ desk, host }));

  /** Starts the program and waits until the stage has drawn and set its window up. */
  const start = async () => {
    ({ host } = await desk.startStage());
    await sleep(1500);
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
  };

  /**
   * Types keys into the focused window for three seconds, each held long enough for the 8 ms
   * key sampling to see it on a busy machine; answers how many.
   */
  const type = async () => Number((await desk.run(helper('xtest-key'), ['--type', '400', '3', '90', 'a', 's', 'd'])).trim());

  /** Answers how the program ended and after how long, once `end` has told it to. */
  const ending = async (end) => {
    const ended = new Promise((ok) => host.child.once('exit', (code, signal) => ok(signal ?? code)));
    const t0 = Date.now();
    await end();
    const code = await Promise.race([ended, sleep(EndWithinMs).then(() => 'still running')]);
    return { code, ms: Date.now() - t0 };
  };

  /** Today's stored key count and growth. */
  const stored = async () => {
    // Right after an exit the web view's storage process may still be closing the database,
    // and a read then finds nothing: read again.
    const items = await desk.until(
      async () => {
        const read = await desk.readLocalStorage();
        return read.has('mewlin-telemetry') && read.has('mewlin-growth') && read;
      },
      3000,
      'the stored records cannot be read',
      200,
    );
    const telemetry = JSON.parse(items.get('mewlin-telemetry'));
    const growth = JSON.parse(items.get('mewlin-growth'));
    return { keys: telemetry.days?.[localDayKey(new Date())]?.keys ?? 0, exp: growth.exp ?? 0 };
  };

  before(async () => {
    desk = await Desktop.start();
    await desk.startTrayHost();
    pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'keeps the keys typed up to SIGTERM, up to hiding the stage and up to the tray\'s "退出"',
    shot('counts', async () => {
      await start();
      const first = await type();
      assert.ok(first >= 15, `typed only ${first} keys`);
      await sleep(SettleMs);
      const term = await ending(async () => host.child.kill('SIGTERM'));
      assert.equal(term.code, 0, `SIGTERM: ${term.code}\n${host.log()}`);
      assert.deepEqual(await stored(), { keys: first, exp: DailyExp + Math.floor(first / KeysPerExp) }, 'after SIGTERM');

      // The key counter towards the next growth point starts afresh with every start.
      await start();
      const item = await desk.trayItem();
      const layout = await desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
      const entry = (label) => {
        const id = new RegExp(`<\\((\\d+), \\{[^}]*'label': <'${label}'>`).exec(layout)?.[1];
        assert.ok(id, `no tray entry "${label}"`);
        return () => desk.gdbus(item, `${TrayItemPath}/Menu`, 'com.canonical.dbusmenu.Event', id, 'clicked', '<0>', '0');
      };
      const toggle = entry('显示 / 隐藏');
      const quitEntry = entry('退出');
      const expOf = (...counts) => DailyExp + Math.floor(first / KeysPerExp) + Math.floor(counts.reduce((a, b) => a + b) / KeysPerExp);

      // Hiding the stage writes at once, well inside the 4 s throttle.
      const second = await type();
      await sleep(SettleMs);
      await toggle();
      await desk.until(
        async () => (await stored()).keys === first + second,
        1500,
        `hiding the stage did not write the ${second} keys typed since the start`,
        100,
      );

      // Keys still count while the stage is hidden.
      const third = await type();
      await sleep(SettleMs);
      const quit = await ending(quitEntry);
      assert.equal(quit.code, 0, `"退出": ${quit.code}\n${host.log()}`);
      assert.deepEqual(await stored(), { keys: first + second + third, exp: expOf(second, third) }, 'after "退出"');
    }),
  );
});
