import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser } from './harness.js';

// A stage at twice the design size, so strokes are a few pixels wide.
const W = 920;
const H = 720;
const s = 2;
// At this time both bubbles of a pair bob by the same amount.
const T = 250 * (Math.PI - 1);
const bob = (i) => Math.sin(T / 500 + i) * 2 * s;
const topOf = (i) => 0.1 * H + i * 46 * s + bob(i);
const FONT_PX = 12 * s;
const TAG_FONT_PX = 10 * s;

const near = (px, rgb, tol = 14) => rgb.every((v, k) => Math.abs(px[k] - v) <= tol);

/** Sorts a pixel into what the bubbles paint; anti-aliased edges fall into the nearest. */
function kind(px) {
  const [r, g, b, a] = px;
  if (a < 12) return 'clear';
  if (a > 240 && near(px, [176, 106, 125])) return 'tagLeft';
  if (a > 240 && near(px, [90, 140, 170])) return 'tagRight';
  if (a > 200 && r > 235 && g > 235 && b > 235) return 'fill';
  if (r - b > 25 && r > g) return 'left';
  if (b - r > 25) return 'right';
  return 'other';
}

/** Consecutive pixels of one kind, as {kind, from, to} with `to` inclusive. */
function runs(pixels) {
  const out = [];
  pixels.forEach((px, i) => {
    const k = kind(px);
    const last = out.at(-1);
    if (last && last.kind === k) last.to = i;
    else out.push({ kind: k, from: i, to: i });
  });
  return out;
}

const centre = (run) => (run.from + run.to + 1) / 2;
const kindsOf = (rs) => new Set(rs.map((r) => r.kind));

let env;
let page;
before(async () => {
  env = await openBrowser();
  page = await env.browser.newPage();
  await page.goto(`${env.url}/test/speech.html`);
  await page.waitForFunction(() => window.ready === true);
});
after(async () => {
  await env?.close();
});

const render = (bubbles, secondCat, names) =>
  page.evaluate((a) => window.render(a), { W, H, s, bubbles, secondCat, names, t: T });
const row = (y) => page.evaluate((yy) => window.row(yy), y);
const column = (x) => page.evaluate((xx) => window.column(xx), x);
const pixel = (x, y) => page.evaluate(([xx, yy]) => window.pixel(xx, yy), [x, y]);
const measure = (text, px) => page.evaluate(([t, p]) => window.measure(t, p), [text, px]);

/** The box edges of bubble i on its middle row, clear of the rounded corners. */
async function boxOf(i, colour) {
  const rs = runs(await row(topOf(i) + 15 * s));
  const strokes = rs.filter((r) => r.kind === colour);
  assert.ok(strokes.length >= 2, `bubble ${i} has ${colour} edges`);
  return { left: centre(strokes[0]), right: centre(strokes.at(-1)), kinds: kindsOf(rs) };
}

const pair = [
  { text: '你在干嘛呀？', who: 0 },
  { text: '在陪主人打字呀', who: 1 },
];

