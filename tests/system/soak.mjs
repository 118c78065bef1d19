// Half an hour of use (an hour with `make soak-long`), to see whether memory stays flat: typing
// bursts, the pointer circling, now and then a pat on the cat's head (speech and a voice clip),
// and quiet gaps. Samples the memory of the host and every process below it (the web view's
// processes): PSS, and private dirty memory (pages they wrote and share with no one). PSS also
// moves when other programs that use the same libraries start or end, so the verdict is taken on
// private dirty memory.
//
// The garbage collector makes the series a sawtooth whose peaks say little; a leak shows as its
// floor rising. So the run past a warm-up is cut into windows, the lowest sample of each is its
// floor, and the verdict is the least-squares slope of the floors in MB an hour. Reports; asserts
// nothing.
//
// `--two-cats` brings the second cat in (F6) before the run; `--reload-every MINUTES` kills the
// web process that often, so the run shows whether pages loaded again in a new one (as after a
// crash) keep the memory flat.
//
//   node tests/system/soak.mjs [--minutes N] [--every SECONDS] [--window MINUTES] [--two-cats]
//                              [--reload-every MINUTES]
import { existsSync } from 'node:fs';
import {
  Desktop, hostBinary, ScreenW, ScreenH, sleep, processTree, processName, memoryKb, cpuTicks, ClockTicks, helper,
} from './harness.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const Minutes = arg('minutes', 30);
const EverySeconds = arg('every', 15);
const WindowMinutes = arg('window', 5);
const TwoCats = process.argv.includes('--two-cats');
const ReloadEveryMinutes = arg('reload-every', 0);
/** Caches fill during the first minutes; floors are taken after this. */
const WarmUpMinutes = Math.min(5, Minutes / 4);
/** A rise of the floor above this counts as growing: a few MB an hour is flat, 1 MB/min is not. */
const FlatMbPerHour = 5;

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

/**
 * The lowest private dirty sample of each whole window past the warm-up, placed at the time it
 * was taken.
 * @param {{min: number, dirty: number}[]} samples
 */
function sawtoothFloors(samples, warmUpMinutes, windowMinutes) {
  const floors = [];
  for (let start = warmUpMinutes; ; start += windowMinutes) {
    const end = start + windowMinutes;
    if (!samples.some((p) => p.min >= end - 1e-9)) break;
    const inside = samples.filter((p) => p.min >= start && p.min < end);
    if (inside.length === 0) continue;
    floors.push(inside.reduce((low, p) => (p.dirty < low.dirty ? p : low)));
  }
  return floors;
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
    if (TwoCats) {
      await desk.stageKey('F6', 60);
      await sleep(1000);
    }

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
    /** @type {Map<number, number>} CPU ticks of each process at the last sample */
    let lastTicks = new Map();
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
      // Per process, so that one that ended (a killed web process) takes its ticks with it.
      const ticksNow = cpuTicks(pids);
      const ticks = [...ticksNow].reduce((sum, [pid, t]) => sum + t - (lastTicks.get(pid) ?? 0), 0);
      const now = Date.now();
      const cpu = samples.length ? (100 * ticks) / ClockTicks / ((now - lastAt) / 1000) : NaN;
      lastTicks = ticksNow;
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
    let reloads = 0;
    const reloader = (async () => {
      if (!(ReloadEveryMinutes > 0)) return;
      for (let at = t0 + ReloadEveryMinutes * 60000; at < end - 60000; at += ReloadEveryMinutes * 60000) {
        await sleep(Math.max(0, at - Date.now()));
        const web = processTree(host.pid).find((p) => /^WebKitWebProces/.test(processName(p)));
        if (!web) continue;
        process.kill(web, 'SIGKILL');
        reloads += 1;
        console.log(`${((Date.now() - t0) / 60000).toFixed(1).padStart(5)} min  web process ${web} killed`);
      }
    })();
    while (Date.now() < end - 45000) await round();
    await sampler;
    await reloader;
    if (reloads) console.log(`web process killed ${reloads} times; the host is still ${host.child.exitCode === null ? 'running' : 'gone'}`);

    console.log('');
    for (const field of /** @type {const} */ (['pss', 'dirty'])) {
      console.log(`${field} series (MB): ${samples.map((p) => p[field].toFixed(1)).join(' ')}`);
    }
    const floors = sawtoothFloors(samples, WarmUpMinutes, WindowMinutes);
    if (floors.length < 3) {
      console.log(`memory: no verdict (fewer than three ${WindowMinutes}-minute windows past the warm-up)`);
      return;
    }
    console.log(`private dirty floors (MB, one per ${WindowMinutes} min): ${floors.map((f) => `${f.min.toFixed(0)}′ ${f.dirty.toFixed(1)}`).join(', ')}`);
    const perHour = 60 * slope(floors.map((f) => f.min), floors.map((f) => f.dirty));
    console.log(`private dirty floor: slope ${perHour.toFixed(1)} MB/h (${(perHour * 24).toFixed(0)} MB a day)`);
    console.log(
      perHour <= FlatMbPerHour
        ? `memory: flat (floor slope ≤ ${FlatMbPerHour} MB/h)`
        : `memory: GROWING (floor slope > ${FlatMbPerHour} MB/h)`,
    );
  } finally {
    await desk.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
