// The stage page with the fake host: start-up, input routing, shortcuts, tray and
// settings events, the speech preview, the update message box and the overlays. Stage 460 × 360.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser, chromiumOnly } from './harness.js';
import { installFakeHost, sendEvent, hostCalls, setHostResult, failHostCommand } from './fakeHost.js';
import { openStage, frames, afterStartup, input, storedSettings, pixel, shownMessage, waitMessage } from './stageHarness.js';
import { findKeyRect, KeyboardStyleTable } from '../../pages/assets/tables.js';
import { MenuGroups } from '../../pages/assets/menu.js';

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

const W = 460;
const H = 360;
/** The first cat's head at scale 1: centre (0.5 W, 0.63 H − 62). */
const HEAD = { lx: 230, ly: 0.63 * H - 62 };
/** On the stage, away from the edges, the head and the menu panel. */
const PLAIN = { lx: 60, ly: 200 };

/** "rgba(r,g,b,a)" → [r, g, b, a]. */
const rgba = (text) => text.match(/[\d.]+/g).map(Number);
/** Source-over compositing of [r, g, b, a] colours. */
function over(top, bottom) {
  const a = top[3] + bottom[3] * (1 - top[3]);
  return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a).concat(a);
}

const send = (page, kind, fields) => sendEvent(page, 'input-event', input(kind, fields));
const state = (page) =>
  page.evaluate(() => {
    const s = /** @type {any} */ (window).__stage;
    const m = s.model;
    return {
      activeCode: m.activeCode, idleMs: m.idleMs, demoLock: m.demoLock, pose: m.pose,
      keyboardStyle: m.keyboardStyle, keyboardColor: m.keyboardColor, secondCat: m.secondCat,
      twoCatSplit: m.twoCatSplit, interaction: m.interaction, familiarity: m.familiarity,
      sauce: m.sauce, opacity: m.opacity, windowSize: s.windowSize, rememberedPos: s.rememberedPos,
      clickThrough: s.clickThrough, menuOpen: s.menu.menuOpen, moveDragging: s.moveDragging,
      resizeEdge: s.resizeEdge, speechOn: s.speech.options.on,
    };
  });
const today = (page) =>
  page.evaluate(() => {
    const s = /** @type {any} */ (window).__stage;
    const day = s.telemetry.record.days[s.telemetry.record.lastDay] ?? {};
    return { keys: day.keys ?? 0, clicks: day.clicks ?? 0, pets: day.pets ?? 0, growthPets: s.growth.record.totalPets };
  });
const callsOf = async (page, cmd) => (await hostCalls(page, cmd)).map((c) => c.args);
/** The host calls but the input shape, which follows every repaint, and the update check 8 s after start. */
// Queries (the input source at 4 s, the updater's support at 8 s) change no window.
const windowCalls = async (page) =>
  (await hostCalls(page)).filter((c) => c.cmd !== 'set_input_shape' && c.cmd !== 'check_update' && !c.cmd.startsWith('get_'));
const waitCalls = (page, cmd, n) =>
  page.waitForFunction(([c, k]) => /** @type {any} */ (window).__fakeHost.calls(c).length >= k, [cmd, n]);

