// The Debian package as `make package` builds it: lintian has nothing to report at Debian's
// default profile, the programs carry the distribution's hardening, the control fields hold
// what the program needs at run time, the desktop entry, AppStream record and icons agree on
// one application ID, and packing the same tree again gives the same bytes.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { projectRoot } from './harness.js';

const AppId = 'com.mewlin.Mewlin';

const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const missing = (tool, pkg) => (have(tool) ? false : `${tool} is not installed (package ${pkg}; scripts/bootstrap installs it)`);
const skip = existsSync(join(projectRoot, 'build/host/CMakeCache.txt')) ? false : 'build/host is missing: build the host first (make test does)';

describe('the Debian package', { skip, timeout: 600000 }, () => {
  let dir = '';
  let deb = '';
  let root = '';
  const text = (path) => readFileSync(join(root, path), 'utf8');
  const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();

  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'mewlin-package-'));
    execFileSync('make', ['--no-print-directory', 'package', `PACKAGE_DIR=${dir}`], { cwd: projectRoot, stdio: 'pipe' });
    const debs = readdirSync(dir).filter((f) => f.endsWith('.deb'));
    assert.equal(debs.length, 1, `packages made: ${debs}`);
    deb = join(dir, debs[0]);
    root = join(dir, 'root');
    execFileSync('dpkg-deb', ['-x', deb, root]);
  });

  after(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('has no lintian error or warning', { skip: missing('lintian', 'lintian') }, () => {
    const r = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
    const reported = `${r.stdout}${r.stderr}`;
    assert.doesNotMatch(reported, /^[EW]: /m, reported);
    assert.equal(r.status, 0, reported);
  });

  it('ships a desktop entry that desktop-file-validate accepts', { skip: missing('desktop-file-validate', 'desktop-file-utils') }, () => {
    const r = spawnSync('desktop-file-validate', [join(root, `usr/share/applications/${AppId}.desktop`)], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.equal(`${r.stdout}${r.stderr}`, '');
  });

  it('builds both programs hardened', { skip: missing('hardening-check', 'devscripts') }, () => {
    // PIE, stack protector, fortified functions, read-only relocations and immediate binding.
    // Not control-flow protection: Debian 12's C start files carry no IBT/SHSTK note, so no
    // program linked there has it (not /usr/bin/ls either). The fetch helper, built with the same
    // flags, has no checked call to show: its one read is proven in bounds when compiled, and its
    // copies are inside the standard containers, whose sizes the compiler cannot see.
    // This tree's build ships no helper (below), so the helper is checked as built.
    const programs = [
      [join(root, 'usr/bin/mewlin'), []],
      [join(projectRoot, 'build/host/mewlin-fetch'), ['--nofortify']],
    ];
    for (const [program, allow] of programs) {
      const r = spawnSync('hardening-check', ['--nocfprotection', ...allow, program], { encoding: 'utf8' });
      assert.equal(r.status, 0, r.stdout + r.stderr);
    }
  });

  it('files itself as a utility and depends on a font with Chinese characters', () => {
    assert.equal(field('Section'), 'utils');
    const groups = field('Depends').split(/,\s*/).map((g) => g.split(/\s*\|\s*/).map((p) => p.split(' ')[0]));
    const fonts = groups.find((g) => g.includes('fonts-noto-cjk'));
    assert.deepEqual(fonts, ['fonts-noto-cjk', 'fonts-wqy-microhei', 'fonts-wqy-zenhei']);
    // The input devices of a Wayland session are found and followed through udev.
    assert.ok(groups.some((g) => g.includes('libudev1')), field('Depends'));
  });

  it('for the placeholder site, has no updater: no fetch helper and no HTTP or TLS library', () => {
    const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' });
    assert.doesNotMatch(files, /mewlin-fetch|libexec/);
    assert.doesNotMatch(field('Depends'), /libcurl|libssl|libgnutls|libnghttp/);
  });

  it('packs the same tree to the same bytes, dated by the last commit', () => {
    const again = mkdtempSync(join(tmpdir(), 'mewlin-package-'));
    try {
      execFileSync('make', ['--no-print-directory', 'package', `PACKAGE_DIR=${again}`], { cwd: projectRoot, stdio: 'pipe' });
      const second = join(again, readdirSync(again).find((f) => f.endsWith('.deb')) ?? '');
      assert.ok(readFileSync(deb).equals(readFileSync(second)), 'the second package differs from the first');
    } finally {
      rmSync(again, { recursive: true, force: true });
    }
    const commit = Number(execFileSync('git', ['log', '-1', '--format=%ct'], { cwd: projectRoot, encoding: 'utf8' }));
    const stamps = new Set(
      execFileSync('tar', ['--full-time', '-tvf', '-'], { input: execFileSync('dpkg-deb', ['--fsys-tarfile', deb], { maxBuffer: 1 << 26 }), encoding: 'utf8', env: { ...process.env, TZ: 'UTC' } })
        .trim().split('\n').map((line) => Date.parse(`${line.split(/\s+/).slice(3, 5).join('T')}Z`) / 1000),
    );
    assert.deepEqual([...stamps], [commit]);
  });

  it('has manual pages that render without warnings and tell of Wayland and the XDG folders', { skip: missing('man', 'man-db') }, () => {
    for (const page of ['usr/share/man/man1/mewlin.1.gz', 'usr/share/man/zh_CN/man1/mewlin.1.gz']) {
      const env = { ...process.env, LC_ALL: 'C.UTF-8', MANWIDTH: '80' };
      const r = spawnSync('man', ['--warnings', '-l', join(root, page)], { encoding: 'utf8', env });
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.stderr, '', page);
      for (const word of ['WAYLAND', 'input', '$XDG_DATA_HOME/mewlin', '$XDG_CONFIG_HOME/autostart', '$XDG_CACHE_HOME/mewlin']) {
        assert.ok(r.stdout.includes(word), `${page} does not mention ${word}`);
      }
    }
  });

  it('names the desktop entry, AppStream record, icons and window class after one ID', () => {
    const entry = text(`usr/share/applications/${AppId}.desktop`);
    const key = (k) => new RegExp(`^${k}=(.*)$`, 'm').exec(entry)?.[1];
    const metainfo = text(`usr/share/metainfo/${AppId}.metainfo.xml`);
    const icons = execFileSync('find', [join(root, 'usr/share/icons'), '-type', 'f', '-printf', '%f\n'], { encoding: 'utf8' }).trim().split('\n');
    const cases = [
      ['applications', readdirSync(join(root, 'usr/share/applications')), [`${AppId}.desktop`]],
      ['Icon', key('Icon'), AppId],
      ['StartupWMClass', key('StartupWMClass'), AppId],
      ['AppStream id', /<id>([^<]*)<\/id>/.exec(metainfo)?.[1], AppId],
      ['launchable', /<launchable type="desktop-id">([^<]*)</.exec(metainfo)?.[1], `${AppId}.desktop`],
      ['icon files', [...new Set(icons)].sort(), [`${AppId}.png`, `${AppId}.svg`]],
    ];
    for (const [what, got, want] of cases) assert.deepEqual(got, want, what);
  });
});
