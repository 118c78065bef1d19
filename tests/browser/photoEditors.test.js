// The photo editors in the settings window, with the fake host: the crop editor's
// geometry, mask and 480 × 480 result, and the album editor's limits, order and skipped files.
// Test pictures are drawn in the page, so the colour at a point tells where it came from.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser, engine } from './harness.js';
import { installFakeHost, hostState } from './fakeHost.js';
import { defaultSettings } from '../../pages/assets/settingsRecord.js';

let env;
let page;
const errors = [];

before(async () => {
  env = await openBrowser();
  const context = await env.browser.newContext({ viewport: { width: 620, height: 900 } });
  await installFakeHost(context);
  page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
});
after(async () => {
  await env?.close();
  assert.deepEqual(errors, [], 'no page errors');
});

/** Opens the settings page on a tab over a stored settings record (defaults when none). */
async function open(tab, record = defaultSettings()) {
  await page.goto(`${env.url}/settings.html?tab=${tab}`);
  await page.evaluate((r) => localStorage.setItem('mewlin-settings', JSON.stringify(r)), record);
  await page.reload();
  await page.waitForFunction(() => !!window.__settings);
}

const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('mewlin-settings')));
const announcements = async () => (await hostState(page)).emitted.filter((e) => e.name === 'settings-changed').length;

/**
 * A PNG drawn in the page: a background and rectangles, as a file for an input.
 * @param {string} name
 * @param {number} w @param {number} h
 * @param {string} bg
 * @param {Array<[string, number, number, number, number]>} [rects] colour, x, y, w, h
 */
async function pngFile(name, w, h, bg, rects = []) {
  const base64 = await page.evaluate(
    ([w, h, bg, rects]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      ctx.fillStyle = bg;
      ctx.fillRect(0, 0, w, h);
      for (const [color, x, y, rw, rh] of rects) {
        ctx.fillStyle = color;
        ctx.fillRect(x, y, rw, rh);
      }
      return c.toDataURL('image/png').split(',')[1];
    },
    [w, h, bg, rects],
  );
  return { name, mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') };
}

/** Size and the RGB colours at the given points of an image source. */
function probe(src, points) {
  return page.evaluate(
    async ([src, points]) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return {
        w: img.naturalWidth,
        h: img.naturalHeight,
        colors: points.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)]),
      };
    },
    [src, points],
  );
}

/** Whether two colours are within a JPEG's tolerance. */
const near = (a, b, tol = 24) => a.every((v, i) => Math.abs(v - b[i]) <= tol);
const assertNear = (a, b, what, tol = 24) => assert.ok(near(a, b, tol), `${what}: ${a} is not near ${b}`);

const Palette = {
  red: [220, 30, 40], green: [40, 180, 60], blue: [40, 70, 220], yellow: [230, 200, 40], purple: [140, 60, 170],
  cyan: [40, 190, 200], orange: [240, 140, 30], grey: [128, 128, 128], pink: [240, 150, 190], brown: [120, 80, 40],
};
const css = (rgb) => `rgb(${rgb.join(',')})`;