// Each case has its own browser context, so they run side by side.
describe('stage page', { concurrency: 3 }, () => {
  test('start-up: window set up from the record, opacity, labels, menu closed; F4 leaves a custom size for 360 × 280', async () => {
    const { page, errors, close } = await openStage(env, {
      settings: { winW: 500, winH: 300, winX: 40, winY: 50, opacity: 0.5, speechOn: false },
    });
    await waitCalls(page, 'move_window', 1);
    const calls = (await hostCalls(page)).map((c) => [c.cmd, c.args]);
    const setup = calls.filter(([cmd]) => ['init_transparency', 'set_window_size', 'move_window'].includes(cmd));
    assert.deepEqual(setup, [
      ['init_transparency', {}],
      ['set_window_size', { width: 500, height: 300 }],
      ['move_window', { x: 40, y: 50 }],
    ]);
    assert.ok(calls.some(([cmd]) => cmd === 'get_autostart'));
    const look = await page.evaluate(() => ({
      opacity: document.getElementById('stage')?.style.opacity,
      menuOpacity: getComputedStyle(/** @type {Element} */ (document.querySelector('.mewlin-menu'))).opacity,
      canvases: [...document.querySelectorAll('#stage canvas')].map((c) => [c.id, c.width, c.height]),
      label: document.querySelector('[data-act="winsize"]')?.textContent,
    }));
    assert.deepEqual(look, {
      opacity: '0.5',
      menuOpacity: '1',
      canvases: [['scene', 460, 360]],
      label: '窗口大小：500×300',
    });
    assert.equal((await state(page)).menuOpen, false);

    await send(page, 'key', { code: 115, over: true });
    await waitCalls(page, 'set_window_size', 2);
    assert.deepEqual((await callsOf(page, 'set_window_size')).at(-1), { width: 360, height: 280 });
    assert.deepEqual((await state(page)).windowSize, { w: 360, h: 280 });
    assert.deepEqual([(await storedSettings(page)).winW, (await storedSettings(page)).winH], [360, 280]);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the canvas and the keyboard bitmap follow the window size and the device pixel ratio', { skip: chromiumOnly('device scale emulation') }, async () => {
    const ctx = await env.browser.newContext({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 2 });
    await installFakeHost(ctx);
    const page = await ctx.newPage();
    await page.goto(`${env.url}/index.html`);
    await page.waitForFunction(() => /** @type {any} */ (window).__stage?.frames > 1);
    const sizes = () =>
      page.evaluate(() => {
        const s = /** @type {any} */ (window).__stage;
        return [s.W, s.H, ...[document.getElementById('scene'), s.keyboardLayer].flatMap((c) => [
          c.width, c.height, c.getContext('2d')?.getTransform().a,
        ])];
      });
    assert.deepEqual(await sizes(), [400, 300, 800, 600, 2, 800, 600, 2]);
    await page.setViewportSize({ width: 333, height: 251 });
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.W === 333);
    assert.deepEqual(await sizes(), [333, 251, 666, 502, 2, 666, 502, 2]);
    await ctx.close();
  });

  test('a key lights its key on the keyboard and brings the paw onto it', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const A = findKeyRect(65, W, H);
    const L = findKeyRect(76, W, H);
    const probe = [A.x + 3, A.y + A.h / 2];
    const paw = [A.x + A.w / 2 + 8, A.y + A.h / 2 + 2];
    const elsewhere = [L.x + 3, L.y + 3];
    assert.ok((await pixel(page, 'scene', ...paw))[3] < 255, 'only the see-through key there before');
    await send(page, 'key', { code: 65 });
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.model.activeCode === 65);
    // Keep it lit while the pixels are read, however slow the machine.
    await page.evaluate(() => {
      /** @type {any} */ (window).__stage.model.activeUntil = performance.now() + 60000;
    });
    await frames(page, 2);
    const lit = await pixel(page, 'keyboard', ...probe);
    const [style] = KeyboardStyleTable;
    const hi = over(rgba(style.hi), rgba(style.base));
    lit.slice(0, 3).forEach((v, i) => assert.ok(Math.abs(v - hi[i]) <= 3, `lit key ${lit} ≠ ${hi}`));
    const glove = await pixel(page, 'scene', ...paw);
    assert.ok(glove[3] === 255 && glove[0] < 90, `paw on the key: ${glove}`);
    // The stage shows the keyboard under the cats: away from the paw, as the bitmap has it.
    assert.deepEqual(await pixel(page, 'scene', ...elsewhere), await pixel(page, 'keyboard', ...elsewhere));
    await close();
  });

  test('function keys act when the key is the stage\'s (or in any program, as chosen) and never reach the cat', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const stored = () => storedSettings(page);
    // [key, code, check after the press]
    const cases = [
      ['F3', 114, async (s) => {
        assert.equal(s.keyboardStyle, 1);
        assert.equal(s.keyboardColor, KeyboardStyleTable[1].base);
        assert.equal((await stored()).keyboardStyle, 1);
      }],
      ['F4', 115, async (s) => {
        assert.deepEqual(s.windowSize, { w: 520, h: 400 });
        await waitCalls(page, 'set_window_size', 2);
        assert.deepEqual((await callsOf(page, 'set_window_size')).at(-1), { width: 520, height: 400 });
        assert.equal((await stored()).winW, 520);
      }],
      ['F5', 116, () => waitCalls(page, 'show_settings', 1)],
      ['F6', 117, async (s) => {
        assert.equal(s.secondCat, true);
        assert.equal((await stored()).secondCat, true);
      }],
      ['F7', 118, async (s) => {
        assert.equal(s.interaction, 'back');
        assert.equal((await stored()).interaction, 'back');
      }],
      ['F8', 119, () => waitCalls(page, 'show_about', 1)],
      ['F9', 120, () => waitCalls(page, 'show_dashboard', 1)],
      ['F12', 123, () => waitMessage(page)],
    ];
    let idle = (await state(page)).idleMs;
    const keysBefore = (await today(page)).keys;
    for (const [name, code, check] of cases) {
      await send(page, 'key', { code, over: true });
      await frames(page, 2);
      const s = await state(page);
      await check(s);
      assert.equal(s.activeCode, 0, `${name} lights no key`);
      assert.ok(s.idleMs > idle, `${name} leaves the cat idle`);
      idle = s.idleMs;
    }
    assert.equal((await today(page)).keys, keysBefore + cases.length, 'every press counts for the statistics');


    // With a modifier held a function key is the focused program's (Alt+F4 closes a window
    // there); by default only a key the host marks as the stage's (taken over the stage) is a
    // shortcut; 任何时候 takes any, 关闭 none. Every press still counts as typing.
    const keys = (await today(page)).keys;
    const sizeCalls = (await callsOf(page, 'set_window_size')).length;
    for (const mods of [1, 2, 4, 8, 2 | 4]) {
      await send(page, 'key', { code: 115, mods, over: true });
      await send(page, 'key', { code: 117, mods, over: true });
    }
    const setMode = async (mode) => {
      await page.evaluate((m) => {
        const r = JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}');
        localStorage.setItem('mewlin-settings', JSON.stringify({ ...r, shortcutKeys: m }));
      }, mode);
      await sendEvent(page, 'settings-changed', {});
    };
    await send(page, 'key', { code: 115 });
    await send(page, 'key', { code: 117, over: false });
    await setMode('off');
    await send(page, 'key', { code: 115, over: true });
    await send(page, 'key', { code: 117, mods: 0, over: true });
    await frames(page, 2);
    const after = await state(page);
    assert.deepEqual([after.windowSize, after.secondCat], [{ w: 520, h: 400 }, true], 'no shortcut ran');
    assert.equal((await callsOf(page, 'set_window_size')).length, sizeCalls);
    assert.equal((await today(page)).keys, keys + 14, 'each press counts');
    await setMode('always');
    await send(page, 'key', { code: 115, mods: 0 });
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.windowSize.w === 580);
    assert.deepEqual((await callsOf(page, 'set_shortcut_keys')).map((a) => a.mode), ['hover', 'off', 'always'],
      'the host is told each mode once');
    await setMode('hover');

    await send(page, 'key', { code: 112, over: true });
    await frames(page, 1);
    assert.deepEqual([(await state(page)).demoLock, (await state(page)).pose], [true, 'rest']);
    await page.evaluate(() => /** @type {any} */ (window).__stage.model.stopDemo());
    await send(page, 'key', { code: 113, over: true });
    await frames(page, 1);
    assert.deepEqual([(await state(page)).demoLock, (await state(page)).pose, (await state(page)).activeCode], [true, 'coffee', 0]);
    await close();
  });

  test('the frame loop tells speech and the trackers about greetings, the second cat, coffee, rest and level-ups', async () => {
    // The spy goes in as the page makes its stage, before it starts: a slow start must not let
    // the greeting pass unseen.
    const { page, close } = await openStage(env, {
      init: () => {
        const w = /** @type {any} */ (window);
        w.__fired = [];
        let stage;
        Object.defineProperty(w, '__stage', {
          configurable: true,
          get: () => stage,
          set: (value) => {
            stage = value;
            const fire = value.speech.fire.bind(value.speech);
            value.speech.fire = (/** @type {string} */ occasion) => {
              w.__fired.push(occasion);
              fire(occasion);
            };
          },
        });
      },
    });
    const fired = () => page.evaluate(() => /** @type {any} */ (window).__fired);
    await page.waitForFunction(() => /** @type {any} */ (window).__fired.length > 0);
    assert.ok(['morning', 'startup', 'night'].includes((await fired())[0]), 'the greeting');
    assert.ok(
      await page.evaluate(() => performance.now() - /** @type {any} */ (window).__stage.startedAt >= 1800),
      'greets 1800 ms after start',
    );

    const before = await today(page);
    const coffee = () =>
      page.evaluate(() => {
        const s = /** @type {any} */ (window).__stage;
        return [s.telemetry.record.days[s.telemetry.record.lastDay].coffee, s.growth.record.totalCoffee];
      });
    const coffeeBefore = await coffee();
    const steps = [
      [() => /** @type {any} */ (window).__stage.toggleSecondCat(), 'second'],
      [() => /** @type {any} */ (window).__stage.model.demoCoffee(), 'coffee'],
      [() => /** @type {any} */ (window).__stage.model.demoRest(), 'rest'],
      [() => /** @type {any} */ (window).__stage.growth.add(5000), 'levelup'],
    ];
    for (const [act, occasion] of steps) {
      const n = (await fired()).length;
      await page.evaluate(act);
      await frames(page, 2);
      assert.deepEqual((await fired()).slice(n), [occasion]);
    }
    assert.equal(await page.evaluate(() => /** @type {any} */ (window).__stage.speech.options.secondCat), true);
    const after = await coffee();
    assert.deepEqual(after, [coffeeBefore[0] + 1, coffeeBefore[1] + 1]);
    assert.equal((await today(page)).keys, before.keys);
    const levels = await page.evaluate(() => {
      const s = /** @type {any} */ (window).__stage;
      return [s.model.growthLevel, s.growth.snapshot().level, s.model.bond, s.growth.snapshot().bond];
    });
    assert.ok(levels[0] > 1 && levels[0] === levels[1] && levels[2] === levels[3], `${levels}`);
    await close();
  });

  test('with click-through on, a left click neither pets nor drags but still counts', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await sendEvent(page, 'tray-command', 'toggle-pass');
    await waitCalls(page, 'set_click_through', 1);
    assert.deepEqual(await callsOf(page, 'set_click_through'), [{ enabled: true }]);
    const before = await today(page);
    for (const at of [HEAD, PLAIN, { lx: 3, ly: 180 }]) await send(page, 'click', at);
    await page.waitForTimeout(50);
    const s = await state(page);
    assert.deepEqual([s.familiarity, s.moveDragging, s.resizeEdge], [0, false, '']);
    assert.equal((await callsOf(page, 'start_move_drag')).length, 0);
    assert.equal((await today(page)).clicks, before.clicks + 3);
    await close();
  });

  test('a press another window takes over the stage neither pets, drags, resizes nor opens the menu, but counts', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    // The start-up closes the menu once; a menu opened before that would close under the test.
    await afterStartup(page);
    const before = await today(page);
    for (const at of [HEAD, PLAIN, { lx: 3, ly: 180 }]) {
      await send(page, 'click', { ...at, covered: true });
      await send(page, 'mouseup', { ...at, covered: true });
    }
    await send(page, 'rclick', { ...PLAIN, covered: true });
    await page.waitForTimeout(50);
    const s = await state(page);
    assert.deepEqual([s.familiarity, s.moveDragging, s.resizeEdge, s.menuOpen], [0, false, '', false]);
    assert.equal((await callsOf(page, 'start_move_drag')).length, 0);
    assert.equal((await today(page)).clicks, before.clicks + 3);

    // The same press where the stage is on top is the stage's.
    await send(page, 'click', PLAIN);
    await waitCalls(page, 'start_move_drag', 1);
    await send(page, 'mouseup', PLAIN);
    await send(page, 'rclick', PLAIN);
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.menu.menuOpen);
    await close();
  });

  test('a click in the 9 px edge band resizes with the pointer, within 320 × 250 to 1200 × 900, and saves at the end', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await waitCalls(page, 'set_window_size', 1);
    // Events as the host sends them: x, y on the screen; lx, ly relative to the window where
    // it is at that moment (it moves under the pointer while a left or top edge is dragged).
    const at = async (x, y) => {
      const b = await page.evaluate(() => /** @type {any} */ (window).__fakeHost.state.bounds);
      return { x, y, lx: x - b.x, ly: y - b.y };
    };
    const resize = async (click, moves) => {
      await send(page, 'click', await at(click.x, click.y));
      await page.waitForFunction(() => /** @type {any} */ (window).__stage.resizeStart.x !== 0);
      const from = (await windowCalls(page)).length;
      for (const m of moves) {
        await send(page, 'mouse', await at(m.x, m.y));
        await page.waitForTimeout(40);
      }
      await page.waitForTimeout(50);
      const calls = (await windowCalls(page)).slice(from).map((c) => [c.cmd, c.args]);
      await send(page, 'mouseup');
      await page.waitForTimeout(30);
      return calls;
    };

    // Left edge (the window at 400, 300): grows leftwards by the pointer's whole way while the
    // window moves, then stops at the minimum width.
    assert.deepEqual(await resize({ x: 403, y: 480 }, [{ x: 343, y: 480 }, { x: 303, y: 480 }, { x: 800, y: 310 }]), [
      ['set_window_size', { width: 520, height: 360 }],
      ['move_window', { x: 340, y: 300 }],
      ['set_window_size', { width: 560, height: 360 }],
      ['move_window', { x: 300, y: 300 }],
      ['set_window_size', { width: 320, height: 360 }],
      ['move_window', { x: 540, y: 300 }],
    ]);
    let stored = await storedSettings(page);
    assert.deepEqual([stored.winW, stored.winH, stored.winX, stored.winY], [320, 360, 540, 300]);
    assert.equal((await state(page)).resizeEdge, '');

    // Bottom-right corner of the 460 × 360 page (the window at 540, 300): both sides, no move,
    // the height stops at 250.
    assert.deepEqual(await resize({ x: 995, y: 655 }, [{ x: 1095, y: 455 }]), [
      ['set_window_size', { width: 420, height: 250 }],
    ]);
    // Top edge: the window's top follows, twice as the window moves up.
    assert.deepEqual(await resize({ x: 700, y: 302 }, [{ x: 700, y: 277 }, { x: 700, y: 252 }]), [
      ['set_window_size', { width: 420, height: 275 }],
      ['move_window', { x: 540, y: 275 }],
      ['set_window_size', { width: 420, height: 300 }],
      ['move_window', { x: 540, y: 250 }],
    ]);
    stored = await storedSettings(page);
    assert.deepEqual([stored.winW, stored.winH, stored.winX, stored.winY], [420, 300, 540, 250]);
    // Far out (the bottom-right corner of the 460 × 360 page), the size stops at the largest
    // the settings offer.
    assert.deepEqual(await resize({ x: 997, y: 607 }, [{ x: 2997, y: 2607 }]), [
      ['set_window_size', { width: 1200, height: 900 }],
    ]);
    assert.equal((await callsOf(page, 'start_move_drag')).length, 0, 'an edge click never moves');
    await close();
  });

  test('a move by the mouse remembers where the window went', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await send(page, 'click', PLAIN);
    await waitCalls(page, 'start_move_drag', 1);
    await page.evaluate(() => {
      const b = /** @type {any} */ (window).__fakeHost.state.bounds;
      b.x = 123;
      b.y = 45;
    });
    await send(page, 'mouseup');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}').winX === 123);
    const s = await state(page);
    assert.deepEqual([s.rememberedPos, s.moveDragging], [{ x: 123, y: 45 }, false]);
    assert.equal((await storedSettings(page)).winY, 45);

    // A refused drag is no drag, once the refusal has come back (a loaded machine takes a while).
    await failHostCommand(page, 'start_move_drag', '拖动失败');
    await send(page, 'click', PLAIN);
    await waitCalls(page, 'start_move_drag', 2);
    await page.waitForFunction(() => !(/** @type {any} */ (window).__stage.moveDragging), null, { timeout: 3000 });
    await close();
  });

  test('pointer shapes over the edge band', async () => {
    const { page, close } = await openStage(env);
    const cases = [
      [3, 180, 'ew-resize'], [456, 180, 'ew-resize'], [200, 3, 'ns-resize'], [200, 356, 'ns-resize'],
      [3, 3, 'nwse-resize'], [456, 356, 'nwse-resize'], [456, 3, 'nesw-resize'], [3, 356, 'nesw-resize'],
      [200, 150, 'default'], [3, 180, 'ew-resize'],
    ];
    const cursor = () => page.evaluate(() => document.getElementById('stage')?.style.cursor);
    for (const [x, y, shape] of cases) {
      await page.mouse.move(x, y);
      assert.equal(await cursor(), shape, `${x},${y}`);
    }
    await page.evaluate(() => document.documentElement.dispatchEvent(new MouseEvent('mouseleave')));
    assert.equal(await cursor(), 'default');
    await close();
  });

  test('tray commands', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const cases = [
      ['toggle-pass', (s) => assert.equal(s.clickThrough, true)],
      ['toggle-pass', (s) => assert.equal(s.clickThrough, false)],
      ['toggle-second', (s, st) => assert.deepEqual([s.secondCat, st.secondCat], [true, true])],
      ['toggle-split', (s, st) => assert.deepEqual([s.twoCatSplit, st.twoCatSplit], [false, false])],
      ['demo', (s) => assert.deepEqual([s.demoLock, s.pose], [true, 'yawn'])],
      ['demo-stop', (s) => assert.deepEqual([s.demoLock, s.pose], [false, 'sit'])],
      ['restart', (s) => assert.equal(s.demoLock, false)],
    ];
    for (const [command, check] of cases) {
      await sendEvent(page, 'tray-command', command);
      await page.waitForTimeout(30);
      check(await state(page), (await storedSettings(page)) ?? {});
    }
    assert.deepEqual(await callsOf(page, 'set_click_through'), [{ enabled: true }, { enabled: false }]);
    assert.equal(await page.evaluate(() => document.querySelector('[data-act="pass"]')?.textContent), '鼠标穿透：关');
    await close();
  });

  test('quiet mode: started from the record, switched by the tray, the settings window and the menu', async () => {
    const { page, errors, close } = await openStage(env, { settings: { quietOnStart: true, speechOn: true } });
    const quiet = () =>
      page.evaluate(() => {
        const s = /** @type {any} */ (window).__stage;
        return [s.quiet, s.model.quiet, s.speech.quiet, document.querySelector('[data-act="quiet"]')?.textContent];
      });
    assert.deepEqual(await quiet(), [true, true, true, '安静模式：开']);
    // The greeting is due 1.8 s after start; two frames past that it would show.
    await page.waitForFunction(() => performance.now() > /** @type {any} */ (window).__stage.startedAt + 1850);
    await frames(page, 2);
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__stage.speech.active()), []);

    await sendEvent(page, 'tray-command', 'toggle-quiet');
    await page.waitForTimeout(30);
    assert.deepEqual(await quiet(), [false, false, false, '安静模式：关']);
    await sendEvent(page, 'settings-changed', { quiet: true });
    await page.waitForTimeout(30);
    assert.deepEqual((await quiet())[0], true);

    // While quiet the host sends no clicks: a right click on the stage's own window opens the
    // menu, whose switch ends quiet mode.
    await page.mouse.click(PLAIN.lx, PLAIN.ly, { button: 'right' });
    assert.equal((await state(page)).menuOpen, true);
    // A left click on the stage outside the menu closes it again, as a click anywhere would.
    await page.mouse.click(PLAIN.lx, PLAIN.ly);
    assert.equal((await state(page)).menuOpen, false, 'the menu stayed open on a click beside it');
    await page.mouse.click(PLAIN.lx, PLAIN.ly, { button: 'right' });
    // The quiet row's group unfolds under its heading.
    await page.click(`.mewlin-menu [data-group="${MenuGroups.findIndex((g) => g.items.some((i) => i.act === 'quiet'))}"]`);
    await page.click('[data-act="quiet"]');
    assert.deepEqual(await quiet(), [false, false, false, '安静模式：关']);
    // Out of quiet mode the host's right clicks work the menu, not the window's own.
    await page.evaluate(() => /** @type {any} */ (window).__stage.closeMenu());
    await page.mouse.click(PLAIN.lx, PLAIN.ly, { button: 'right' });
    assert.equal((await state(page)).menuOpen, false);

    assert.deepEqual(await callsOf(page, 'set_input_paused'), [{ paused: true }, { paused: false }, { paused: true }, { paused: false }]);
    // Only the choice to start quiet is stored; the speech settings are as they were.
    const stored = await storedSettings(page);
    assert.deepEqual([stored.quietOnStart, stored.speechOn, 'quiet' in stored], [true, true, false]);
    assert.equal((await state(page)).speechOn, true);
    assert.deepEqual(errors, []);
    await close();
  });

  test('the exit event and hiding the page write the counts the 4 s throttle holds back', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const stored = () =>
      page.evaluate(() => {
        const t = JSON.parse(localStorage.getItem('mewlin-telemetry') ?? '{}');
        const g = JSON.parse(localStorage.getItem('mewlin-growth') ?? '{}');
        return { keys: t.days?.[t.lastDay]?.keys ?? 0, exp: g.exp };
      });
    const cases = [
      ['the exit event', () => sendEvent(page, 'mewlin-exit')],
      ['a hidden page', () =>
        page.evaluate(() => {
          Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
        })],
      ['pagehide', () => page.evaluate(() => window.dispatchEvent(new Event('pagehide')))],
    ];
    let keys = 0;
    for (const [name, trigger] of cases) {
      const before = await stored();
      // As if both trackers had just written: the throttle holds every change for 4 s.
      await page.evaluate(() => {
        const s = /** @type {any} */ (window).__stage;
        s.telemetry.writer.lastWriteAt = s.growth.writer.lastWriteAt = Date.now();
      });
      for (let i = 0; i < 10; i++) await send(page, 'key', { code: 65 });
      keys += 10;
      await page.waitForFunction((n) => {
        const t = /** @type {any} */ (window).__stage.telemetry.record;
        return t.days[t.lastDay]?.keys === n;
      }, keys);
      assert.equal((await stored()).keys, before.keys, `${name}: written before the trigger`);
      await trigger();
      // The fake host delivers events after the current task.
      await page.waitForTimeout(50);
      assert.deepEqual(await stored(), { keys, exp: before.exp + 1 }, name);
    }
    await close();
  });

  test('settings-changed reloads the record and applies what the payload names', async () => {
    const { page, close } = await openStage(env);
    await waitCalls(page, 'set_window_size', 1);
    assert.deepEqual(await callsOf(page, 'set_hide_on_fullscreen'), [{ enabled: true }], 'told at start');
    const store = (fields) =>
      page.evaluate((f) => {
        const r = JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}');
        localStorage.setItem('mewlin-settings', JSON.stringify({ ...r, ...f }));
      }, fields);
    // Applies a change and checks the window commands it gives: waits for the expected ones
    // (a corner move takes two round trips), then a little longer for any that should not come.
    // Only window commands count: the stage's own 8 s update check may fall in between.
    const windowCommands = ['set_window_size', 'move_window', 'get_window_bounds', 'set_click_through', 'set_hide_on_fullscreen'];
    const ofWindow = async () => (await hostCalls(page)).filter((c) => windowCommands.includes(c.cmd));
    const change = async (payload, expected, message) => {
      const n = (await ofWindow()).length;
      await sendEvent(page, 'settings-changed', payload);
      await page.waitForFunction(
        ([names, k]) => /** @type {any} */ (window).__fakeHost.calls().filter((c) => names.includes(c.cmd)).length >= k,
        [windowCommands, n + expected.length],
      );
      await page.waitForTimeout(60);
      assert.deepEqual((await ofWindow()).slice(n).map((c) => [c.cmd, c.args]), expected, message);
    };

    await store({ sauce: 'white', speechOn: false });
    await change({}, []);
    let s = await state(page);
    assert.deepEqual([s.sauce, s.speechOn], ['white', false]);

    await change({ windowSize: { w: 580, h: 440 } }, [['set_window_size', { width: 580, height: 440 }]]);
    assert.deepEqual((await state(page)).windowSize, { w: 580, h: 440 });
    assert.equal(await page.evaluate(() => document.querySelector('[data-act="winsize"]')?.textContent), '窗口大小：中大');

    // A size the settings do not offer is neither applied nor stored.
    for (const windowSize of [{ w: -5, h: -5 }, { w: 1e9, h: 440 }, { w: '580', h: 440 }]) {
      await change({ windowSize }, [], JSON.stringify(windowSize));
    }
    assert.deepEqual((await state(page)).windowSize, { w: 580, h: 440 }, 'what the next save writes');

    await change({ opacity: 0 }, []);
    assert.equal((await state(page)).opacity, 1, 'an opacity off its steps is not applied');
    await change({ opacity: 0.35 }, []);
    assert.equal((await state(page)).opacity, 0.35);
    assert.equal(await page.evaluate(() => document.getElementById('stage')?.style.opacity), '0.35');
    await change({ opacity: '0.5' }, []);
    assert.equal((await state(page)).opacity, 0.35, 'only a number is taken');

    await change({ clickThrough: true }, [['set_click_through', { enabled: true }]]);
    await change({ clickThrough: true }, [], 'no change, no call');
    // The host hears the fullscreen setting when it changes, from whichever window.
    await store({ hideOnFullscreen: false });
    await change({}, [['set_hide_on_fullscreen', { enabled: false }]]);
    await change({}, [], 'fullscreen setting unchanged, no call');
    await change({ clickThrough: 'false' }, []);
    assert.equal((await state(page)).clickThrough, true);

    await change({ moveTo: 'topleft' }, [['get_window_bounds', {}], ['move_window', { x: 12, y: 12 }]]);
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}').winX === 12);
    await close();
  });

  test('the chosen monitor: told at start and on change, a move onto it remembered, its comings and goings said in a bubble but not while quiet', async () => {
    const { page, close } = await openStage(env, { settings: { displayMonitor: 'DUMMY1', speechOn: true, speechEveryMs: 0 } });
    await waitCalls(page, 'set_display_monitor', 1);
    assert.deepEqual(await callsOf(page, 'set_display_monitor'), [{ name: 'DUMMY1' }], 'told at start');
    // Chosen in the settings window: the host moves the stage there, and that is its place now.
    await setHostResult(page, 'set_display_monitor', { x: 1380, y: 120 });
    for (const n of [0, 1]) {
      await page.evaluate(() => {
        const r = JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}');
        localStorage.setItem('mewlin-settings', JSON.stringify({ ...r, displayMonitor: 'DUMMY0' }));
      });
      await sendEvent(page, 'settings-changed', {});
      await page.waitForTimeout(60);
      assert.deepEqual(await callsOf(page, 'set_display_monitor'), [{ name: 'DUMMY1' }, { name: 'DUMMY0' }], `change ${n}: once`);
    }
    assert.deepEqual((await state(page)).rememberedPos, { x: 1380, y: 120 });
    assert.equal((await storedSettings(page)).winX, 1380);

    const bubbles = () => page.evaluate(() => /** @type {any} */ (window).__stage.speech.active().map((b) => b.text));
    // The greeting comes 1.8 s after start; on a slow machine it could land after a bubble below.
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.speech.lastOccasion !== null);
    for (const [reason, text] of [
      ['gone', '显示器 DUMMY0 不见了，我先到主屏幕上待着。'],
      ['back', 'DUMMY0 回来了，我回到这块屏幕上。'],
    ]) {
      await sendEvent(page, 'stage-monitor-moved', { reason, name: 'DUMMY0' });
      await page.waitForTimeout(30);
      assert.equal((await bubbles()).at(-1), text, reason);
    }
    await sendEvent(page, 'tray-command', 'toggle-quiet');
    await sendEvent(page, 'stage-monitor-moved', { reason: 'gone', name: 'DUMMY0' });
    await page.waitForTimeout(30);
    assert.deepEqual(await bubbles(), [], 'quiet');
    await close();
  });

  test('corner moves place the window 12 px inside the work area and remember it', async () => {
    const { page, close } = await openStage(env, {
      host: { bounds: { x: 400, y: 300, width: 460, height: 360, area_x: -1280, area_y: 40, area_w: 1280, area_h: 760 } },
    });
    const cases = [
      ['topleft', { x: -1268, y: 52 }],
      ['topright', { x: -472, y: 52 }],
      ['bottomleft', { x: -1268, y: 428 }],
      ['bottomright', { x: -472, y: 428 }],
      ['center', { x: -870, y: 240 }],
      ['somewhere', { x: -870, y: 240 }],
    ];
    // The start-up's own placement moves the window to the remembered place; on a slow machine
    // it could land after a corner move and read as that move's result.
    await page.waitForFunction(() => /** @type {any} */ (window).__fakeHost.calls('window_placed').length > 0);
    for (const [where, pos] of cases) {
      await page.evaluate((w) => /** @type {any} */ (window).__stage.moveToCorner(w), where);
      assert.deepEqual((await callsOf(page, 'move_window')).at(-1), pos, where);
      assert.deepEqual((await state(page)).rememberedPos, pos, where);
      const stored = await storedSettings(page);
      assert.deepEqual({ x: stored.winX, y: stored.winY }, pos, where);
    }
    await failHostCommand(page, 'get_window_bounds', '窗口不存在');
    await page.evaluate(() => /** @type {any} */ (window).__stage.moveToCorner('topleft'));
    assert.deepEqual((await state(page)).rememberedPos, { x: -870, y: 240 }, 'a failure changes nothing');
    await close();
  });

  test('a speech preview shows its bubble for 4600 ms even with speech off, then the bubbles go', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false, catName: '团子' } });
    const bubble = [0.26 * W, 0.1 * H + 26];
    assert.equal((await pixel(page, 'scene', ...bubble))[3], 0);
    const t0 = await page.evaluate(() => performance.now());
    await sendEvent(page, 'mewlin-speech-test', { who: 0 });
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.speechPreviewUntil > 0);
    await frames(page, 2);
    const until = await page.evaluate(() => /** @type {any} */ (window).__stage.speechPreviewUntil);
    assert.ok(until - t0 >= 4600 && until - t0 < 5600, `preview until +${until - t0}`);
    const shown = await pixel(page, 'scene', ...bubble);
    assert.ok(shown[3] > 200 && shown[0] > 240, `bubble drawn: ${shown}`);
    assert.ok(await page.evaluate(() => /** @type {any} */ (window).__texts.has('团子')), 'with its name tag');
    assert.equal((await state(page)).speechOn, true, 'speech on while the preview runs');

    // The preview's time runs out: the normal options come back and clear the bubble.
    await page.evaluate(() => {
      /** @type {any} */ (window).__stage.speechPreviewUntil = performance.now();
    });
    await frames(page, 2);
    assert.equal((await state(page)).speechOn, false);
    assert.equal(await page.evaluate(() => /** @type {any} */ (window).__stage.speechPreviewUntil), 0);
    assert.equal((await pixel(page, 'scene', ...bubble))[3], 0);
    await close();
  });

  test('the check at start follows the build and the setting; the tray check always answers', async () => {
    // The check's 8 s wait, shortened.
    const quick = () => {
      const later = window.setTimeout;
      window.setTimeout = /** @type {any} */ ((fn, ms, ...rest) => later(fn, ms === 8000 ? 10 : ms, ...rest));
    };
    const offBuild = { results: { get_update_support: { updater: false } } };
    const cases = [
      // [host, stored settings, checks at start, the tray check's answer]
      [{}, { speechOn: false }, 1, '暂时无法检查更新：连接更新服务失败：超时\n\n请检查网络连接后稍后再试，也可以打开官网下载页手动下载。'],
      [{}, { speechOn: false, autoUpdateCheck: false }, 0, null],
      [offBuild, { speechOn: false }, 0, '此版本不自带自动更新：请通过安装喵趣的途径（例如系统的软件包管理器）获取新版本。'],
    ];
    for (const [host, settings, checks, answer] of cases) {
      const { page, close } = await openStage(env, { host, settings, init: quick });
      if (checks) await page.waitForFunction((n) => window.__fakeHost.calls('check_update').length === n, checks);
      else await page.waitForTimeout(300);
      assert.equal((await hostCalls(page, 'check_update')).length, checks, JSON.stringify(settings));
      if (answer) {
        await failHostCommand(page, 'check_update', '连接更新服务失败：超时');
        await sendEvent(page, 'tray-command', 'check-update');
        await waitMessage(page, answer);
      }
      await close();
    }
  });

  test('the update message box and the update overlay', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const info = (fields) => ({
      ok: true, current: '1.8.1', latest: '1.8.1', has_update: false, force: false, notes: '',
      download_url: '', published: '', sha256: '', reason: '已是最新版本', ...fields,
    });
    const cases = [
      [
        info({ latest: '1.9.0', has_update: true, notes: '更快的猫\n更多的鱼', published: '2026-03-01', reason: '发现新版本' }),
        '发现新版本 v1.9.0（当前 v1.8.1）\n发布日期：2026-03-01\n\n更快的猫\n更多的鱼\n\n点右键菜单「⬆ 下载新版本…」前往官网下载。',
      ],
      [info({}), '已是最新版本 v1.8.1，无需更新。'],
      [
        info({ ok: false, current: '', reason: '更新服务返回 HTTP 503' }),
        '暂时无法检查更新：更新服务返回 HTTP 503\n\n请检查网络连接后稍后再试，也可以打开官网下载页手动下载。',
      ],
      ['fail:连接更新服务失败：超时', '暂时无法检查更新：连接更新服务失败：超时\n\n请检查网络连接后稍后再试，也可以打开官网下载页手动下载。'],
      [null, '检查更新失败：更新服务没有返回结果\n\n请检查网络连接后稍后再试，也可以打开官网下载页手动下载。'],
    ];
    for (const [i, [result, text]] of cases.entries()) {
      if (typeof result === 'string') await failHostCommand(page, 'check_update', result.slice(5));
      else await setHostResult(page, 'check_update', result);
      await send(page, 'key', { code: 123, over: true });
      await waitMessage(page, text);
      // Closed through the host's global click on its button, as on the desktop.
      const at = await page.evaluate(() => {
        const r = /** @type {Element} */ (document.querySelector('.mewlin-message .message-btn')).getBoundingClientRect();
        return { lx: r.left + r.width / 2, ly: r.top + r.height / 2 };
      });
      await send(page, 'click', at);
      await send(page, 'mouseup', at);
      await page.waitForFunction(() => /** @type {HTMLElement} */ (document.querySelector('.mewlin-message')).hidden);
      if (i === 0) {
        await frames(page, 2);
        const drawn = await page.evaluate(() => /** @type {any} */ (window).__texts.get('⬆ 新版本 v1.9.0 可用 · 右键菜单查看'));
        assert.deepEqual(
          [drawn.x, drawn.y, drawn.font, drawn.fillStyle, drawn.textAlign, drawn.textBaseline],
          [12, H - 7, '12px sans-serif', 'rgba(214, 110, 130, 0.92)', 'left', 'middle'],
        );
        assert.equal(
          await page.evaluate(() => document.querySelector('[data-act="update"]')?.textContent),
          '⬆ 发现新版本 v1.9.0（点击查看详情）',
        );
      }
    }
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__alerts), [], 'no system message box');
    assert.equal((await hostCalls(page, 'start_move_drag')).length, 0, 'closing the panel moved nothing');
    // The last check that answered (the failed one) is what the stage keeps.
    assert.equal(await page.evaluate(() => /** @type {any} */ (window).__stage.updateInfo.ok), false);

    // A tray check's broadcast is taken as well.
    await sendEvent(page, 'mewlin-update', info({ latest: '2.0.0', has_update: true }));
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.updateInfo.latest === '2.0.0');
    await close();
  });

  test('the host\'s storage reports: one panel per time the records cannot be saved', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const text = '无法保存记录：数据文件夹已满或不可写入。请腾出磁盘空间。';
    // Sent as soon as the page runs, before its window is set up, as the host does at start.
    const steps = [
      [{ writable: false }, text],
      [{ writable: false }, null],
      [null, null],
      [{ writable: 'no' }, null],
      [{ writable: true }, null],
      [{ writable: true }, null],
      [{ writable: false }, text],
    ];
    for (const [i, [payload, shown]] of steps.entries()) {
      await sendEvent(page, 'mewlin-storage', payload);
      if (shown) await waitMessage(page, shown);
      else await frames(page, 2);
      assert.equal(await shownMessage(page), shown, `step ${i}: ${JSON.stringify(payload)}`);
      if (shown) await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.mewlin-message .message-btn')).click());
    }
    await close();
  });

  test('the message panel: the stage runs on under it, and a press on it belongs to the panel alone, whichever way it comes', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await afterStartup(page);
    const show = (text) =>
      page.evaluate(async (t) => {
        const { showMessage } = await import('./assets/messagePanel.js');
        const w = /** @type {any} */ (window);
        w.__answers ??= [];
        showMessage(document, t, t === '二' ? { buttons: ['好', '不了'] } : undefined).then((i) => w.__answers.push([t, i]));
      }, text);
    const answers = () => page.evaluate(() => /** @type {any} */ (window).__answers);
    const button = (i = 0) =>
      page.evaluate((n) => {
        const r = document.querySelectorAll('.mewlin-message .message-btn')[n].getBoundingClientRect();
        return { lx: Math.round(r.left + r.width / 2), ly: Math.round(r.top + r.height / 2) };
      }, i);
    const press = async (at) => {
      await send(page, 'click', at);
      await send(page, 'mouseup', at);
    };

    await show('一');
    await show('二');
    await waitMessage(page, '一');
    // Shown like the menu, kept clickable for the input shape, and never freezing the stage.
    const look = await page.evaluate(() => {
      const el = /** @type {HTMLElement} */ (document.querySelector('.mewlin-message'));
      const menu = /** @type {HTMLElement} */ (document.querySelector('.mewlin-menu'));
      const r = el.getBoundingClientRect();
      return {
        hit: el.hasAttribute('data-hit-area'),
        colours: [getComputedStyle(el).backgroundColor, getComputedStyle(el).color],
        menu: [getComputedStyle(menu).backgroundColor, getComputedStyle(menu).color],
        inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
      };
    });
    assert.deepEqual([look.hit, look.colours, look.inside], [true, look.menu, true]);
    const before = await page.evaluate(() => /** @type {any} */ (window).__stage.frames);
    await send(page, 'key', { code: 65 });
    await frames(page, 3);
    assert.equal((await state(page)).activeCode, 65, 'a key still lights while the panel shows');
    assert.ok((await page.evaluate(() => /** @type {any} */ (window).__stage.frames)) > before);

    // A right click on the panel opens no menu.
    const first = await button();
    await send(page, 'rclick', first);
    assert.equal((await state(page)).menuOpen, false);

    // The host's press acts first; the page's own click of the same press must not answer the
    // next message, which now sits under the pointer.
    await press(first);
    await waitMessage(page, '二');
    await page.mouse.click(first.lx, first.ly);
    assert.equal(await shownMessage(page), '二');
    // The page's click acts first; the host's late press of it must not reach the cat.
    const no = await button(1);
    await page.mouse.click(no.lx, no.ly);
    await page.waitForFunction(() => /** @type {HTMLElement} */ (document.querySelector('.mewlin-message')).hidden);
    await press(no);
    await frames(page, 2);
    assert.deepEqual(await answers(), [['一', 0], ['二', 1]]);
    assert.equal((await hostCalls(page, 'start_move_drag')).length, 0, 'no press on the panel moved the cat');
    // Presses after that are the stage's again.
    await press(no);
    await waitCalls(page, 'start_move_drag', 1);
    await close();
  });

  test('the menu and a message take clicks from the moment they show, and let them through once gone', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await afterStartup(page);
    await page.evaluate(async () => {
      /** @type {any} */ (window).__showMessage = (await import('./assets/messagePanel.js')).showMessage;
    });
    await page.waitForFunction(() => /** @type {any} */ (window).__fakeHost.calls('set_input_shape').length > 0);
    // Each step acts and reads the shape last sent in one go, before any timer could run: the
    // input shape must follow at once, or a quick click falls through to the window beneath.
    const step = (act) =>
      page.evaluate((a) => {
        const w = /** @type {any} */ (window);
        const box = () => /** @type {Element} */ (document.querySelector(a.endsWith('menu') ? '.mewlin-menu' : '.mewlin-message')).getBoundingClientRect();
        // Where the panel is while it shows: read before it closes, after it opens.
        const shown = a === 'close menu' || a === 'answer message' ? box() : null;
        if (shown && shown.width === 0) return 'was not showing';
        if (a === 'open menu') w.__stage.menu.open();
        else if (a === 'close menu') w.__stage.closeMenu();
        else if (a === 'show message') w.__showMessage(document, '一');
        else /** @type {HTMLElement} */ (document.querySelector('.mewlin-message .message-btn')).click();
        const r = shown ?? box();
        const flat = w.__fakeHost.calls('set_input_shape').at(-1).args.rects;
        for (let i = 0; i < flat.length; i += 4) {
          const [x, y, width, height] = flat.slice(i, i + 4);
          if (x <= r.left && y <= r.top && x + width >= r.right && y + height >= r.bottom) return true;
        }
        return false;
      }, act);
    for (const [act, held] of [['open menu', true], ['close menu', false], ['show message', true], ['answer message', false]]) {
      assert.equal(await step(act), held, act);
    }
    await close();
  });

  test('the pomodoro and demo overlays', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    const texts = () => page.evaluate(() => [.../** @type {any} */ (window).__texts.keys()]);
    const redraw = async () => {
      await page.evaluate(() => {
        const w = /** @type {any} */ (window);
        w.__texts.clear();
        w.__stage.markDirty();
      });
      await frames(page, 2);
    };
    const style = (text) =>
      page.evaluate((t) => {
        const d = /** @type {any} */ (window).__texts.get(t);
        return d && [d.x, d.y, d.font, d.fillStyle, d.textAlign, d.textBaseline];
      }, text);

    await page.evaluate(() => {
      /** @type {any} */ (window).__stage.model.pomodoroLeft = 1500;
    });
    await redraw();
    assert.deepEqual(await style('专注 25:00'), [12, 20, '13px sans-serif', 'rgba(255, 255, 255, 0.82)', 'left', 'middle']);

    await page.evaluate(() => {
      /** @type {any} */ (window).__stage.model.pomodoroLeft = 0.5;
    });
    await redraw();
    assert.ok((await texts()).includes('专注 0:01'));
    await page.waitForFunction(() => /** @type {any} */ (window).__stage.model.pomodoroLeft === 0);
    await redraw();
    assert.deepEqual((await texts()).filter((t) => t.startsWith('专注')), []);

    await sendEvent(page, 'tray-command', 'demo');
    await page.waitForTimeout(30);
    await redraw();
    assert.deepEqual(await style('演示中… 动作之间留有间隙，输入暂不打断'), [
      12, H - 22, '11px sans-serif', 'rgba(255, 255, 255, 0.78)', 'left', 'middle',
    ]);
    await close();
  });
});