describe('speech bubbles on the stage canvas', () => {
  it('two cats: left cat at 0.26 W in rose, right cat at 0.74 W in blue, 46 s apart', async () => {
    const state = await render(pair, true, ['', '']);
    assert.deepEqual(state, { font: '10px sans-serif', fillStyle: '#000000', textAlign: 'start', lineWidth: 1 });
    const sides = [
      [0, 'left', 'right', 0.26 * W],
      [1, 'right', 'left', 0.74 * W],
    ];
    const tops = [];
    for (const [i, colour, other, anchor] of sides) {
      const box = await boxOf(i, colour);
      assert.ok(!box.kinds.has(other), `bubble ${i} has no ${other} stroke`);
      assert.ok(Math.abs((box.left + box.right) / 2 - anchor) <= 1.5, `bubble ${i} centred on ${anchor}`);
      const width = (await measure(pair[i].text, FONT_PX)) + 26 * s;
      assert.ok(Math.abs(box.right - box.left - width) <= 2, `bubble ${i} width ${width}, got ${box.right - box.left}`);
      // The top edge, on a column clear of the text and the rounded corners.
      const top = runs(await column(box.right - 11 * s)).find((r) => r.kind === colour);
      assert.ok(Math.abs(centre(top) - topOf(i)) <= 1.5, `bubble ${i} top at ${topOf(i)}, got ${centre(top)}`);
      tops.push(centre(top));
      // The tail hangs under the anchor and narrows to its tip.
      assert.equal(kind(await pixel(anchor, topOf(i) + 35 * s)), 'fill');
      assert.equal(kind(await pixel(anchor + 5 * s, topOf(i) + 35 * s)), 'clear');
    }
    assert.ok(Math.abs(tops[1] - tops[0] - 46 * s) <= 1);
  });

  it('each bubble bobs with the clock, shifted by its index', async () => {
    await page.evaluate((a) => window.render(a), { W, H, s, bubbles: pair, secondCat: true, names: ['', ''], t: 0 });
    const expected = [0.1 * H, 0.1 * H + 46 * s + Math.sin(1) * 2 * s];
    for (const [i, colour] of [[0, 'left'], [1, 'right']]) {
      const box = await boxOf(i, colour);
      const top = runs(await column(box.right - 11 * s)).find((r) => r.kind === colour);
      assert.ok(Math.abs(centre(top) - expected[i]) <= 1, `bubble ${i} top at ${expected[i]}, got ${centre(top)}`);
    }
  });

  it('one cat: every bubble hangs at 0.26 W in rose; cat 1 is named by its own trimmed name', async () => {
    const name2 = '  第二只小猫咪  ';
    await render(pair, false, ['\t ', name2]);
    for (const i of [0, 1]) {
      const box = await boxOf(i, 'left');
      assert.ok(!box.kinds.has('right') && !box.kinds.has('tagRight'));
      assert.ok(Math.abs((box.left + box.right) / 2 - 0.26 * W) <= 1.5, `bubble ${i} centred at the left cat`);
    }
    // A blank first name: no tag over bubble 0.
    assert.deepEqual(kindsOf(runs(await row(topOf(0) - 4 * s))), new Set(['clear']));
    // Bubble 1's tag, in the left cat's colour, as wide as the trimmed name plus its padding.
    const box = await boxOf(1, 'left');
    const tag = runs(await row(topOf(1) - 4 * s)).filter((r) => r.kind === 'tagLeft');
    assert.ok(tag.length > 0, 'a name tag over bubble 1');
    const tagLeft = tag[0].from;
    const tagRight = tag.at(-1).to + 1;
    const tagWidth = (await measure(name2.trim(), TAG_FONT_PX)) + 14 * s;
    assert.ok(Math.abs(tagLeft - (box.left + 8 * s)) <= 3, `tag starts at left + 8 s, got ${tagLeft}`);
    assert.ok(Math.abs(tagRight - tagLeft - tagWidth) <= 3, `tag width ${tagWidth}, got ${tagRight - tagLeft}`);
  });

  const tagCases = [
    // names, kind of tag over bubble 0 and bubble 1 (null = none)
    [['  ', ' 小白 '], [null, 'tagRight']],
    [['大橘', ''], ['tagLeft', null]],
  ];
  for (const [names, expected] of tagCases) {
    it(`two cats named ${JSON.stringify(names)}: tags only for non-empty names`, async () => {
      await render(pair, true, names);
      for (const i of [0, 1]) {
        const kinds = kindsOf(runs(await row(topOf(i) - 4 * s)));
        if (expected[i]) assert.ok(kinds.has(expected[i]), `bubble ${i} has a ${expected[i]} tag`);
        else assert.deepEqual(kinds, new Set(['clear']), `bubble ${i} has no tag`);
      }
    });
  }

  it('a line wider than the canvas starts at 6 s', async () => {
    const text = '键盘上有我的毛，别介意'.repeat(5);
    assert.ok((await measure(text, FONT_PX)) > W);
    await render([{ text, who: 1 }], true, ['', '']);
    const y = topOf(0) + 15 * s;
    const first = runs(await row(y)).find((r) => r.kind !== 'clear');
    assert.equal(first.kind, 'right');
    assert.ok(Math.abs(centre(first) - 6 * s) <= 1, `left edge at ${6 * s}, got ${centre(first)}`);
    assert.equal(kind(await pixel(6 * s + 3 * s, y)), 'fill');
    for (const x of [1, 6 * s - 2 * s]) assert.equal(kind(await pixel(x, y)), 'clear');
    // The tail still points at the cat, not at the middle of the box.
    assert.equal(kind(await pixel(0.74 * W, topOf(0) + 35 * s)), 'fill');
  });
});
