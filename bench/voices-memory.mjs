// Memory the voices hold in WebKitGTK's web process: every line of three voices is spoken
// through the page's own voice player, one after another as the cats would, and the web
// process's private dirty memory is read before, after each voice, and a while after the last.
// Usage: node bench/voices-memory.mjs [voices, default 3] [seconds to wait at the end, default 20]
import { readFileSync, readdirSync } from 'node:fs';
import { useEngine, openBrowser } from '../tests/browser/harness.js';
import { VoiceCatalogue, VoiceLineTable } from '../pages/assets/voice.js';

const voiceCount = Number(process.argv[2] ?? 3);
const settleSeconds = Number(process.argv[3] ?? 20);
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/** @param {number} pid @returns {number} */
function parentOf(pid) {
  try {
    // The name may hold spaces and brackets: the fields after its closing bracket are fixed.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return 0;
  }
}

/** The WebKitGTK web processes this benchmark started (descendants of this process). */
function webProcesses() {
  const found = [];
  for (const name of readdirSync('/proc')) {
    const pid = Number(name);
    if (!pid) continue;
    let cmd = '';
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (!cmd.split('\0')[0].endsWith('WebKitWebProcess')) continue;
    for (let p = parentOf(pid); p > 1; p = parentOf(p)) {
      if (p === process.pid) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

/** Private dirty memory of a process, in MB. */
function privateDirtyMB(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = [...text.matchAll(/^Private_Dirty:\s+(\d+) kB/gm)].reduce((sum, m) => sum + Number(m[1]), 0);
  return kb / 1024;
}

useEngine('webkit');
const { browser, url, close } = await openBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${url}/test/blank.html`);
  await page.evaluate(async () => {
    const { VoicePlayer } = await import('/assets/voice.js');
    /** @type {any} */ (window).__voices = new VoicePlayer();
  });
  await sleep(2000);
  const pids = webProcesses();
  if (pids.length === 0) throw new Error('no WebKitGTK web process found');
  const memory = () => pids.reduce((sum, pid) => sum + privateDirtyMB(pid), 0);
  const rows = [['no line spoken yet', memory(), '']];
  const print = ([what, mb, note]) => console.log(`${what.padEnd(34)} ${mb.toFixed(0).padStart(6)} MB  ${note}`);
  console.log(`WebKitGTK web process${pids.length > 1 ? 'es' : ''} ${pids.join(', ')}: private dirty memory`);
  print(rows[0]);
  for (const voice of VoiceCatalogue.slice(0, voiceCount)) {
    // One voice's lines per call, each held until it is heard (or given up on), as a
    // conversation would; the next line cuts the previous one off.
    const result = await page.evaluate(
      async ([id, texts]) => {
        const player = /** @type {any} */ (window).__voices;
        let heard = 0;
        let fellBack = 0;
        for (const text of texts) {
          player.playLine(text, id);
          const attempt = player.current;
          for (let i = 0; i < 40; i++) {
            await new Promise((ok) => setTimeout(ok, 25));
            if (attempt?.player.audio.currentTime > 0) break;
          }
          if (attempt?.player.audio.currentTime > 0) heard += 1;
          if (attempt?.fellBack) fellBack += 1;
        }
        player.stopVoice();
        return { heard, fellBack, players: player.players.size };
      },
      [voice.id, VoiceLineTable.map((l) => l.text)],
    );
    const row = [
      `after every line of ${voice.id}`,
      memory(),
      `(${result.heard}/${VoiceLineTable.length} clips heard, ${result.fellBack} synthesized, ${result.players} players kept)`,
    ];
    rows.push(row);
    print(row);
  }
  await sleep(settleSeconds * 1000);
  print([`${settleSeconds} s later`, memory(), '']);
  await page.close();
} finally {
  await close();
}
