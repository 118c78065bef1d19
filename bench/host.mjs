// What the native host costs on a desktop, beside oneko (the classic X cat that chases the
// pointer) in the same run: CPU and memory while the cat sits idle, while the user types at
// 300 keys a minute and while the pointer circles; the time from start to the first drawn
// frame; and the time from a key press to its event in the page and to its lit key on the
// screen. Reports figures only.
//
//   node bench/host.mjs [--seconds N] [--presses N] [--starts N] [--phases idle,typing,pointer]
//                       [--first-run] [--opened] [--env NAME=VALUE,...]
//
// --env sets variables for the measured program (to compare a library's switches in one run).
// --opened first opens the settings, dashboard and about windows with their shortcuts and
// closes them again, as a user who looked at them once: their pages stay loaded.
// --presses 0 and --starts 0 skip those measurements; --phases picks phases and their order
// (a phase may repeat, e.g. idle,idle to see the noise).
//
// The phases run in a profile the program has run in once before, as on every start but the
// very first: Mesa keeps the shaders it compiled for the compositor in the user's cache
// directory, and a first run pays about 5 MB more for compiling them. --first-run measures the
// phases in a fresh profile instead. (The start → first frame figures always use a fresh one.)
//
// Runs under Xvfb with openbox and xcompmgr -n (software rendering), so the figures are those
// of a machine without a GPU. Each phase runs twice, each program alone on the desktop while
// the other is stopped (SIGSTOP), so that what the X server and the compositor spend belongs
// to the one that ran: a transparent always-on-top window makes them work too. CPU is utime +
// stime from /proc, as % of one core over the phase: ours is the host and every process below
// it (the web view's WebKitWebProcess and WebKitNetworkProcess). Wake-ups are the context
// switches of all their threads. Memory is the sum of their proportional set sizes (PSS), and
// apart from it their private dirty memory (pages they wrote and share with no one), which
// other programs on the machine that use the same libraries cannot shift.
//
// Key latency: the XTest helper samples the key's rectangle on the root window (what the
// compositor shows) about every millisecond, presses the key, and stops at the first sample in
// which the key shows its highlight colour. That covers the whole road: the X server, the
// host's 8 ms poll, the event to the page, the next animation frame, the paint, the web view's
// compositing and xcompmgr. Resolution ~1 ms plus one screen read (a fraction of a millisecond
// for a key-sized rectangle). The first part of that road, press → `input-event` in the page,
// is read from bench/probe.js, which a benchmark build of the host (make bench-host builds one
// with -DMEWLIN_DEV_PROBE=ON) injects into its pages when MEWLIN_DEV_SCRIPT
// names it: the page notes each key event's arrival on its clock (epoch ms), compared here with
// the helper's press time. The probe also reports the stage's own counters, which do not
// depend on how busy the machine is: animation frames, stage repaints, keyboard bitmap
// renders and input shape checks (each reads the whole canvas back), per second of each phase.
// (Each stage repaint costs the web view an update of much the same cost whatever the area
// that changed, so the repaint count is what to watch.)
//
// Start → first frame: the same helper watches the screen where the window will appear and
// reports when the cat's middle is drawn while a corner of the window still shows what is
// below (so an opaque flash does not count); measured from the spawn of the host.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { spawn, spawnSync } from 'node:child_process';
import {
  Desktop, hostBinary, ScreenW, ScreenH, sleep, cond, parseHex, parseRgba, over, processTree, processName, cpuTicks,
  memoryKb, ClockTicks, helper, endPids, switchCount,
} from '../tests/system/harness.js';
import { layoutKeys, KeyboardStyleTable } from '../pages/assets/tables.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const PhaseSeconds = arg('seconds', 30);
const Presses = arg('presses', 40);
const Starts = arg('starts', 3);
const phaseArg = process.argv.indexOf('--phases');
const PhaseNames = phaseArg > 0 ? process.argv[phaseArg + 1].split(',') : ['idle', 'typing', 'pointer'];
const ProbeScript = fileURLToPath(new URL('./probe.js', import.meta.url));
const FirstRun = process.argv.includes('--first-run');
const Opened = process.argv.includes('--opened');
const envArg = process.argv.indexOf('--env');
const ExtraEnv = Object.fromEntries(
  (envArg > 0 ? process.argv[envArg + 1].split(',') : []).map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
);