describe('photo crop editor', () => {
  const editor = () => '[data-field="photo"]';

  test('a 1200 × 800 photo: scale 0.3, offsets limited to ±60 / 0, and the 480 × 480 result', async () => {
    await open('photos');
    // Grey, with a red mark at (400, 400): 200 image pixels left of the centre.
    const file = await pngFile('wide.png', 1200, 800, css(Palette.grey), [[css(Palette.red), 385, 385, 30, 30]]);
    if (engine() === 'webkit') {
      // WebDriver cannot answer a file chooser; the file goes straight into the input.
      await page.setInputFiles(`${editor()} input[type=file]`, file);
    } else {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`${editor()} >> text=选择照片`)]);
      await chooser.setFiles(file);
    }
    await page.waitForFunction(() => window.__settings.editors[0].image !== null);
    assert.equal(await announcements(), 0, 'choosing a photo saves nothing');

    const box = await page.locator(`${editor()} canvas`).boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    const offsets = () => page.evaluate(() => [window.__settings.editors[0].dx, window.__settings.editors[0].dy]);
    // [pointer movement during a drag] → offsets afterwards
    const drags = [
      [[100, 0], [60, 0]],
      [[-30, 50], [30, 0]],
      [[-500, -500], [-60, 0]],
      [[160, 0], [60, 0]],
    ];
    for (const [[mx, my], expected] of drags) {
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      // Moves outside the canvas still drag; the release ends it anywhere.
      await page.mouse.move(cx + mx / 2, cy + my / 2, { steps: 3 });
      await page.mouse.move(cx + mx, cy + my, { steps: 3 });
      await page.mouse.up();
      assert.deepEqual(await offsets(), expected, `drag ${mx}, ${my}`);
    }
    await page.mouse.move(cx - 50, cy);
    assert.deepEqual(await offsets(), [60, 0], 'no drag after the release');

    // The preview: the image fills the square, the corners are darkened, the centre is not.
    const preview = await page.evaluate(() => {
      const c = document.querySelector('[data-field="photo"] canvas');
      const ctx = c.getContext('2d');
      const r = c.width / 240;
      const at = (x, y) => [...ctx.getImageData(x * r, y * r, 1, 1).data.slice(0, 3)];
      return { corner: at(3, 3), centre: at(120, 60) };
    });
    assert.deepEqual(preview.centre, Palette.grey);
    assertNear(preview.corner, Palette.grey.map((v, i) => v * 0.7 + [28, 30, 38][i] * 0.3), 'darkened corner', 3);

    await page.click(`${editor()} >> text=应用`);
    const photo = (await stored()).photo;
    assert.match(photo, /^data:image\/jpeg;base64,/);
    // Scale 0.6 and the centre 120 px right: the result's centre is image point (400, 400).
    const result = await probe(photo, [[240, 240], [240 + 30, 240], [240 - 30, 240]]);
    assert.deepEqual([result.w, result.h], [480, 480]);
    assertNear(result.colors[0], Palette.red, 'centre');
    assertNear(result.colors[1], Palette.grey, 'right of the mark');
    assertNear(result.colors[2], Palette.grey, 'left of the mark');
    assert.equal(await page.locator(`${editor()} .photo-state`).textContent(), '已设置 · 480×480');

    // Zooming in widens the limits; zooming out pulls the offsets back inside.
    const zoom = (z) =>
      page.$eval(`${editor()} .photo-zoom`, (s, v) => {
        s.value = v;
        s.dispatchEvent(new Event('input'));
      }, z);
    await zoom('2');
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 400, cy - 400, { steps: 4 });
    await page.mouse.up();
    // At zoom 2 the image is 720 × 480: ±240 across, ±120 down.
    assert.deepEqual(await offsets(), [240, -120]);
    await zoom('1');
    assert.deepEqual(await offsets(), [60, 0]);
  });

  test('the stored photo is loaded at start; "恢复默认" clears it; "应用" without a photo does nothing', async () => {
    await open('photos');
    const file = await pngFile('sq.png', 300, 300, css(Palette.blue));
    await page.locator(`${editor()} input[type=file]`).setInputFiles(file);
    await page.waitForFunction(() => window.__settings.editors[0].image !== null);
    await page.click(`${editor()} >> text=应用`);
    const photo = (await stored()).photo;

    await page.reload();
    await page.waitForFunction(() => window.__settings?.editors[0].image !== null);
    assert.equal(await page.locator(`${editor()} .photo-state`).textContent(), '已设置 · 480×480');

    const second = '[data-field="secondLook.photo"]';
    const before = await announcements();
    await page.click(`${second} >> text=应用`);
    assert.equal(await announcements(), before);
    assert.equal((await stored()).secondLook.photo, '');

    await page.click(`${editor()} >> text=恢复默认`);
    assert.equal((await stored()).photo, '');
    assert.notEqual(photo, '');
    assert.equal(await page.locator(`${editor()} .photo-state`).textContent(), '未设置');
    assert.equal(await page.evaluate(() => window.__settings.editors[0].image), null);

    // A file that is not a picture leaves the editor as it was.
    await page.locator(`${editor()} input[type=file]`).setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('喵') });
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.__settings.editors[0].image), null);
  });
});

