// A slow update server must not stop the program. The real program, built to take its updates
// from a loopback server that answers the manifest at one byte a second: update checks do not
// hold the window commands (F5 still shows the settings window), SIGTERM ends the program
// within its usual bound, and the fetch helpers do not outlive a killed program.
//
// The official site is part of the build, so this file builds the program once more, into
// build/slowserver, with the loopback server's address as the site.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { Desktop, failureShots, projectRoot, processTree, processName, ScreenW, ScreenH, SettingsTitle, sleep } from './harness.js';

const BuildDir = join(projectRoot, 'build/slowserver');
const Host = join(BuildDir, 'mewlin');
/** A manifest of the usual size, sent one byte a second: it would take minutes. */
const Manifest = JSON.stringify({
  ok: true,
  latest: '9.9.9',
  notes: '一个很慢的更新服务，每秒只发一个字节，整份清单要发好几分钟才能发完。',
  download_url: 'http://127.0.0.1/download/Mewlin-9.9.9-setup',
  published: '2027-01-01',
  sha256: '',
});
/** The server ends itself after this, whatever happens to the test. */
const ServerLifeMs = 240000;
/** What the program may take to end once told; its own bound is about 2 s. */
const EndWithinMs = 5000;

/**
 * A loopback server for the update service that sends the announced manifest one byte a
 * second; `requests` counts the checks it has seen.
 */
async function startTrickleServer(port) {
  const sockets = new Set();
  const state = { requests: 0 };
  const server = createServer((req, res) => {
    if (!req.url?.startsWith('/api/update/latest')) {
      res.writeHead(404).end();
      return;
    }
    state.requests += 1;
    const body = Buffer.from(Manifest);
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
    let sent = 0;
    const timer = setInterval(() => {
      if (sent < body.length) res.write(body.subarray(sent, ++sent));
      else {
        clearInterval(timer);
        res.end();
      }
    }, 1000);
    res.on('close', () => clearInterval(timer));
  });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((ok, no) => {
    server.once('error', no);
    server.listen(port, '127.0.0.1', ok);
  });
  const stop = () => {
    server.close();
    for (const s of sockets) s.destroy();
  };
  setTimeout(stop, ServerLifeMs).unref();
  return { state, stop, port: /** @type {import('node:net').AddressInfo} */ (server.address()).port };
}

/** The port of the site the build in BuildDir was made for, or 0. */
function builtPort() {
  try {
    const cache = readFileSync(join(BuildDir, 'CMakeCache.txt'), 'utf8');
    return Number(/^MEWLIN_SITE_BASE:STRING=http:\/\/127\.0\.0\.1:(\d+)$/m.exec(cache)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/**
 * Brings the build up to date for the site http://127.0.0.1:<port> (configured again only for
 * another port); the error text, or null.
 */
function buildFor(port) {
  const configure = ['-S', projectRoot, '-B', BuildDir, '-DCMAKE_BUILD_TYPE=Release', `-DMEWLIN_SITE_BASE=http://127.0.0.1:${port}`, '-DMEWLIN_ALLOW_HTTP_SITE=ON'];
  const steps = [...(builtPort() === port ? [] : [configure]), ['--build', BuildDir, '-j4', '--target', 'mewlin', 'mewlin-fetch']];
  for (const args of steps) {
    const done = spawnSync('cmake', args, { encoding: 'utf8', timeout: 600000 });
    if (done.status !== 0) return `cmake ${args.join(' ')} failed:\n${done.stdout}\n${done.stderr}`.slice(-4000);
  }
  return existsSync(Host) ? null : `${Host} was not built`;
}

/** Whether a process runs (a zombie has ended). */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

describe('a slow update server', { timeout: 600000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let server;

  const shot = failureShots('slowserver', () => ({ desk, host }));

  /** Starts the program built for the server and waits for its stage. */
  const start = async () => {
    host = desk.startHost({ command: Host });
    await desk.waitForWindow('^Mewlin$', { visible: true, timeoutMs: 90000 });
  };

  /** The fetch helpers the program runs now. */
  const helpers = () => processTree(host.pid).filter((pid) => processName(pid) === 'mewlin-fetch');

  before(async () => {
    // The port the last build was made for, when it is free; else any, and a build for it.
    server = await startTrickleServer(builtPort()).catch(() => startTrickleServer(0));
    const failed = buildFor(server.port);
    assert.equal(failed, null, failed ?? '');
    desk = await Desktop.start();
    const pad = await desk.startClickpad({ x: 20, y: 20, w: ScreenW - 40, h: ScreenH - 40 }, '4a6b3c');
    await start();
    await sleep(1000);
    await desk.run('xdotool', ['windowactivate', '--sync', String(pad.wid)]);
  });

  after(async () => {
    server?.stop();
    await desk?.stop();
  });

  it(
    'leaves the window commands free while checks wait on it: F5 shows the settings window',
    shot('f5', async () => {
      // The stage's own check 8 s after its start, then three more by hand.
      await desk.until(() => server.state.requests > 0, 30000, 'the program never asked the loopback server');
      for (let i = 0; i < 3; i++) {
        await desk.stageKey('F12', 60);
        await sleep(400);
      }
      await sleep(1000);
      await desk.stageKey('F5', 60);
      await desk.waitForWindow(SettingsTitle, { visible: true, timeoutMs: 10000 });
    }),
  );

  it(
    'ends on SIGTERM within its bound while a check waits on the server',
    shot('sigterm', async () => {
      assert.ok(helpers().length > 0, 'no request was under way');
      const ended = new Promise((ok) => host.child.once('exit', (code, signal) => ok(signal ?? code)));
      const t0 = Date.now();
      host.child.kill('SIGTERM');
      const code = await Promise.race([ended, sleep(EndWithinMs).then(() => 'still running')]);
      assert.equal(code, 0, `after ${Date.now() - t0} ms: ${code}\n${host.log()}`);
    }),
  );

  it(
    'takes its fetch helpers with it when it is killed',
    shot('kill', async () => {
      await start();
      await desk.stageKey('F12', 60);
      const seen = await desk.until(() => helpers().length > 0 && helpers(), 30000, 'no request was started');
      process.kill(host.pid, 'SIGKILL');
      await desk.until(
        () => !seen.some(running),
        1500,
        `fetch helpers outlived the program: ${seen.filter(running).join(', ')}`,
        50,
      );
    }),
  );
});