// The menu closes when its page loses the focus, which pages opened beside it would take.
describe('stage page with its menu open', () => {
  test('a right click toggles the menu inside the stage, closes it outside and never opens it with click-through', async () => {
    const { page, close } = await openStage(env);
    await afterStartup(page);
    const open = async () => (await state(page)).menuOpen;
    const rclick = async (lx, ly) => {
      await send(page, 'rclick', { lx, ly });
      await frames(page, 2);
    };
    for (const [lx, ly] of [[-5, 100], [461, 100], [100, -1], [100, 361]]) {
      await rclick(100, 100);
      assert.equal(await open(), true);
      await rclick(lx, ly);
      assert.equal(await open(), false, `outside at ${lx},${ly}`);
      await rclick(lx, ly);
      assert.equal(await open(), false, `opened from outside at ${lx},${ly}`);
    }
    await rclick(100, 100);
    await rclick(W, H);
    assert.equal(await open(), false, 'the far corner is still inside');
    await rclick(100, 100);
    await sendEvent(page, 'tray-command', 'toggle-pass');
    await frames(page, 2);
    assert.equal(await open(), false, 'click-through closes the menu');
    await rclick(100, 100);
    assert.equal(await open(), false, 'no menu with click-through');
    await close();
  });

  test('a click anywhere off the stage or Escape closes the open menu; other keys leave it', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await afterStartup(page);
    const cases = [
      { name: 'a key other than Escape', kind: 'key', fields: { code: 65 }, closes: false },
      { name: 'a click beside the stage', kind: 'click', fields: { lx: -40, ly: 100 }, closes: true },
      { name: 'a click below the stage', kind: 'click', fields: { lx: 100, ly: H + 200 }, closes: true },
      { name: 'a click on a window over the menu', kind: 'click', fields: { lx: W - 60, ly: 40, covered: true }, closes: true },
      { name: 'Escape', kind: 'key', fields: { code: 27 }, closes: true },
    ];
    for (const c of cases) {
      await send(page, 'rclick', { lx: 100, ly: 100 });
      await frames(page, 1);
      assert.equal((await state(page)).menuOpen, true);
      const keysBefore = (await today(page)).keys;
      await send(page, c.kind, c.fields);
      await frames(page, 2);
      assert.equal((await state(page)).menuOpen, !c.closes, c.name);
      // Escape was typed into another program: it still counts, as every key does.
      if (c.kind === 'key') assert.equal((await today(page)).keys, keysBefore + 1, `${c.name} counted`);
      await page.evaluate(() => /** @type {any} */ (window).__stage.closeMenu());
    }
    assert.equal((await callsOf(page, 'start_move_drag')).length, 0, 'no press off the stage moved it');
    await close();
  });

  test('left clicks: the open menu keeps its own, a click elsewhere closes it and drags, the head pets and is saved', async () => {
    const { page, close } = await openStage(env, { settings: { speechOn: false } });
    await afterStartup(page);
    await send(page, 'rclick', { lx: 100, ly: 100 });
    await page.waitForTimeout(30);
    const before = await today(page);

    await send(page, 'click', { lx: W - 100, ly: 40 });
    await page.waitForTimeout(50);
    let s = await state(page);
    assert.deepEqual([s.menuOpen, s.moveDragging, s.familiarity], [true, false, 0]);
    assert.equal((await callsOf(page, 'start_move_drag')).length, 0);

    await send(page, 'click', PLAIN);
    await waitCalls(page, 'start_move_drag', 1);
    s = await state(page);
    assert.deepEqual([s.menuOpen, s.moveDragging, s.familiarity], [false, true, 0]);
    await send(page, 'mouseup');

    await send(page, 'click', HEAD);
    await waitCalls(page, 'start_move_drag', 2);
    s = await state(page);
    assert.deepEqual([s.familiarity, s.pose], [1, 'purr']);
    assert.equal((await storedSettings(page)).familiarity, 1, 'petting is stored at once');
    // A settings reload right after petting keeps it.
    await sendEvent(page, 'settings-changed', {});
    await page.waitForTimeout(30);
    assert.equal((await state(page)).familiarity, 1);
    const after = await today(page);
    assert.deepEqual(
      [after.clicks - before.clicks, after.pets - before.pets, after.growthPets - before.growthPets],
      [3, 1, 1],
    );

    // A click outside the stage counts and does nothing else; a demo cannot be petted.
    await send(page, 'mouseup');
    await send(page, 'click', { lx: -20, ly: 100 });
    await page.evaluate(() => /** @type {any} */ (window).__stage.model.demoRest());
    await send(page, 'click', HEAD);
    await waitCalls(page, 'start_move_drag', 3);
    assert.equal((await state(page)).familiarity, 1);
    assert.equal((await today(page)).clicks, after.clicks + 2);
    await close();
  });
});