const W = 460;
const H = 360;
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
const Stage = { x: (ScreenW - W) / 2, y: (ScreenH - H) / 2 };
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };
const style = KeyboardStyleTable[0];
const LitRgb = over(parseRgba(style.hi), over(parseRgba(style.base), UnderRgb));

/** oneko from Debian, installed the way scripts/bootstrap installs packages. */
function findOneko() {
  const places = ['/usr/games/oneko', '/usr/bin/oneko'];
  let found = places.find((p) => existsSync(p));
  if (found) return found;
  console.log('bench: installing oneko');
  const aptGet = process.getuid?.() === 0 ? ['apt-get'] : ['sudo', 'apt-get'];
  const apt = (...a) =>
    spawnSync(aptGet[0], [...aptGet.slice(1), '-o', 'DPkg::Lock::Timeout=900', ...a], {
      stdio: 'inherit',
      env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
    });
  apt('update', '-qq');
  apt('install', '-y', '-qq', '--no-install-recommends', 'oneko');
  found = places.find((p) => existsSync(p));
  if (!found) throw new Error('oneko could not be installed');
  return found;
}

const at = (r) => ({ x: Stage.x + r.x, y: Stage.y + r.y, w: r.w, h: r.h });
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
const fmt = (v, digits = 1) => (Number.isFinite(v) ? v.toFixed(digits) : '–');

/** Start → first drawn frame, once, in a fresh desktop and profile. */
async function measureStart() {
  const desk = await Desktop.start();
  try {
    await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    await sleep(300);
    const watching = desk.watch(
      [
        cond(at({ x: Body.x - 10, y: Body.y - 10, w: 20, h: 20 }), UnderRgb, 6, 'differ', 400),
        cond(at({ x: 0, y: 0, w: 8, h: 8 }), UnderRgb, 3, 'match', 64),
      ],
      { timeoutMs: 60000 },
    );
    // The helper needs a moment to connect before the host starts.
    await sleep(200);
    const spawnedNs = process.hrtime.bigint();
    desk.startHost();
    const seen = await watching;
    return seen ? Number(seen.ns - spawnedNs) / 1e6 : NaN;
  } finally {
    await desk.stop();
  }
}

/** CPU % of one core and PSS (MB) of two process groups over `seconds` while `load` runs. */
async function measurePhase(groups, seconds, load) {
  const pidsOf = (g) => g.pids();
  const before = groups.map((g) => cpuTicks(pidsOf(g)));
  const t0 = process.hrtime.bigint();
  const running = load ? load(seconds) : sleep(seconds * 1000);
  // PSS at the phase's middle and end, the larger counts.
  await sleep((seconds * 1000) / 2);
  const mid = groups.map((g) => memoryKb(pidsOf(g)));
  await running;
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
  const after = groups.map((g) => cpuTicks(pidsOf(g)));
  const end = groups.map((g) => memoryKb(pidsOf(g)));
  return groups.map((g, i) => {
    let ticks = 0;
    /** @type {Record<string, number>} */
    const byName = {};
    for (const [pid, t] of after[i]) {
      const d = t - (before[i].get(pid) ?? 0);
      ticks += d;
      const name = processName(pid) || String(pid);
      byName[name] = (byName[name] ?? 0) + d;
    }
    const sum = (m, field) => [...m.values()].reduce((a, b) => a + b[field], 0);
    const pssByName = {};
    const dirtyByName = {};
    const countByName = {};
    for (const [pid, kb] of end[i]) {
      const name = processName(pid) || String(pid);
      pssByName[name] = (pssByName[name] ?? 0) + kb.pss / 1024;
      dirtyByName[name] = (dirtyByName[name] ?? 0) + kb.dirty / 1024;
      countByName[name] = (countByName[name] ?? 0) + 1;
    }
    return {
      name: g.name,
      cpu: (100 * ticks) / ClockTicks / elapsed,
      cpuByName: Object.fromEntries(Object.entries(byName).map(([k, v]) => [k, (100 * v) / ClockTicks / elapsed])),
      pss: Math.max(sum(mid[i], 'pss'), sum(end[i], 'pss')) / 1024,
      dirty: Math.max(sum(mid[i], 'dirty'), sum(end[i], 'dirty')) / 1024,
      dirtyByName,
      pssByName,
      countByName,
    };
  });
}

