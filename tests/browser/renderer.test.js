// The stage renderer: scenes at fixed model states, checked by probing pixels well
// inside the shapes whose places the drawing rules fix (460 × 360 stage, scale 1).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';
import { CoatTable, KeyboardStyleTable, findKeyRect } from '../../pages/assets/tables.js';
import { Poses } from '../../pages/assets/catModel.js';
import { poseLook } from '../../pages/assets/renderer.js';

let env;
let page;
const errors = [];
before(async () => {
  env = await openBrowser();
  page = await env.browser.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${env.url}/test/renderer.html`);
  await page.waitForFunction(() => window.fixtureReady === true);
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

/** Draws a scene in the page and answers the probed [r, g, b, a] values. */
const render = (scene) => page.evaluate((s) => window.fixture.render(s), scene);

/** "#rrggbb" or "rgba(r,g,b,a)" → [r, g, b, a 0..1]. */
function parse(color) {
  if (color.startsWith('#')) {
    const n = parseInt(color.slice(1), 16);
    return [n >> 16, (n >> 8) & 255, n & 255, 1];
  }
  return color.match(/[\d.]+/g).map(Number);
}

/** Source-over compositing of colours as [r, g, b, a 0..1]. */
function over(top, bottom) {
  const a = top[3] + bottom[3] * (1 - top[3]);
  const mix = (i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a;
  return [mix(0), mix(1), mix(2), a];
}

const Clear = [0, 0, 0, 0];

/** Asserts that a probe shows a colour (a CSS text or a composite), within anti-aliasing slack. */
function assertColor(actual, expected, what, tolerance = 6) {
  const [r, g, b, a] = typeof expected === 'string' ? parse(expected) : expected;
  const want = [r, g, b, a * 255];
  const close = want.every((v, i) => Math.abs(v - actual[i]) <= tolerance);
  assert.ok(close, `${what}: got rgba(${actual}), want rgba(${want.map(Math.round)})`);
}

function assertNotColor(actual, expected, what) {
  const [r, g, b] = parse(expected);
  const same = Math.abs(actual[0] - r) + Math.abs(actual[1] - g) + Math.abs(actual[2] - b) < 30 && actual[3] > 200;
  assert.ok(!same, `${what}: should not be ${expected}, got rgba(${actual})`);
}

const assertClear = (actual, what) => assert.ok(actual[3] < 20, `${what}: should be empty, got rgba(${actual})`);

const orange = CoatTable.orange;
const black = CoatTable.black;
const glove = '#3a3a42';

test('a sitting cat: head centre follows the head turn and the breath, paws rest in place', async (t) => {
  // Head centre (230 + 16 × turn, 164.8 + bob / 2), radii 58 × 50; the muzzle covers the centre.
  const cases = [
    { name: 'straight', model: { headTurn: 0 }, hx: 230 },
    { name: 'model turn 0.5', model: { headTurn: 0.5 }, hx: 238 },
    { name: 'option overrides the model', model: { headTurn: 0.5 }, options: { headTurn: -0.5 }, hx: 222 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const hc = 164.8;
      const p = await render({
        model: { sauce: 'orange', ...c.model },
        cats: [{ options: c.options }],
        probes: [[c.hx, hc], [c.hx, hc - 30], [c.hx - 52, hc], [c.hx + 52, hc], [c.hx - 64, hc], [c.hx + 64, hc], [276, 277.2], [188, 277.2]],
      });
      assertColor(p[0], orange.belly, 'muzzle at the head centre');
      assertColor(p[1], orange.main, 'forehead');
      assertColor(p[2], orange.main, 'left side of the head');
      assertColor(p[3], orange.main, 'right side of the head');
      assertClear(p[4], 'left of the head');
      assertClear(p[5], 'right of the head');
      assertColor(p[6], glove, 'resting right paw');
      assertColor(p[7], glove, 'resting left paw');
    });
  }

  await t.test('the head bobs by half the breath', async () => {
    // bob = ±2, so the head top is at 113.8 (breath −π/2) or 115.8 (breath π/2); row 114 tells them apart.
    const [low] = await render({ model: { sauce: 'orange', breath: Math.PI / 2 }, probes: [[230, 114.5]] });
    const [high] = await render({ model: { sauce: 'orange', breath: -Math.PI / 2 }, probes: [[230, 114.5]] });
    assertClear(low, 'above the head that breathes down');
    assertColor(high, orange.main, 'top of the head that breathes up');
  });

  await t.test('facing −1 mirrors the tail and the resting paws', async () => {
    // The tail ends at (cx ± (bw + 20), by − 88) = (338 or 122, 138.8) with a still tail. Resting
    // paws sit at 188 and 276 facing +1, at 184 and 272 mirrored: (287, 275) and (171, 275) are
    // inside only the one or the other.
    const probes = [[338, 138.8], [122, 138.8], [287, 275], [171, 275]];
    const right = await render({ model: { sauce: 'orange' }, probes });
    const left = await render({ model: { sauce: 'orange' }, cats: [{ options: { facing: -1 } }], probes });
    assertColor(right[0], orange.main, 'tail tip, facing +1');
    assertClear(right[1], 'left side, facing +1');
    assertColor(right[2], glove, 'right paw, facing +1');
    assertClear(right[3], 'outside the left paw, facing +1');
    assertColor(left[1], orange.main, 'tail tip, facing −1');
    assertClear(left[0], 'right side, facing −1');
    assertClear(left[2], 'outside the left paw, facing −1');
    assertColor(left[3], glove, 'right paw, facing −1');
  });
});

test('a resting cat lies lower and wider with its head low', async () => {
  const probes = [[134, 240.8], [230, 130], [230, 200]];
  const sit = await render({ model: { sauce: 'orange' }, probes });
  const rest = await render({ model: { sauce: 'orange', pose: 'rest', eyeClose: 1 }, probes });
  assertClear(sit[0], 'beside the sitting body');
  assertColor(rest[0], orange.main, 'the wider lying body');
  assertColor(sit[1], orange.main, 'sitting forehead');
  assertClear(rest[1], 'where the sitting head was');
  assertColor(rest[2], orange.main, 'the low head');
});

test('unknown or broken look values draw the black coat at normal size', async () => {
  const probes = [[230, 134.8], [284, 164.8]];
  const unknown = await render({ model: { sauce: 'zebra' }, probes });
  const garbage = await render({
    cats: [{ options: { look: { sauce: 42, scale: 'x', photo: 5, photoStyle: null, eyeColor: null } } }],
    probes,
  });
  for (const p of [unknown, garbage]) {
    assertColor(p[0], black.main, 'forehead');
    assertColor(p[1], black.main, 'side of a normal-size head');
  }
});

test('the pressed key lights in the style colour, lowered by 2k, and the paw strikes it', async () => {
  const style = KeyboardStyleTable[0];
  const plate = over(parse(style.base), Clear);
  const key = over(parse(style.key), plate);
  const hi = over(parse(style.hi), plate);
  const shift = findKeyRect(161, 460, 360); // top 327.72, height 11.24; lit: 329.72 to 340.16
  const x = shift.x + shift.w - 8; // clear of the label and of the striking paw
  const probes = [[x, 328.2], [x, 335], [x, 339.5], [20, 335], [shift.x + shift.w / 2 - 9, shift.y + shift.h / 2 + 2]];
  const scene = (activeCode, activeUntil) => ({
    now: 1000,
    model: { sauce: 'orange', activeCode, activeUntil },
    keyboard: { style: 0, activeCode, activeUntil },
    probes,
  });
  const unlit = await render(scene(0, 0));
  assertColor(unlit[0], key, 'top inside the unlit key');
  assertColor(unlit[2], plate, 'gap below the unlit key');

  const lit = await render(scene(161, 1100));
  assertColor(lit[0], plate, 'above the lowered key');
  assertColor(lit[1], hi, 'inside the lit key');
  assertColor(lit[2], hi, 'bottom of the lowered key');
  assertColor(lit[3], key, 'the left Shift stays unlit');
  assertColor(lit[4], glove, 'the paw on the right Shift');

  const expired = await render(scene(161, 1000));
  assertColor(expired[1], key, 'a key whose time ran out');

  const left = await render(scene(160, 1100));
  assertColor(left[3], hi, 'code 160 lights the left Shift');
});

test('a key in the other cat\'s half leaves this cat\'s paw at rest', async () => {
  const l = findKeyRect(76, 460, 360);
  const strike = [l.x + l.w / 2 - 9, l.y + l.h / 2 + 2];
  const probes = [strike, [276, 277.2]];
  const scene = (keyZone) => ({
    model: { sauce: 'orange', activeCode: 76, activeUntil: 1480 },
    cats: [{ options: { keyZone } }],
    probes,
  });
  const all = await render(scene('all'));
  assertColor(all[0], glove, 'paw on L');
  const leftOnly = await render(scene('left'));
  assertClear(leftOnly[0], 'L is not struck by the left cat');
  assertColor(leftOnly[1], glove, 'right paw at rest');
});

test('a photo face replaces the drawn face once decoded', async (t) => {
  const magenta = '#ff00ff';
  const src = await page.evaluate(() => window.fixture.solidPhoto('#ff00ff'));
  const forehead = [230, 134.8];
  const eye = [245, 158.8]; // eye white beside the iris
  const nose = [230, 176];
  const innerEar = [194, 108.8];
  const closedArc = [252, 167.8];
  const frameRing = [290.5, 164.8];
  const probes = [forehead, eye, nose, innerEar, closedArc, frameRing];
  const scene = (extra = {}) => ({ model: { sauce: 'orange', photo: src, ...extra }, probes });

  await t.test('before decoding the ordinary face is drawn', async () => {
    await page.evaluate(() => {
      window.fixture.gate.open = false;
    });
    const p = await render(scene());
    assertColor(p[0], orange.main, 'forehead while decoding');
    assertColor(p[1], '#f7f5ef', 'eye white while decoding');
  });

  await t.test('decoded: photo instead of face, eyes and nose; ears stay', async () => {
    await page.evaluate(() => {
      window.fixture.gate.open = true;
    });
    assert.ok(await page.evaluate((s) => window.fixture.settle(s), src), 'photo decodes');
    const p = await render(scene());
    assertColor(p[0], magenta, 'forehead');
    assertColor(p[1], magenta, 'no eye drawn over the photo');
    assertColor(p[2], magenta, 'no nose drawn over the photo');
    assertColor(p[3], orange.inner, 'inner ear');
  });

  await t.test('closed eyes: dark veil and closed-eye arcs over the photo', async () => {
    const p = await render(scene({ eyeClose: 1 }));
    assertColor(p[0], over(parse('rgba(24,26,38,0.22)'), parse(magenta)), 'veiled forehead');
    assertColor(p[4], '#2b2b33', 'closed-eye arc');
  });

  await t.test('filter and frame of the photo style', async () => {
    const p = await render(scene({ photoStyle: { filter: 'gray', frame: 'gold', photos: [], rotateMs: 0 } }));
    const [r, g, b] = p[0];
    assert.ok(Math.abs(r - g) < 8 && Math.abs(g - b) < 8, `grey photo, got rgba(${p[0]})`);
    assertColor(p[5], '#c8a24a', 'gold ring outside the head');
  });

  await t.test('each photo filter tints the photo as its CSS filter does', async () => {
    // The colours Chromium's own canvas filter gives #c06040 under each filter's CSS text.
    const tinted = { none: '#c06040', retro: '#ab7a5e', gray: '#717171', warm: '#dc694b', cool: '#af6f3a', vivid: '#f75119', soft: '#c26a4d' };
    const photo = await page.evaluate(() => window.fixture.solidPhoto('#c06040'));
    assert.ok(await page.evaluate((s) => window.fixture.settle(s), photo), 'photo decodes');
    for (const [filter, want] of Object.entries(tinted)) {
      const p = await render({
        model: { sauce: 'orange', photo, photoStyle: { filter, frame: 'none', photos: [], rotateMs: 0 } },
        probes: [forehead],
      });
      assertColor(p[0], want, `${filter} photo`, 4);
    }
  });

  await t.test('a photo that fails to decode is tried again on a later request', async () => {
    const broken = 'data:image/png;base64,bm90IGFuIGltYWdl';
    const bad = await page.evaluate((s) => window.fixture.requestRepeatedly(s, 300), broken);
    assert.equal(bad.decoded, false);
    assert.ok(bad.created >= 2, `retried after the failure, made ${bad.created} images`);
    const good = await page.evaluate((s) => window.fixture.requestRepeatedly(s, 100), src);
    assert.deepEqual(good, { created: 0, decoded: true }, 'a decoded photo is kept');
  });
});

test('coffee: the cup travels to the mouth; a pouring cat holds the teapot instead', async () => {
  // Mouth (260, 172.8); the cup tips by −0.95 there, so its body's local (0, 10) lands at (268.1, 178.6).
  const atMouth = [260 + 10 * Math.sin(0.95), 172.8 + 10 * Math.cos(0.95)];
  const atHome = [0.83 * 460, 0.73 * 360 + 10];
  const teapot = [274, 208.8];
  const drop = [304, 257.5];
  const probes = [atMouth, atHome, teapot, drop];
  const cup = '#e9e6de';

  const home = await render({ model: { sauce: 'orange' }, probes });
  assertColor(home[1], cup, 'cup at home');
  assertNotColor(home[0], cup, 'mouth without the cup');

  const sip = await render({ model: { sauce: 'orange', pose: 'coffee', cupOffset: 1, coffeeSip: 1, eyeClose: 1 }, probes });
  assertColor(sip[0], cup, 'cup at the mouth');
  assertClear(sip[1], 'home place left empty');

  // Pour target (300, 262.8): the paw holds the pot at (280, 232.8), the pot centre is 6 left and
  // 24 up; at now = 4200 the drop is at the start of its fall.
  const pour = await render({
    now: 4200,
    model: { sauce: 'orange', pose: 'coffee', cupOffset: 1, coffeeSip: 1, eyeClose: 1 },
    cats: [{ options: { pour: true, pourTarget: { x: 300, y: 262.8 } } }],
    probes,
  });
  assertColor(pour[2], '#d8d2c8', 'teapot');
  assertColor(pour[3], '#7b5a45', 'falling drop');
  assertNotColor(pour[0], cup, 'no cup at the mouth');
  assertClear(pour[1], 'no cup at home');
});

test('growth decorations: a crown from level 5', async () => {
  const crown = [215, 104.8];
  const five = await render({ model: { sauce: 'orange', growthLevel: 5 }, probes: [crown] });
  const four = await render({ model: { sauce: 'orange', growthLevel: 4 }, probes: [crown] });
  assertColor(five[0], '#e8bf5a', 'crown above the head');
  assertClear(four[0], 'no crown at level 4');
});

test('the moving parts\' boxes hold every pixel a step of that part or of breathing changes', async () => {
  const photo = await page.evaluate(() => window.fixture.solidPhoto('#3070c0'));
  assert.ok(await page.evaluate((s) => window.fixture.settle(s), photo), 'photo decodes');
  const framed = { photo, photoStyle: { filter: 'none', frame: 'polaroid', photos: [], rotateMs: 0 } };
  const decorated = { festival: 'christmas', growthLevel: 8, collar: true };
  const follow = (x, y) => ({ mouseSmooth: { x, y }, mouseUntil: 5000 });
  const cases = [
    { name: 'head turning, decorated', part: 'head', model: decorated, a: { headTurn: -1 }, b: { headTurn: 1 } },
    { name: 'head turning, Halloween and curious', part: 'head', model: { festival: 'halloween', pose: 'curious' }, a: { headTurn: 1 }, b: { headTurn: -0.4 } },
    { name: 'head turning, photo in the widest frame', part: 'head', model: framed, a: { headTurn: -1 }, b: { headTurn: 0.5 } },
    { name: 'head turning, annoyed ears', part: 'head', model: { pose: 'annoyed', festival: 'newyear' }, a: { headTurn: 0 }, b: { headTurn: 1 } },
    { name: 'head turning, asleep with its texts', part: 'head', model: { pose: 'sleep' }, a: { headTurn: -1 }, b: { headTurn: 1 } },
    { name: 'head of the second cat, turned as it is given', part: 'head', model: decorated, options: { facing: -1, headTurn: -1 }, b: {}, bOptions: { facing: -1, headTurn: 1 }, offsetX: 110 },
    { name: 'tail swinging', part: 'tail', model: {}, a: { tailPhase: -1.5 }, b: { tailPhase: 1.5 } },
    { name: 'tail lashing, annoyed', part: 'tail', model: { pose: 'annoyed' }, a: { tailPhase: -1.6 }, b: { tailPhase: 1.6 } },
    { name: 'tail swinging, lying', part: 'tail', model: { pose: 'rest' }, a: { tailPhase: 0 }, b: { tailPhase: 1.6 } },
    { name: 'tail of a mirrored cat', part: 'tail', model: {}, options: { facing: -1 }, a: { tailPhase: -1.5 }, b: { tailPhase: 1.5 }, offsetX: -110 },
    { name: 'breathing, a coat with a patch', part: 'breath', model: { sauce: 'calico', ...decorated }, a: { breath: -1.6 }, b: { breath: 1.6 } },
    { name: 'breathing, lying with a patch', part: 'breath', model: { sauce: 'tuxedo', pose: 'rest' }, a: { breath: -1.6 }, b: { breath: 1.6 } },
    { name: 'breathing, a mirrored cat', part: 'breath', model: { sauce: 'siamese' }, options: { facing: -1 }, a: { breath: 1.6 }, b: { breath: -1.6 }, offsetX: 110 },
    { name: 'paw following the pointer', part: 'arm', model: {}, a: follow(0.8, 0.5), b: follow(0.9, 0.95) },
    { name: 'paw following the pointer to the left', part: 'arm', model: {}, a: follow(0.1, 0.45), b: follow(0.3, 0.9) },
    { name: 'paw following from one side to the other', part: 'arm', model: {}, a: follow(0.2, 0.5), b: follow(0.8, 0.7) },
    { name: 'a key lit under a paw', part: 'press', model: {}, a: {}, b: { activeCode: 81, activeUntil: 5000 } },
    { name: 'another key lit under the other paw', part: 'press', model: {}, a: { activeCode: 81, activeUntil: 5000 }, b: { activeCode: 80, activeUntil: 5000 } },
    { name: 'the space bar lit, lying', part: 'press', model: { pose: 'rest' }, a: {}, b: { activeCode: 32, activeUntil: 5000 } },
  ];
  for (const c of cases) {
    const scene = (m, options) => ({ model: { ...c.model, ...m }, options: options ?? c.options, offsetX: c.offsetX });
    const { changed, outside } = await page.evaluate(
      ([a, b, part]) => window.fixture.changedOutside(a, b, part),
      [scene(c.a ?? {}), scene(c.b, c.bOptions), c.part],
    );
    assert.ok(changed > 100, `${c.name}: the part moved (${changed} pixels)`);
    assert.equal(outside, 0, `${c.name}: ${outside} of ${changed} changed pixels outside the boxes`);
  }
});

test('a pose draws exactly as its look: the stage repaints for a change of look only', async () => {
  // A key lit, the cup half way and a turned head; the pointer followed; neither, with the
  // paws free to reach: a pose that moves any of them shows.
  const scenes = [
    { activeCode: 70, activeUntil: 5000, cupOffset: 0.5, headTurn: 0.4, tailPhase: 0.8, breath: 1 },
    { mouseSmooth: { x: 0.85, y: 0.7 }, mouseUntil: 5000, coffeeSip: 0.6, festival: 'halloween' },
    { paw: { x: 0.3, y: 0.5 }, tailPhase: -0.5 },
  ];
  for (const pose of Poses) {
    for (const [i, model] of scenes.entries()) {
      for (const eyeClose of [0, 1]) {
        const hash = (p) => page.evaluate((s) => window.fixture.pictureHash(s), { model: { ...model, eyeClose, pose: p } });
        assert.equal(await hash(pose), await hash(poseLook(pose)), `${pose}, scene ${i}, eyes ${eyeClose}: drawn as ${poseLook(pose)}`);
      }
    }
  }
});
