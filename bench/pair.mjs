// Two builds of the host side by side on one desktop, measured at the same time: a step's
// effect on CPU is often smaller than what the same build scatters between two runs on a busy
// virtual machine, but both builds of a pair share that scatter. Reports, for each phase and
// round, each build's CPU (% of one core, its own processes only: the X server and the
// compositor serve both) and wake-ups a second. Reports figures only.
//
//   node bench/pair.mjs --a BINARY --b BINARY [--seconds N] [--rounds N]
//                       [--phases idle,typing,pointer] [--env-a NAME=VALUE,...] [--env-b ...]
//
// --env-a and --env-b set variables for one side (to compare a library's switch, give both
// sides the same binary).
//
// Build the other side from a worktree of the commit to compare (`git worktree add DIR REV`,
// then `cmake -S DIR -B DIR/build -DCMAKE_BUILD_TYPE=Release && cmake --build DIR/build`);
// the pages are built into each binary. Each host gets a profile and a session bus of its own
// (the program runs once per session), and its stage a place of its own.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, ScreenW, ScreenH, sleep, processTree, cpuTicks, ClockTicks, helper, switchCount } from '../tests/system/harness.js';

const value = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const Binaries = { a: value('a', ''), b: value('b', '') };
const Seconds = Number(value('seconds', '20'));
const Rounds = Number(value('rounds', '3'));
const Phases = value('phases', 'idle,typing,pointer').split(',');
const envOf = (text) => Object.fromEntries(text.split(',').filter(Boolean).map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
const ExtraEnv = { a: envOf(value('env-a', '')), b: envOf(value('env-b', '')) };
if (!Binaries.a || !Binaries.b) {
  console.error('usage: node bench/pair.mjs --a BINARY --b BINARY [--seconds N] [--rounds N] [--phases idle,typing,pointer]');
  process.exit(2);
}

const sumTicks = (pids) => [...cpuTicks(pids).values()].reduce((a, b) => a + b, 0);

/** A host in a profile and on a session bus of its own, on the shared desktop. */
async function startOwn(desk, name, binary) {
  const home = join(desk.home, name);
  for (const dir of ['data', 'config', 'cache', 'runtime']) mkdirSync(join(home, dir), { recursive: true, mode: 0o700 });
  const env = {
    ...desk.env,
    ...ExtraEnv[name],
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  env.DBUS_SESSION_BUS_ADDRESS = await desk.startBus(env);
  return desk.startHost({ command: binary, env });
}

async function main() {
  const desk = await Desktop.start();
  try {
    const pad = await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
    const hosts = {};
    const seen = new Set();
    for (const [i, name] of ['a', 'b'].entries()) {
      hosts[name] = await startOwn(desk, name, Binaries[name]);
      const wid = await desk.until(async () => {
        const found = await desk.findWindows('^Mewlin$', { visible: true });
        return found.find((w) => !seen.has(w));
      }, 90000, `build ${name}: no stage window`, 250);
      seen.add(wid);
      await sleep(1500);
      await desk.run('xdotool', ['windowmove', String(wid), String(i === 0 ? 120 : 700), '220']);
    }
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
    await desk.mouseMove(ScreenW - 60, ScreenH - 60);
    console.log('pair: settling 15 s (greetings, first records)');
    await sleep(15000);

    const loads = {
      idle: null,
      typing: (s) => desk.run(helper('xtest-key'), ['--type', '300', String(s), '40', 'a', 's', 'd', 'f', 'j', 'k', 'l', 'e', 'r', 'space']),
      pointer: (s) => desk.run(helper('xtest-key'), ['--pointer', String(s), String(ScreenW / 2), String(ScreenH / 2), '300']),
    };
    const rows = [];
    for (let round = 1; round <= Rounds; round++) {
      for (const phase of Phases) {
        if (!(phase in loads)) throw new Error(`unknown phase ${phase} (idle, typing, pointer)`);
        const pids = { a: processTree(hosts.a.pid), b: processTree(hosts.b.pid) };
        const t0 = process.hrtime.bigint();
        const before = { a: [sumTicks(pids.a), switchCount(pids.a)], b: [sumTicks(pids.b), switchCount(pids.b)] };
        await (loads[phase] ? loads[phase](Seconds) : sleep(Seconds * 1000));
        const s = Number(process.hrtime.bigint() - t0) / 1e9;
        const row = { round, phase };
        for (const n of ['a', 'b']) {
          row[n] = {
            cpu: ((sumTicks(pids[n]) - before[n][0]) / ClockTicks / s) * 100,
            wakeups: (switchCount(pids[n]) - before[n][1]) / s,
          };
        }
        rows.push(row);
        console.log(`pair: round ${round}, ${phase}: a ${row.a.cpu.toFixed(2)} %, b ${row.b.cpu.toFixed(2)} %`);
        await desk.mouseMove(ScreenW - 60, ScreenH - 60);
        await sleep(2000);
      }
    }

    const described = (n) => [Binaries[n], ...Object.entries(ExtraEnv[n]).map(([k, v]) => `${k}=${v}`)].join(' ');
    console.log(`\na: ${described('a')}\nb: ${described('b')}\n${Seconds} s a phase\n`);
    console.log('| round | phase | a CPU % | b CPU % | b − a | a wake-ups/s | b wake-ups/s |');
    console.log('|---:|---|---:|---:|---:|---:|---:|');
    for (const { round, phase, a, b } of rows) {
      console.log(`| ${round} | ${phase} | ${a.cpu.toFixed(2)} | ${b.cpu.toFixed(2)} | ${(b.cpu - a.cpu).toFixed(2)} | ${a.wakeups.toFixed(0)} | ${b.wakeups.toFixed(0)} |`);
    }
    console.log('\n| phase | a mean | b mean | b / a |');
    console.log('|---|---:|---:|---:|');
    for (const phase of Phases) {
      const of = rows.filter((r) => r.phase === phase);
      const mean = (n) => of.reduce((t, r) => t + r[n].cpu, 0) / of.length;
      console.log(`| ${phase} | ${mean('a').toFixed(2)} | ${mean('b').toFixed(2)} | ${(mean('b') / mean('a')).toFixed(2)} |`);
    }
  } finally {
    await desk.stop();
  }
}

await main();