/** Stops or resumes every process of a group, so the other program has the desktop alone. */
function pause(pids, paused) {
  for (const pid of pids) {
    try {
      process.kill(pid, paused ? 'SIGSTOP' : 'SIGCONT');
    } catch {
      // gone
    }
  }
}

/**
 * Follows the probe's lines on the host's standard output: the latest counters, and every key
 * arrival (epoch ms) since the start.
 * @param {import('node:child_process').ChildProcess} child
 */
function followProbe(child) {
  /** @type {{t: number, frames: number, paints: number, keyboard: number, shapes: number} | null} */
  let latest = null;
  /** @type {number[]} */
  const keys = [];
  // WebKit writes console lines to the web process' standard error or output, by version.
  for (const stream of [child.stdout, child.stderr]) {
    if (!stream) continue;
    createInterface({ input: stream }).on('line', (line) => {
      const i = line.indexOf('mewlin-probe ');
      if (i < 0) return;
      try {
        const p = JSON.parse(line.slice(i + 'mewlin-probe '.length));
        latest = p;
        keys.push(...p.keys);
      } catch {
        // A line cut short; the next one comes within a second.
      }
    });
  }
  return { latest: () => latest, keys: () => keys };
}

/** Counters per second between two probe lines (NaN when the probe was silent). */
function rates(a, b) {
  if (!a || !b || b.t <= a.t) return { frames: NaN, paints: NaN, keyboard: NaN, shapes: NaN };
  const secs = (b.t - a.t) / 1000;
  return {
    frames: (b.frames - a.frames) / secs,
    paints: (b.paints - a.paints) / secs,
    keyboard: (b.keyboard - a.keyboard) / secs,
    shapes: (b.shapes - a.shapes) / secs,
  };
}

/**
 * Press → arrival in the page, per press: the first key event the page saw after the press and
 * before the next one. Press times are the helper's monotonic clock; arrivals the page's epoch
 * clock. Node reads both clocks at one instant to relate them.
 * @param {number[]} pressedMono @param {number[]} arrivals
 */
function pressToPage(pressedMono, arrivals) {
  const offset = performance.timeOrigin + performance.now() - Number(process.hrtime.bigint()) / 1e6;
  const presses = pressedMono.map((t) => t + offset);
  const seen = [...arrivals].sort((a, b) => a - b);
  const ms = [];
  let unmatched = 0;
  presses.forEach((p, i) => {
    const next = presses[i + 1] ?? Infinity;
    // Slack for the page clock's coarser steps and the error of relating the two clocks: an
    // event now arrives within a millisecond of its press, so an arrival may read as before it.
    const hit = seen.find((t) => t >= p - 5 && t < next);
    if (hit === undefined) unmatched++;
    else ms.push(Math.max(0, hit - p));
  });
  ms.sort((a, b) => a - b);
  return { ms, unmatched };
}