describe('photo album editor', () => {
  const album = '[data-field="photoStyle"]';
  const names = Object.keys(Palette);
  const centreColours = async (photos) => Promise.all(photos.map(async (p) => (await probe(p, [[240, 240]])).colors[0]));
  /** The palette colour nearest to each colour. */
  const named = (colors) =>
    colors.map((c) => names.reduce((best, n) => (near(c, Palette[n], 40) ? n : best), '?'));

  /** An album of the first n palette colours, as JPEG data URLs made in the page. */
  async function seedAlbum(n) {
    const photos = await page.evaluate(
      (colors) =>
        colors.map((rgb) => {
          const c = document.createElement('canvas');
          c.width = c.height = 480;
          const ctx = c.getContext('2d');
          ctx.fillStyle = `rgb(${rgb.join(',')})`;
          ctx.fillRect(0, 0, 480, 480);
          return c.toDataURL('image/jpeg', 0.9);
        }),
      names.slice(0, n).map((k) => Palette[k]),
    );
    const record = defaultSettings();
    record.photoStyle.photos = photos;
    return record;
  }

  test('ten files at once: at most six are taken, and the album keeps its first eight, in order', async () => {
    const files = [];
    for (const [i, n] of names.entries()) files.push(await pngFile(`${i}.png`, 64, 48, css(Palette[n])));
    // [album before, album after (by colour)]
    const cases = [
      [0, names.slice(0, 6)],
      [3, [...names.slice(0, 3), ...names.slice(0, 5)]],
    ];
    for (const [seed, expected] of cases) {
      await open('companion', await seedAlbum(seed));
      const seeded = (await stored()).photoStyle.photos;
      assert.equal(await page.locator(`${album} .photo-state`).textContent(), `${seed} 张相册照片`);
      const before = await announcements();
      await page.locator(`${album} input[type=file]`).setInputFiles(files);
      await page.waitForFunction((n) => document.querySelectorAll('[data-field="photoStyle"] .photo-thumb').length === n, expected.length);
      const photos = (await stored()).photoStyle.photos;
      assert.deepEqual(photos.slice(0, seed), seeded);
      assert.deepEqual(named(await centreColours(photos)), expected);
      assert.equal(await announcements(), before + 1, 'saved once');
      assert.equal(await page.locator(`${album} .photo-state`).textContent(), `${expected.length} 张相册照片`);
      const alts = await page.$$eval(`${album} .photo-thumb img`, (imgs) => imgs.map((i) => i.alt));
      assert.deepEqual(alts, expected.map((_, i) => `第 ${i + 1} 张`));
    }
  });

  test('a 3000 × 2000 photo becomes its centred square; a file that is not a picture is skipped', async () => {
    await open('companion');
    // Red side bands of 500 px fall outside the centred 2000 × 2000 square.
    const wide = await pngFile('wide.png', 3000, 2000, css(Palette.blue), [
      [css(Palette.red), 0, 0, 500, 2000],
      [css(Palette.red), 2500, 0, 500, 2000],
      [css(Palette.yellow), 500, 0, 2000, 100],
    ]);
    const text = { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('不是图片') };
    const fake = { name: 'fake.png', mimeType: 'image/png', buffer: Buffer.from('not really a png') };
    // Cut off half-way: the engine would load it at full size and draw it blank.
    const whole = await pngFile('cut.png', 200, 200, css(Palette.red));
    const cut = { ...whole, buffer: whole.buffer.subarray(0, whole.buffer.length >> 1) };
    await page.locator(`${album} input[type=file]`).setInputFiles([text, wide, fake, cut]);
    // The album saves once, after every file is read.
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('mewlin-settings') ?? '{}').photoStyle?.photos?.length > 0);
    await page.waitForFunction(() => document.querySelectorAll('[data-field="photoStyle"] .photo-thumb').length === 1);
    const photos = (await stored()).photoStyle.photos;
    assert.equal(photos.length, 1, 'only the whole picture is kept');
    const [photo] = photos;
    const r = await probe(photo, [[2, 240], [477, 240], [240, 240], [240, 8]]);
    assert.deepEqual([r.w, r.h], [480, 480]);
    assert.deepEqual(named(r.colors), ['blue', 'blue', 'blue', 'yellow']);
    assert.match(photo, /^data:image\/jpeg;base64,/);
  });

  test('removing the second of three keeps the first and third; clearing empties; lists save', async () => {
    await open('companion', await seedAlbum(3));
    const seeded = (await stored()).photoStyle.photos;
    await page.locator(`${album} .photo-thumb`).nth(1).locator('.photo-remove').click();
    assert.deepEqual((await stored()).photoStyle.photos, [seeded[0], seeded[2]]);
    assert.equal(await page.locator(`${album} .photo-remove`).first().getAttribute('title'), '移除');
    await page.locator(`${album} [data-style-key="frame"]`).selectOption({ label: '新年红金' });
    await page.click(`${album} >> text=清空相册`);
    assert.deepEqual((await stored()).photoStyle, { filter: 'none', frame: 'newyear', photos: [], rotateMs: 0 });
    assert.equal(await page.locator(`${album} .photo-state`).textContent(), '0 张相册照片');
    assert.equal(await page.locator(`${album} .photo-thumbs .hint`).textContent(), '还没有添加照片；上传 2 张以上并开启轮换即可自动切换。');
    // The second cat's album is its own.
    assert.deepEqual((await stored()).secondLook.photoStyle.frame, 'none');
  });

  test('a save the storage refuses is reported, not announced, and the album shows what is stored', async () => {
    await open('companion', await seedAlbum(1));
    const seeded = (await stored()).photoStyle;
    await page.evaluate(() => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'mewlin-settings' && window.__full) throw new DOMException('full', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
      window.__full = true;
    });
    const before = await announcements();
    await page.locator(`${album} input[type=file]`).setInputFiles([await pngFile('a.png', 64, 64, css(Palette.red))]);
    await page.waitForFunction(() => document.getElementById('status').classList.contains('failed'));
    assert.equal(await page.locator('#status').textContent(), '保存失败：本机存储空间不足，请删掉一些照片后再试');
    assert.equal(await announcements(), before);
    assert.deepEqual((await stored()).photoStyle, seeded);
    assert.equal(await page.locator(`${album} .photo-state`).textContent(), '1 张相册照片');
    assert.equal(await page.locator(`${album} .photo-thumb`).count(), 1);
    // Room again: the next change saves and says so.
    await page.evaluate(() => (window.__full = false));
    await page.locator(`${album} [data-style-key="filter"]`).selectOption({ label: '复古' });
    assert.equal(await page.locator('#status').textContent(), '已同步');
    assert.equal(await announcements(), before + 1);
  });
});
