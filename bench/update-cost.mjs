// What one update of the stage costs the whole desktop, by the size of the canvas that changed
// and by WebKit's damage features: the real program (a benchmark build, make bench-host), its
// stage's own drawing stopped, and one test canvas of a given size redrawn a given number of
// times a second with a change of a few pixels. CPU is ours (the host and its web processes)
// and the desktop's (Xvfb and xcompmgr), as % of one core.
//
//   node bench/update-cost.mjs [--seconds N] [--rate N]
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop, hostBinary, ScreenW, ScreenH, sleep, processTree, cpuTicks, ClockTicks, endPids } from '../tests/system/harness.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const Seconds = arg('seconds', 15);
const Rate = arg('rate', 8);
const Damage = 'PropagateDamagingInformation,UseDamagingInformationForCompositing';

/** The page script of one case: size 0 = the stage as it is; -1 = stopped, no test canvas. */
const probe = (size, rate, part) => `(function () {
  if (!/\\/index\\.html$/.test(location.pathname)) return;
  var size = ${size}, rate = ${rate}, part = ${part};
  if (size === 0) return;
  var start = function () {
    var s = window.__stage;
    if (!s) return setTimeout(start, 200);
    s.frame = function () {};
    document.querySelectorAll('canvas').forEach(function (c) { c.style.visibility = 'hidden'; });
    if (size < 0) return;
    var c = document.createElement('canvas');
    c.width = size; c.height = size;
    c.style.cssText = 'position:absolute;left:60px;top:40px;width:' + size + 'px;height:' + size + 'px';
    document.body.appendChild(c);
    var ctx = c.getContext('2d'), n = 0;
    if (part > 0) {
      // The whole picture once, then each update replaces only a part x part box of it, drawn
      // off screen in full and copied, as a stage that repaints only what changed would.
      var off = document.createElement('canvas');
      off.width = size; off.height = size;
      var octx = off.getContext('2d');
      var drawAll = function () {
        octx.clearRect(0, 0, size, size);
        octx.fillStyle = 'rgba(240,160,80,0.9)';
        octx.beginPath(); octx.arc(size / 2, size / 2, size / 2 - 2, 0, 7); octx.fill();
        octx.fillStyle = 'rgba(40,40,40,0.8)';
        octx.fillRect(size / 2 + (n % 2), size / 3, 3, 3);
      };
      drawAll();
      ctx.drawImage(off, 0, 0);
      setInterval(function () {
        n++;
        drawAll();
        var x = size / 2 - part / 2, y = size / 3 - part / 2;
        ctx.clearRect(x, y, part, part);
        ctx.drawImage(off, x, y, part, part, x, y, part, part);
      }, 1000 / rate);
      return;
    }
    setInterval(function () {
      n++;
      ctx.clearRect(0, 0, size, size);
      ctx.fillStyle = 'rgba(240,160,80,0.9)';
      ctx.beginPath(); ctx.arc(size / 2, size / 2, size / 2 - 2, 0, 7); ctx.fill();
      ctx.fillStyle = 'rgba(40,40,40,0.8)';
      ctx.fillRect(size / 2 + (n % 2), size / 3, 3, 3);
    }, 1000 / rate);
  };
  setTimeout(start, 3000);
})();`;

const cases = [
  ['stage as it is', 0, ''],
  ['stage as it is, damage features', 0, Damage],
  ['stopped, nothing drawn', -1, ''],
  ['460 px canvas', 460, ''],
  ['160 px canvas', 160, ''],
  ['48 px canvas', 48, ''],
  ['460 px canvas, damage features', 460, Damage],
  ['160 px canvas, damage features', 160, Damage],
  ['48 px canvas, damage features', 48, Damage],
  ['460 px canvas, 48 px of it redrawn', 460, '', 48],
  ['460 px canvas, 48 px of it redrawn, damage features', 460, Damage, 48],
];
const only = process.argv.indexOf('--cases');
const picked = only > 0 ? process.argv[only + 1].split(',').map(Number) : cases.map((_, i) => i);

const dir = mkdtempSync(join(tmpdir(), 'mewlin-update-cost-'));
const desk = await Desktop.start();
try {
  await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, '3a7d5c');
  const xSide = desk.procs.filter((p) => p.name === 'Xvfb' || p.name === 'xcompmgr').map((p) => p.pid);
  console.log(`${Seconds} s a case, ${Rate} updates a second; CPU % of one core`);
  console.log('| case | ours | Xvfb + xcompmgr | total |');
  console.log('|---|---:|---:|---:|');
  for (const i of picked) {
    const [name, size, features, part = 0] = cases[i];
    const file = join(dir, `probe${i}.js`);
    writeFileSync(file, probe(size, Rate, part));
    // WEBKIT_* variables of this run reach the program, to compare the engine's switches.
    const extra = Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('WEBKIT_')));
    const host = desk.startHost({ command: hostBinary, env: { MEWLIN_DEV_SCRIPT: file, MEWLIN_DEV_FEATURES: features, ...extra } });
    await desk.waitForWindow('^Mewlin$', { timeoutMs: 90000 });
    await desk.mouseMove(ScreenW - 60, ScreenH - 60);
    await sleep(12000);
    const pids = () => processTree(host.pid);
    const b = [cpuTicks(pids()), cpuTicks(xSide)];
    const t0 = process.hrtime.bigint();
    await sleep(Seconds * 1000);
    const secs = Number(process.hrtime.bigint() - t0) / 1e9;
    const a = [cpuTicks(pids()), cpuTicks(xSide)];
    const pct = (k) => {
      let d = 0;
      for (const [pid, t] of a[k]) d += t - (b[k].get(pid) ?? 0);
      return (100 * d) / ClockTicks / secs;
    };
    const ours = pct(0);
    const x = pct(1);
    console.log(`| ${name} | ${ours.toFixed(2)} | ${x.toFixed(2)} | ${(ours + x).toFixed(2)} |`);
    await endPids(processTree(host.pid));
    await sleep(1000);
  }
} finally {
  await desk.stop();
}
