// Ten minutes of use, to see whether the host's memory stays flat: typing bursts, the pointer
// circling, now and then a pat on the cat's head (speech and a voice clip), and quiet gaps.
// Samples the memory of the host and every process below it (the web view's processes) every
// 30 s: PSS, and private dirty memory (pages they wrote and share with no one). PSS also moves when
// other programs that use the same libraries start or end, so the verdict is taken on private
// dirty memory. Prints the series, the least-squares slopes and the verdict. Reports; asserts
// nothing.
//
//   node tests/system/soak.mjs [--minutes N] [--every SECONDS]
import { existsSync } from 'node:fs';
import {
  Desktop, hostBinary, ScreenW, ScreenH, sleep, processTree, processName, memoryKb, cpuTicks, ClockTicks, helper,
} from './harness.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const Minutes = arg('minutes', 10);
const EverySeconds = arg('every', 30);
/** A private dirty memory slope above this counts as growing. */
const FlatMbPerMin = 0.5;

const W = 460;
const H = 360;

/** Least-squares slope of y over x. */
function slope(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den > 0 ? num / den : 0;
}

async function main() {
  if (!existsSync(hostBinary)) {
    console.error('soak: build/host/mewlin is missing; build the host first');
    process.exit(1);
  }
  const desk = await Desktop.start();
  try {
    const pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
    const host = desk.startHost();
    const stage = await desk.waitForWindow('^Mewlin$', { timeoutMs: 90000 });
    const info = await desk.windowInfo(stage);
    const head = { x: info.x + 0.5 * W, y: info.y + 0.63 * H - 62 };
    const focusPad = () => desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]).catch(() => {});
    await focusPad();
    await sleep(5000);

    const xtest = (...a) => desk.run(helper('xtest-key'), a.map(String));
    const words = ['h', 'e', 'l', 'l', 'o', 'space', 'w', 'o', 'r', 'l', 'd', 'Return', 'BackSpace', 'comma', 'period'];
    // One round of about 45 s; repeated until the time is up.
    const round = async () => {
      await xtest('--type', 240, 15, 40, ...words);
      await xtest('--pointer', 8, ScreenW / 2, ScreenH / 2, 320);
      await desk.click(head.x, head.y, { holdMs: 150 });
      await focusPad();
      await xtest('--type', 420, 10, 30, 'a', 's', 'd', 'f', 'Shift_R', 'j', 'k', 'l', 'semicolon');
      await desk.mouseMove(ScreenW - 60, ScreenH - 60);
      await sleep(10000);
    };

    const t0 = Date.now();
    const end = t0 + Minutes * 60000;
    const samples = [];
    let lastTicks = 0;
    let lastAt = t0;
    const sample = () => {
      const pids = processTree(host.pid);
      const mem = memoryKb(pids);
      /** @type {Record<string, {n: number, pss: number, dirty: number}>} */
      const byName = {};
      for (const [pid, kb] of mem) {
        const name = processName(pid) || String(pid);
        byName[name] ??= { n: 0, pss: 0, dirty: 0 };
        byName[name].n += 1;
        byName[name].pss += kb.pss / 1024;
        byName[name].dirty += kb.dirty / 1024;
      }
      const ticks = [...cpuTicks(pids).values()].reduce((a, b) => a + b, 0);
      const now = Date.now();
      const cpu = samples.length ? (100 * (ticks - lastTicks)) / ClockTicks / ((now - lastAt) / 1000) : NaN;
      lastTicks = ticks;
      lastAt = now;
      const total = (field) => [...mem.values()].reduce((a, b) => a + b[field], 0) / 1024;
      const point = { min: (now - t0) / 60000, pss: total('pss'), dirty: total('dirty') };
      samples.push(point);
      const parts = Object.entries(byName)
        .map(([k, v]) => `${k}${v.n > 1 ? ` ×${v.n}` : ''} ${v.pss.toFixed(1)}/${v.dirty.toFixed(1)}`)
        .join(', ');
      console.log(
        `${point.min.toFixed(1).padStart(5)} min  PSS ${point.pss.toFixed(1)} MB, private dirty ${point.dirty.toFixed(1)} MB ` +
          `(${parts})  CPU ${Number.isFinite(cpu) ? cpu.toFixed(1) : '–'} %`,
      );
    };

    console.log(`soak: ${Minutes} min of typing, pointer and pats; PSS every ${EverySeconds} s`);
    sample();
    let next = t0 + EverySeconds * 1000;
    const sampler = (async () => {
      while (Date.now() < end + 1000) {
        await sleep(Math.max(0, next - Date.now()));
        sample();
        next += EverySeconds * 1000;
      }
    })();
    while (Date.now() < end - 45000) await round();
    await sampler;

    // The first sample is taken before the caches fill; the trend is judged from the second on.
    const tail = samples.slice(1);
    const minutes = tail.map((p) => p.min);
    console.log('');
    for (const field of /** @type {const} */ (['pss', 'dirty'])) {
      const ys = tail.map((p) => p[field]);
      console.log(`${field} series (MB): ${samples.map((p) => p[field].toFixed(1)).join(' ')}`);
      console.log(
        `${field}: slope ${slope(minutes, ys).toFixed(3)} MB/min; from ${ys[0].toFixed(1)} to ${ys.at(-1).toFixed(1)} MB (peak ${Math.max(...ys).toFixed(1)} MB)`,
      );
    }
    // The second half, past the warm-up, shows a steady leak most plainly.
    const late = tail.filter((p) => p.min >= Minutes / 2);
    console.log(`dirty, second half: slope ${slope(late.map((p) => p.min), late.map((p) => p.dirty)).toFixed(3)} MB/min`);
    const s = slope(minutes, tail.map((p) => p.dirty));
    console.log(s <= FlatMbPerMin ? `memory: flat (private dirty slope ≤ ${FlatMbPerMin} MB/min)` : `memory: GROWING (private dirty slope > ${FlatMbPerMin} MB/min)`);
  } finally {
    await desk.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