async function main() {
  if (!existsSync(hostBinary)) {
    console.error(`bench: ${hostBinary} is missing; run make bench-host`);
    process.exit(1);
  }
  const oneko = findOneko();

  const starts = [];
  if (Starts > 0) {
    console.log(`bench: start → first frame, ${Starts} fresh starts`);
    for (let i = 0; i < Starts; i++) starts.push(await measureStart());
    console.log(`  ${starts.map((v) => `${fmt(v, 0)} ms`).join(', ')}`);
  }

  const desk = await Desktop.start();
  try {
    const pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
    if (!FirstRun) {
      console.log('bench: a first run in the profile (10 s)');
      const first = desk.startHost();
      await desk.waitForWindow('^Mewlin$', { timeoutMs: 90000 });
      await sleep(10000);
      await endPids(processTree(first.pid));
    }
    const host = desk.startHost({ env: { ...ExtraEnv, MEWLIN_DEV_SCRIPT: ProbeScript } });
    const probe = followProbe(host.child);
    const stage = await desk.waitForWindow('^Mewlin$', { timeoutMs: 90000 });
    const info = await desk.windowInfo(stage);
    Object.assign(Stage, { x: info.x, y: info.y });
    const cat = spawn(oneko, [], { env: desk.env, stdio: 'ignore' });
    desk.track(cat, 'oneko');
    // Keys go to another window, as when the user works in some program.
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
    await desk.mouseMove(ScreenW - 100, ScreenH - 100);
    console.log('bench: settling 15 s (greeting, first records)');
    await sleep(15000);
    if (Opened) {
      console.log('bench: opening and closing the settings, dashboard and about windows');
      for (const [keysym, title] of [['F5', '设置'], ['F9', '数据与养成'], ['F8', '关于']]) {
        await desk.stageKey(keysym);
        const wid = await desk.waitForWindow(title, { timeoutMs: 30000 });
        await sleep(4000);
        await desk.run('wmctrl', ['-i', '-c', `0x${Number(wid).toString(16)}`]);
        await sleep(1000);
      }
      await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
      await sleep(3000);
    }

    // Each phase runs twice: our program alone (oneko stopped), then oneko alone (ours stopped),
    // so what the X server and the compositor spend belongs to the one that ran.
    const xServer = desk.procs.filter((p) => p.name === 'Xvfb').map((p) => p.pid);
    const compositor = desk.procs.filter((p) => p.name === 'xcompmgr').map((p) => p.pid);
    const ourPids = () => processTree(host.pid);
    const groups = [
      { name: 'mewlin', pids: ourPids },
      { name: 'X server', pids: () => xServer },
      { name: 'compositor', pids: () => compositor },
    ];
    const onekoGroups = [
      { name: 'oneko', pids: () => [cat.pid] },
      { name: 'X server', pids: () => xServer },
      { name: 'compositor', pids: () => compositor },
    ];
    /** @type {Record<string, [string, ((s: number) => Promise<unknown>) | null]>} */
    const phases = {
      idle: ['idle', null],
      typing: ['typing 300/min', (s) => desk.run(helper('xtest-key'), ['--type', '300', String(s), '40', 'a', 's', 'd', 'f', 'j', 'k', 'l', 'e', 'r', 'space'])],
      pointer: ['pointer circling', (s) => desk.run(helper('xtest-key'), ['--pointer', String(s), String(ScreenW / 2), String(ScreenH / 2), '300'])],
    };
    const rows = [];
    for (const id of PhaseNames) {
      if (!phases[id]) throw new Error(`unknown phase ${id} (idle, typing, pointer)`);
      const [name, load] = phases[id];
      console.log(`bench: ${name}, ${PhaseSeconds} s with mewlin alone, then ${PhaseSeconds} s with oneko alone`);
      pause([cat.pid], true);
      await sleep(1000);
      const from = probe.latest();
      const woken = switchCount(ourPids());
      const t0 = process.hrtime.bigint();
      const [ours, xs, comp] = await measurePhase(groups, PhaseSeconds, load);
      const wakeups = (switchCount(ourPids()) - woken) / (Number(process.hrtime.bigint() - t0) / 1e9);
      const stage = rates(from, probe.latest());
      pause([cat.pid], false);
      await desk.mouseMove(ScreenW - 100, ScreenH - 100);
      const stopped = ourPids();
      pause(stopped, true);
      await sleep(1000);
      const [theirs, onekoXs, onekoComp] = await measurePhase(onekoGroups, PhaseSeconds, load);
      pause(stopped, false);
      rows.push({ name, ours, xs, comp, theirs, onekoXs, onekoComp, stage, wakeups });
      await desk.mouseMove(ScreenW - 100, ScreenH - 100);
      await sleep(2000);
    }

    console.log(`bench: key press → lit key on screen, ${Presses} presses`);
    const lat = [];
    /** Monotonic press times (ms), for the press → input-event comparison. */
    const pressedAt = [];
    let missed = 0;
    // Wide keys, whose light shows beside the paw that strikes them; each goes dark when the
    // other lights.
    const keys = [
      ['Return', layoutKeys(W, H).find((k) => k.code === 13)],
      ['Shift_R', layoutKeys(W, H).find((k) => k.code === 161)],
    ];
    for (let i = 0; i < Presses; i++) {
      const [sym, rect] = keys[i % 2];
      const r = await desk.watch([cond(at(rect), LitRgb, 14, 'match', 40)], { press: [sym, 60], timeoutMs: 1000 }).catch(() => null);
      if (r) {
        lat.push(r.ms);
        pressedAt.push(Number(r.ns) / 1e6 - r.ms);
      } else missed++;
      await sleep(250);
    }
    lat.sort((a, b) => a - b);
    // The last probe line of the presses.
    await sleep(1200);
    const toPage = pressToPage(pressedAt, probe.keys());

    const ratio = (a, b) => (b > 0 ? `${fmt(a / b, 1)}×` : 'n/a (oneko at 0)');
    console.log('');
    console.log(`Host benchmark (Xvfb ${ScreenW}x${ScreenH}, openbox, xcompmgr -n, software GL; ${PhaseSeconds} s a phase, each program alone)`);
    console.log('');
    console.log('CPU, % of one core. "desktop" is what the X server and the compositor spend while the program runs alone.');
    console.log('');
    console.log('| phase | mewlin own | X server | compositor | mewlin total | oneko own | oneko X server | oneko compositor | oneko total | total ratio | mewlin wake-ups/s |');
    console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
    for (const { name, ours, xs, comp, theirs, onekoXs, onekoComp, wakeups } of rows) {
      const total = ours.cpu + xs.cpu + comp.cpu;
      const onekoTotal = theirs.cpu + onekoXs.cpu + onekoComp.cpu;
      console.log(
        `| ${name} | ${fmt(ours.cpu, 2)} | ${fmt(xs.cpu, 2)} | ${fmt(comp.cpu, 2)} | **${fmt(total, 2)}** | ${fmt(theirs.cpu, 2)} | ${fmt(onekoXs.cpu, 2)} | ${fmt(onekoComp.cpu, 2)} | ${fmt(onekoTotal, 2)} | ${ratio(total, onekoTotal)} | ${fmt(wakeups, 0)} |`,
      );
    }
    console.log('');
    console.log('Memory, MB (the larger of the phase\'s middle and end):');
    console.log('');
    console.log('| phase | mewlin PSS | oneko PSS | PSS ratio | mewlin private dirty | oneko private dirty |');
    console.log('|---|---:|---:|---:|---:|---:|');
    for (const { name, ours, theirs } of rows) {
      console.log(`| ${name} | ${fmt(ours.pss)} | ${fmt(theirs.pss, 2)} | ${ratio(ours.pss, theirs.pss)} | ${fmt(ours.dirty)} | ${fmt(theirs.dirty, 2)} |`);
    }
    console.log('');
    console.log('The stage page\'s own counters (per second; independent of the machine\'s load):');
    console.log('');
    console.log('| phase | animation frames | stage repaints | keyboard bitmap renders | input shape checks |');
    console.log('|---|---:|---:|---:|---:|');
    for (const { name, stage } of rows) {
      console.log(`| ${name} | ${fmt(stage.frames)} | ${fmt(stage.paints, 2)} | ${fmt(stage.keyboard, 2)} | ${fmt(stage.shapes, 2)} |`);
    }
    console.log('');
    console.log('mewlin by process (CPU % of one core / PSS MB / private dirty MB at the phase end):');
    for (const { name, ours } of rows) {
      const parts = Object.keys(ours.pssByName).map((p) => {
        const n = ours.countByName[p] > 1 ? ` ×${ours.countByName[p]}` : '';
        return `${p}${n} ${fmt(ours.cpuByName[p] ?? 0, 2)} % / ${fmt(ours.pssByName[p])} / ${fmt(ours.dirtyByName[p])} MB`;
      });
      console.log(`  ${name}: ${parts.join('; ')}`);
    }
    console.log('');
    const sortedStarts = starts.filter(Number.isFinite).sort((a, b) => a - b);
    console.log(`start → first drawn frame: median ${fmt(quantile(sortedStarts, 0.5), 0)} ms (min ${fmt(sortedStarts[0], 0)}, max ${fmt(sortedStarts.at(-1), 0)}; ${starts.length - sortedStarts.length} not seen)`);
    if (Presses > 0) {
      console.log(
        `key press → input-event in the page: p50 ${fmt(quantile(toPage.ms, 0.5))} ms, p95 ${fmt(quantile(toPage.ms, 0.95))} ms, max ${fmt(toPage.ms.at(-1))} ms (${toPage.ms.length} matched, ${toPage.unmatched} not seen in the page)`,
      );
      console.log(
        `key press → lit key on screen: p50 ${fmt(quantile(lat, 0.5))} ms, p95 ${fmt(quantile(lat, 0.95))} ms, max ${fmt(lat.at(-1))} ms (${lat.length} seen, ${missed} missed)`,
      );
    }
  } finally {
    await desk.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
