// The command line on the real program: help, version and refused options answer at once and
// start nothing; --settings, --quiet on|off and --quit reach the running program, and a first
// start carries out its own; the records folder an earlier version left readable by everyone is
// the user's alone once the program has started. One desktop; the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, missingHost, failureShots, hostBinary, projectRoot, ScreenW, ScreenH, sleep, parseHex, over, cond } from './harness.js';

const W = 460;
const H = 360;
const Under = '3a7d5c';
const UnderRgb = parseHex(Under);
/** Inside the moon's lit part beside the head (scale 1), over the window below. */
const Moon = { x: 0.5 * W + 78 - 6, y: 0.63 * H - 138 };
const MoonRgb = over([250, 214, 120, 0.95], UnderRgb);
const Body = { x: 0.5 * W, y: 0.63 * H + 18 };
/** What the running program may take to end once told; its own bound is about 2 s. */
const EndWithinMs = 8000;

/** The desktop entry's actions: [id, the arguments of its Exec line after the program]. */
function entryActions() {
  const text = readFileSync(join(projectRoot, 'data/com.mewlin.Mewlin.desktop'), 'utf8');
  const ids = /^Actions=(.*)$/m.exec(text)?.[1].split(';').filter(Boolean) ?? [];
  return ids.map((id) => {
    const group = text.split(`[Desktop Action ${id}]\n`)[1]?.split(/\n\[/)[0] ?? '';
    const exec = /^Exec=(.*)$/m.exec(group)?.[1] ?? '';
    const [program, ...args] = exec.split(' ');
    assert.equal(program, 'mewlin', `action ${id}: ${exec}`);
    return [id, args];
  });
}

const skip = missingHost();

describe('the command line on an X desktop', { skip: skip ?? false, timeout: 300000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let at = { x: 0, y: 0 };

  const shot = failureShots('cli', () => ({ desk, host }));

  /**
   * Runs the program to its end with `args`; answers its exit code and output.
   * @param {string[]} args @param {Record<string, string>} [env]
   */
  const mewlin = (args, env = {}) =>
    new Promise((ok) => {
      execFile(hostBinary, args, { env: { ...desk.env, ...env }, encoding: 'utf8', timeout: 30000 }, (err, stdout, stderr) =>
        ok({ code: err ? (typeof err.code === 'number' ? err.code : String(err.code ?? err.signal)) : 0, stdout, stderr }),
      );
    });

  /** Starts the program and waits until its stage has drawn over the pad. */
  const startStage = async (args = [], env = {}) => {
    host = desk.startHost({ args, env });
    const stage = await desk.waitForWindow('^Mewlin$', { visible: true, timeoutMs: 90000 });
    await sleep(800);
    const info = await desk.windowInfo(stage);
    at = { x: info.x, y: info.y };
    const body = { x: at.x + Body.x - 10, y: at.y + Body.y - 10, w: 20, h: 20 };
    await desk.watch([cond(body, UnderRgb, 6, 'differ', 400)], { timeoutMs: 30000 });
  };
  const moonShows = async () => {
    const img = await desk.grab({ x: at.x + Moon.x - 1, y: at.y + Moon.y - 1, w: 3, h: 3 });
    return img.count({ x: 0, y: 0, w: 3, h: 3 }, MoonRgb, 14) > 0;
  };
  const hostEnded = () =>
    host.child.exitCode !== null || host.child.signalCode !== null
      ? Promise.resolve(host.child.signalCode ?? host.child.exitCode)
      : new Promise((ok) => host.child.once('exit', (code, signal) => ok(signal ?? code)));

  before(async () => {
    desk = await Desktop.start();
    await desk.startClickpad({ x: 40, y: 40, w: ScreenW - 80, h: ScreenH - 80 }, Under);
  });

  after(async () => {
    await desk?.stop();
  });

  it('answers help, version and refused options itself, without a display, and starts nothing', async () => {
    const Hint = /请运行 “mewlin --help” 查看可用的选项。/;
    const cases = [
      [['--help'], 0, /^用法：mewlin \[选项\]\n[\s\S]*--quiet on\|off[\s\S]*--quit/, /^$/],
      [['-h'], 0, /^用法：mewlin/, /^$/],
      [['--version'], 0, /^喵趣 Mewlin 1\.8\.1\n$/, /^$/],
      [['--bogus'], 2, /^$/, /未知选项 “--bogus”/],
      [['-x', '--settings'], 2, /^$/, /未知选项 “-x”/],
      [['extra'], 2, /^$/, /多余的参数 “extra”/],
      [['--quiet'], 2, /^$/, /--quiet 需要 on 或 off/],
      [['--quiet', 'maybe'], 2, /^$/, /--quiet 需要 on 或 off，而不是 “maybe”/],
      [['--quit', '--settings'], 2, /^$/, /--quit 不能与/],
      // Nothing runs yet: there is nothing to quit, and no program is started for it.
      [['--quit'], 1, /^$/, /^喵趣没有在运行。\n$/],
    ];
    for (const [args, code, stdout, stderr] of cases) {
      const r = await mewlin(args, { DISPLAY: '' });
      const what = `mewlin ${args.join(' ')}: ${JSON.stringify(r)}`;
      assert.equal(r.code, code, what);
      assert.match(r.stdout, stdout, what);
      assert.match(r.stderr, stderr, what);
      if (code === 2) assert.match(r.stderr, Hint, what);
    }
    assert.deepEqual(await desk.findWindows('^Mewlin$'), [], 'a stage was started');
  });

  it(
    'keeps the records folder of an earlier version to the user, and carries out --quiet and --display on its first start',
    shot('first', async () => {
      // As earlier versions left it: the folder 0755, the storage file 0644.
      const data = join(desk.home, 'data', 'mewlin');
      const storage = join(data, 'storage');
      mkdirSync(storage, { recursive: true });
      writeFileSync(join(storage, 'old.localstorage'), 'x');
      chmodSync(join(storage, 'old.localstorage'), 0o644);
      for (const dir of [storage, data]) chmodSync(dir, 0o755);

      // The display named on the command line, not in the environment.
      await startStage(['--quiet', 'on', `--display=${desk.display}`], { DISPLAY: '' });
      const mode = (p) => (statSync(p).mode & 0o777).toString(8);
      assert.deepEqual([mode(data), mode(storage), mode(join(storage, 'old.localstorage'))], ['700', '700', '600']);
      await desk.until(moonShows, 10000, 'the first start with --quiet on is not quiet');
    }),
  );

  it(
    'hands --quiet, --settings and --quit to the running program, which carries them out',
    shot('running', async () => {
      // Twice on stays on: the option names the state, it does not switch it.
      for (const [state, shows] of [
        ['on', true],
        ['off', false],
        ['off', false],
        ['on', true],
        ['on', true],
      ]) {
        const r = await mewlin(['--quiet', state]);
        assert.equal(r.code, 0, JSON.stringify(r));
        await sleep(600);
        assert.equal(await moonShows(), shows, `after --quiet ${state}`);
      }

      // The desktop entry's actions, as a launcher's menu runs them.
      const actions = new Map(entryActions());
      assert.deepEqual([...actions.keys()], ['settings', 'quiet']);
      assert.equal((await mewlin(['--quiet', 'off'])).code, 0);
      await desk.until(async () => !(await moonShows()), 3000, 'quiet mode did not end');
      const quietAction = await mewlin(actions.get('quiet'));
      assert.equal(quietAction.code, 0, JSON.stringify(quietAction));
      await sleep(600);
      assert.equal(await moonShows(), true, 'after the entry\'s quiet action');
      const r = await mewlin(actions.get('settings'));
      assert.equal(r.code, 0, JSON.stringify(r));
      await desk.waitForSettings();

      const ended = hostEnded();
      const quit = await mewlin(['--quit']);
      // --quit comes back once the running program has gone.
      assert.equal(quit.code, 0, JSON.stringify(quit));
      const code = await Promise.race([ended, sleep(EndWithinMs).then(() => 'still running')]);
      assert.equal(code, 0, `the running program: ${code}\n${host.log()}`);
      assert.deepEqual(await mewlin(['--quit']), { code: 1, stdout: '', stderr: '喵趣没有在运行。\n' });
    }),
  );
});
