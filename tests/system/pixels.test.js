// The stage's pixels after its window lost them. Hidden for a moment (it steps aside while
// another window is fullscreen) and shown again, the stage must look as it did before: the
// keyboard whole, and where nothing is drawn, what a freshly drawn stage shows there. The real
// binary on a private X desktop, with xcompmgr and without a compositor.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, sleep } from './harness.js';
import { WindowSizePresets } from '../../pages/assets/tables.js';

const Under = '2d5f8a';
const Other = 'c03020';
const { w: W, h: H } = WindowSizePresets[0];
// Above the cat's ears nothing is drawn; below its paws lies the keyboard, which holds still
// while no key is pressed. The cat itself breathes and sways, so it is left out.
const Bands = [
  { name: 'the empty band above the cat', x: 0, y: 0, w: W, h: Math.round(0.2 * H) },
  { name: 'the keyboard', x: 0, y: Math.round(0.82 * H), w: W, h: H - Math.round(0.82 * H) },
];

/** Pixels of the band that differ from the reference by more than `tol` in some channel. */
function differing(ref, img, band, tol = 24) {
  let n = 0;
  for (let y = band.y; y < band.y + band.h; y++) {
    for (let x = band.x; x < band.x + band.w; x++) {
      const a = ref.pixel(x, y);
      const b = img.pixel(x, y);
      if (a.some((v, i) => Math.abs(v - b[i]) > tol)) n++;
    }
  }
  return n;
}

const skip = missingHost();

for (const { name, compositor } of [
  { name: 'with xcompmgr', compositor: true },
  { name: 'without a compositor', compositor: false },
]) {
  describe(`the stage's pixels ${name}`, { skip: skip ?? false, timeout: 240000 }, () => {
    /** @type {Desktop} */
    let desk;
    let host;
    let stage = 0;

    const shot = failureShots(`pixels-${compositor ? 'xcompmgr' : 'bare'}`, () => ({ desk, host }));
    const mapState = async () => (await desk.windowInfo(stage)).mapState;
    const grabStage = async () => {
      const g = await desk.windowInfo(stage);
      return desk.grab({ x: g.x, y: g.y, w: g.width, h: g.height });
    };

    before(async () => {
      desk = await Desktop.start({ compositor });
      const pad = await desk.startClickpad({ x: 0, y: 0, w: 1280, h: 800 }, Under);
      await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
      ({ host, stage } = await desk.startStage());
      // F4 walks the sizes from the one the stage starts in to the smallest.
      await desk.until(
        async () => {
          const g = await desk.windowInfo(stage);
          if (g.width === W && g.height === H) return true;
          await desk.stageKey('F4', 60);
          await sleep(600);
          return false;
        },
        30000,
        `F4 never gave ${W} × ${H}`,
      );
    });

    after(async () => {
      await desk?.stop();
    });

    it(
      'is painted whole again after a moment hidden',
      shot('hidden', async () => {
        // Drawn and settled at its size, the F4 key gone out.
        await sleep(2500);
        const ref = await grabStage();
        const g = await desk.windowInfo(stage);
        // Beneath the stage's corner as the stage comes back, and moved off it after: pixels of
        // it the stage kept would show.
        const beneath = { x: g.x - 30, y: g.y - 30 };
        const other = await desk.startClickpad({ ...beneath, w: 200, h: 150 }, Other);
        await desk.run('xdotool', ['windowactivate', '--sync', String(other.wid)]);
        // A short absence: the view keeps its pixels meanwhile, the window does not.
        for (let round = 1; round <= 3; round++) {
          await desk.run('xdotool', ['windowmove', '--sync', String(other.wid), String(beneath.x), String(beneath.y)]);
          await desk.run('wmctrl', ['-i', '-r', String(other.wid), '-b', 'add,fullscreen']);
          await desk.until(async () => (await mapState()) !== 'IsViewable', 5000, 'the stage did not step aside', 20);
          await sleep(100);
          await desk.run('wmctrl', ['-i', '-r', String(other.wid), '-b', 'remove,fullscreen']);
          await desk.until(async () => (await mapState()) === 'IsViewable', 5000, 'the stage did not come back', 20);
          await sleep(1200);
          await desk.run('xdotool', ['windowmove', '--sync', String(other.wid), '20', '40']);
          await sleep(300);
          const img = await grabStage();
          for (const band of Bands) {
            const n = differing(ref, img, band);
            assert.ok(n <= 10, `round ${round}: ${n} of ${band.w * band.h} pixels of ${band.name} differ from the stage before it was hidden`);
          }
        }
      }),
    );
  });
}
