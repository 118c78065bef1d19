// Global input on a real desktop: presses in a window lying over the stage, a press the page
// hears of late, keys of non-US layouts, and function keys held with a modifier. One host runs for the whole file on a private X desktop (Xvfb, openbox,
// xcompmgr) while another program holds the focus; the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, ScreenW, ScreenH, sleep, parseHex, over, cond, helper, processTree, processName } from './harness.js';
import { layoutKeys } from '../../pages/assets/tables.js';
import { localDayKey } from '../../pages/assets/telemetry.js';

const W = 460;
const H = 360;
/** The window under the stage, one colour, so a lit key's colour is known exactly. */
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
/** The pad of the paw that strikes a key: on a narrow key it hides most of the key's light. */
const PawRgb = [210, 141, 151];
/** The stage menu's panel over the window below. */
const PanelRgb = over([30, 32, 42, 0xf0 / 255], UnderRgb);

/** Stage-local rectangle of the window laid over the stage's left part, above the keyboard. */
const Cover = { x: -110, y: 30, w: 260, h: 220 };
/** A stage point under that window, and one on the cat's body that the stage keeps. */
const Covered = { x: 100, y: 200 };
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };

const keyRect = (code) => {
  const k = layoutKeys(W, H).find((r) => r.code === code);
  if (!k) throw new Error(`no drawn key ${code}`);
  return k;
};

const skip = missingHost();

describe('global input on an X desktop', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let cover;
  let stage = 0;
  let at = { x: 0, y: 0 };

  const onScreen = (p) => ({ x: at.x + p.x, y: at.y + p.y });
  const screenRect = (r) => ({ x: at.x + r.x, y: at.y + r.y, w: r.w, h: r.h });
  const stagePlace = async () => {
    const info = await desk.windowInfo(stage);
    return { x: info.x, y: info.y };
  };

  const shot = failureShots('input', () => ({ desk, host }));

  before(async () => {
    desk = await Desktop.start();
    await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    ({ host, stage, at } = await desk.startStage());
    await desk.watch([cond(screenRect({ x: Body.x - 10, y: Body.y - 10, w: 20, h: 20 }), UnderRgb, 6, 'differ', 400)], {
      timeoutMs: 30000,
    });
    // The page sets its window up 250 ms after start.
    await sleep(800);
    at = await stagePlace();

    // Another program over the stage's left part, kept above like the stage and raised over
    // it, holding the focus.
    cover = await desk.startClickpad(screenRect(Cover), 'c04040');
    await desk.run(helper('xtest-key'), ['--above', String(cover.wid)]);
    await desk.run('xdotool', ['windowactivate', '--sync', String(cover.wid)]);
    await desk.run('xdotool', ['windowraise', String(cover.wid)]);
    const p = onScreen(Covered);
    await desk.until(
      async () => {
        const img = await desk.grab({ x: p.x, y: p.y, w: 1, h: 1 });
        return img.pixel(0, 0).join() === parseHex('c04040').join();
      },
      5000,
      'the covering window did not come over the stage',
    );
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'leaves the stage alone when a press-drag or a right click lands in a window lying over it',
    shot('covered', async () => {
      const from = onScreen(Covered);
      await desk.mouseMove(from.x, from.y);
      await sleep(80);
      await desk.mouseDown(1);
      await sleep(300);
      for (let i = 1; i <= 6; i++) {
        await desk.mouseMove(from.x + 10 * i, from.y + 5 * i);
        await sleep(30);
      }
      await sleep(200);
      await desk.mouseUp(1);
      await sleep(300);
      assert.ok(await cover.waitFor(new RegExp(`^press 1 ${from.x} ${from.y}$`)), 'the covering window did not get the press');
      assert.deepEqual(await stagePlace(), at, 'the stage moved');

      await desk.click(from.x, from.y, { button: 3, holdMs: 120 });
      const menu = await desk.watch([cond(screenRect({ x: 380, y: 60, w: 40, h: 40 }), PanelRgb, 8, 'match', 1000)], { timeoutMs: 1200 });
      assert.equal(menu, null, 'the stage menu opened');
    }),
  );

  it(
    'still carries the stage when the cat is dragged where nothing lies over it',
    shot('uncovered', async () => {
      at = await stagePlace();
      const from = onScreen(Body);
      await desk.mouseMove(from.x, from.y);
      await sleep(80);
      await desk.mouseDown(1);
      await sleep(300);
      for (let i = 1; i <= 5; i++) {
        await desk.mouseMove(from.x + 10 * i, from.y - 4 * i);
        await sleep(30);
      }
      await sleep(200);
      await desk.mouseUp(1);
      await sleep(300);
      const end = await stagePlace();
      assert.deepEqual([end.x - at.x, end.y - at.y], [50, -20]);
      at = end;
    }),
  );

  it(
    'does not follow the pointer when the page hears of a press on the cat only after its release',
    shot('late-press', async () => {
      at = await stagePlace();
      // A page that was busy (a message box open) handles the press after the button is up.
      const web = processTree(host.pid).filter((pid) => processName(pid).startsWith('WebKitWebProces'));
      assert.ok(web.length > 0, 'no web process');
      const from = onScreen(Body);
      await desk.mouseMove(from.x, from.y);
      await sleep(80);
      for (const pid of web) process.kill(pid, 'SIGSTOP');
      try {
        await desk.mouseDown(1);
        await sleep(150);
        await desk.mouseUp(1);
        await sleep(100);
      } finally {
        for (const pid of web) process.kill(pid, 'SIGCONT');
      }
      await sleep(800);
      for (let i = 1; i <= 5; i++) {
        await desk.mouseMove(from.x + 16 * i, from.y + 8 * i);
        await sleep(40);
      }
      await sleep(300);
      assert.deepEqual(await stagePlace(), at, 'the stage followed a pointer with no button held');
    }),
  );

  it(
    'gives every key of German and French layouts one event, on the drawn key at its place',
    shot('layouts', async () => {
      at = await stagePlace();
      const today = localDayKey(new Date());
      const keysToday = async () => {
        const text = (await desk.readLocalStorage()).get('mewlin-telemetry');
        return text ? Number(JSON.parse(text).days?.[today]?.keys ?? 0) : 0;
      };
      const before = await keysToday();
      // [layout, keysym, drawn key the paw strikes]; the ISO key is the left Shift beside it.
      const cases = [
        ['de', 'adiaeresis', 222],
        ['de', 'ssharp', 189],
        ['de', 'dollar', 52],
        ['de', 'exclam', 49],
        ['de', 'less', 16],
        ['fr', 'ugrave', 222],
        ['fr', 'dollar', 221],
        ['fr', 'exclam', 191],
        ['fr', 'parenright', 189],
        ['fr', 'less', 16],
      ];
      let layout = '';
      const missed = [];
      for (const [name, keysym, code] of cases) {
        if (name !== layout) {
          await desk.run('setxkbmap', ['-layout', name]);
          layout = name;
          await sleep(700);
        }
        const struck = await desk.watch([cond(screenRect(keyRect(code)), PawRgb, 12, 'match', 20)], { press: [keysym, 60], timeoutMs: 4000 });
        if (!struck) missed.push(`${name} ${keysym} → ${code}`);
        await sleep(500);
      }
      await desk.run('setxkbmap', ['-layout', 'us']);
      assert.deepEqual(missed, [], 'keys the paw did not strike');

      // The stage writes its records every few seconds; the web view puts them on disk later.
      await desk.until(async () => (await keysToday()) >= before + cases.length, 15000, `today's key count did not grow by ${cases.length} from ${before}`, 500);
      await sleep(3000);
      assert.equal(await keysToday(), before + cases.length, 'a key gave more than one event');
    }),
  );

  // Last, since F4 changes the stage's size that the cases above draw on.
  it(
    'leaves a function key pressed with Ctrl or Shift held to the program that has the focus',
    shot('modifiers', async () => {
      const size = async () => {
        const info = await desk.windowInfo(stage);
        return [info.width, info.height];
      };
      const chord = async (modifier, key) => {
        await desk.run('xdotool', ['keydown', modifier]);
        await sleep(40);
        await desk.run('xdotool', ['keydown', key]);
        await sleep(60);
        await desk.run('xdotool', ['keyup', key]);
        await desk.run('xdotool', ['keyup', modifier]);
      };
      assert.deepEqual(await size(), [W, H]);
      for (const modifier of ['ctrl', 'shift']) {
        await chord(modifier, 'F4');
        await sleep(1000);
        assert.deepEqual(await size(), [W, H], `${modifier}+F4 resized the stage`);
      }
      // The same key alone, pressed over the stage, is the shortcut: the next size.
      const back = await desk.pointAtStage();
      await desk.run('xdotool', ['keydown', 'F4']);
      await sleep(60);
      await desk.run('xdotool', ['keyup', 'F4']);
      await back();
      await desk.until(async () => (await size()).join() === '520,400', 4000, 'F4 alone did not step the size', 200);
    }),
  );
});
