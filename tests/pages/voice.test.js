import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  VoicePlayer,
  ClipPlayersKept,
  VoiceCatalogue,
  DefaultVoiceId,
  VoiceLineTable,
  voicePackInfo,
  clipPath,
} from '../../pages/assets/voice.js';
import { OccasionLines, DuetLines } from '../../pages/assets/speech.js';
import { readFileSync } from 'node:fs';

/** Lets pending promise chains (fetch, blob, play) run to the end. */
const settle = () => new Promise((ok) => setImmediate(ok));

/**
 * A page with scripted media. Audio behaves as a browser's does where it matters: setting a
 * source resets the playback rate, and pausing a clip whose start is pending rejects the start.
 * Fetches answer at once unless held; `page.answer()` then answers the oldest held one.
 * @param {{voices?: object[], playFails?: boolean, fetchFails?: 'missing' | 'network' | false,
 *          synth?: boolean, holdFetches?: boolean}} [options]
 */
function fakePage({ voices = [], playFails = false, fetchFails = false, synth = true, holdFetches = false } = {}) {
  const page = { audios: [], fetches: [], spoken: [], cancels: 0, urls: [], revoked: [], held: [] };
  page.answer = () => page.held.shift()();
  class FakeAudio {
    constructor() {
      this.srcValue = '';
      this.currentTime = 7;
      this.playbackRate = 1;
      this.volume = 1;
      this.preload = 'metadata';
      this.plays = 0;
      this.pauses = 0;
      this.loads = 0;
      this.listeners = {};
      this.pending = null;
      page.audios.push(this);
    }
    get src() {
      return this.srcValue;
    }
    set src(value) {
      this.srcValue = value;
      this.playbackRate = 1;
      this.currentTime = 0;
    }
    addEventListener(type, fn) {
      (this.listeners[type] ??= []).push(fn);
    }
    removeEventListener(type, fn) {
      this.listeners[type] = (this.listeners[type] ?? []).filter((f) => f !== fn);
    }
    removeAttribute(name) {
      if (name === 'src') this.srcValue = '';
    }
    load() {
      this.loads += 1;
    }
    emit(type) {
      for (const fn of this.listeners[type] ?? []) fn();
    }
    play() {
      this.plays += 1;
      if (playFails) return Promise.reject(new Error('NotSupportedError'));
      // The start stays pending (as without a sound device) until the clip is paused.
      return new Promise((ok, fail) => {
        this.pending = fail;
      });
    }
    pause() {
      this.pauses += 1;
      this.pending?.(new Error('AbortError'));
      this.pending = null;
    }
  }
  page.env = {
    Audio: FakeAudio,
    fetch: (path) => {
      page.fetches.push(path);
      if (fetchFails === 'network') return Promise.reject(new TypeError('Failed to fetch'));
      const response = { ok: fetchFails !== 'missing', blob: async () => ({ path }) };
      return holdFetches ? new Promise((ok) => page.held.push(() => ok(response))) : Promise.resolve(response);
    },
    URL: {
      createObjectURL: (blob) => {
        const url = `blob:mewlin/${blob.path}#${page.urls.length}`;
        page.urls.push(url);
        return url;
      },
      revokeObjectURL: (url) => page.revoked.push(url),
    },
    speechSynthesis: synth
      ? { getVoices: () => voices, speak: (u) => page.spoken.push(u), cancel: () => (page.cancels += 1) }
      : undefined,
    SpeechSynthesisUtterance: class {
      constructor(text) {
        this.text = text;
      }
    },
  };
  page.player = new VoicePlayer(page.env);
  return page;
}

describe('voice tables', () => {
  it('numbers every occasion line except "Zzz…", then the duets, opening before reply', () => {
    assert.equal(VoiceLineTable.length, 55);
    VoiceLineTable.forEach((l, i) => assert.equal(l.id, `l${String(i).padStart(3, '0')}`));
    const byId = Object.fromEntries(VoiceLineTable.map((l) => [l.id, l.text]));
    const expected = {
      l000: '你来啦，我等了好久～',
      l024: '咕噜咕噜～',
      l028: '我先眯一会儿',
      l029: '困了…一起趴着吧',
      l030: '我好像变强了一点！',
      l044: '键盘上有我的毛，别介意',
      l045: '你在干嘛呀？',
      l046: '在陪主人打字呀',
      l053: '咖啡要不要加糖？',
      l054: '不用，谢谢～',
    };
    for (const [id, text] of Object.entries(expected)) assert.equal(byId[id], text, id);
    const texts = VoiceLineTable.map((l) => l.text);
    assert.ok(!texts.includes('Zzz…'));
    assert.equal(new Set(texts).size, 55);
    const spoken = [...OccasionLines.flatMap((o) => o.lines), ...DuetLines.flat()];
    assert.deepEqual(spoken.filter((t) => !texts.includes(t)), ['Zzz…']);
  });

  it('matches the table the clips were generated from', () => {
    const rows = readFileSync(new URL('../../tools/voices/lines.tsv', import.meta.url), 'utf8')
      .trim()
      .split('\n')
      .slice(1)
      .map((row) => row.split('\t'));
    assert.deepEqual(rows.map(([id, text]) => ({ id, text })), VoiceLineTable);
  });

  it('lists ten voices with xiaoxiao first and as the default, and sums up the pack', () => {
    assert.deepEqual(
      VoiceCatalogue.map((v) => v.id),
      ['xiaoxiao', 'yunxi', 'xiaoyi', 'yunjian', 'yunxia', 'yunyang', 'xiaobei', 'xiaoni', 'hsiaochen', 'hiumaan'],
    );
    assert.equal(DefaultVoiceId, 'xiaoxiao');
    const info = voicePackInfo();
    assert.deepEqual({ ...info, generated: 'date' }, { voices: 10, lines: 55, generated: 'date' });
    assert.match(info.generated, /^\d{4}-\d{2}-\d{2}$/);
    assert.ok(Object.isFrozen(VoiceLineTable[0]) && Object.isFrozen(VoiceCatalogue[0]));
  });
});

describe('playLine', () => {
  const cases = [
    // text, voice, clip path (null: synthesized at once)
    ['咕噜咕噜～', 'hiumaan', '/voices/hiumaan/l024.mp3'],
    ['你在干嘛呀？', 'abc', '/voices/xiaoxiao/l045.mp3'],
    ['不用，谢谢～', 'yunxi', '/voices/yunxi/l054.mp3'],
    ['咕噜咕噜~', 'hiumaan', null],
    ['Zzz…', 'xiaoxiao', null],
  ];
  for (const [text, voice, path] of cases) {
    it(`"${text}" in ${voice} → ${path ?? 'synthesizer'}`, async () => {
      const page = fakePage();
      assert.equal(clipPath(voice, text), path);
      assert.equal(page.player.playLine(text, voice), path !== null);
      await settle();
      if (path) {
        assert.deepEqual(page.fetches, [path]);
        const [audio] = page.audios;
        // The web view cannot open the app's own URLs as media: the source is the fetched blob.
        assert.equal(audio.src, `blob:mewlin/${path}#0`);
        assert.equal(audio.preload, 'auto');
        assert.equal(audio.plays, 1);
        assert.equal(page.spoken.length, 0);
      } else {
        assert.deepEqual([page.fetches, page.audios], [[], []]);
        assert.deepEqual(page.spoken.map((u) => u.text), [text]);
      }
    });
  }

  it('limits the clip rate and volume but not the synthesizer rate', async () => {
    const levels = [
      // rate, volume → playbackRate, volume, synthesizer rate
      [1.25, 0.85, 1.25, 0.85, 1.3125],
      [2, 1.5, 1.6, 1, 2.1],
      [0.3, -1, 0.6, 0, 0.315],
    ];
    for (const [rate, volume, playbackRate, clipVolume, synthRate] of levels) {
      const page = fakePage();
      page.player.playLine('再摸一下嘛', 'yunxi', { rate, volume });
      await settle();
      // Checked after the source arrived: loading a source resets the rate.
      assert.equal(page.audios[0].playbackRate, playbackRate, `rate ${rate}`);
      assert.equal(page.audios[0].volume, clipVolume, `volume ${volume}`);
      page.player.playLine('Zzz…', 'yunxi', { rate, volume });
      const [u] = page.spoken;
      assert.ok(Math.abs(u.rate - synthRate) < 1e-9, `synth rate ${u.rate}`);
      assert.deepEqual([u.lang, u.pitch, u.volume], ['zh-CN', 1.25, volume]);
    }
  });

  it('a new line cuts off the previous one without voicing it', async () => {
    const page = fakePage();
    page.player.playLine('今天好累', 'xiaoxiao');
    await settle(); // fetched, start pending
    const [first] = page.audios;
    first.currentTime = 1.2;
    page.player.playLine('那就一起趴一会儿吧', 'yunxi');
    assert.deepEqual([first.pauses, first.currentTime], [1, 0]);
    assert.ok(page.cancels >= 1);
    await settle();
    // Pausing rejected the first line's pending start; that must not voice it through the
    // synthesizer, not even when the same clip is started again at once.
    page.player.playLine('那就一起趴一会儿吧', 'yunxi');
    await settle();
    assert.equal(page.spoken.length, 0);
    assert.deepEqual(page.audios.map((a) => a.plays), [1, 2]);
  });

  it('a line cut off while its clip is still loading is not started when the clip arrives', async () => {
    const page = fakePage();
    page.player.playLine('今天好累', 'xiaoxiao');
    page.player.playLine('主人又加班了', 'xiaoxiao');
    await settle();
    assert.deepEqual(page.audios.map((a) => [a.plays, Boolean(a.src)]), [[0, true], [1, true]]);
    assert.equal(page.spoken.length, 0);
    for (const cut of [(p) => p.stopVoice(), (p) => p.playLine('Zzz…', 'xiaoxiao')]) {
      const other = fakePage();
      other.player.playLine('今天好累', 'xiaoxiao');
      cut(other.player);
      await settle();
      assert.equal(other.audios[0].plays, 0);
    }
  });

  it('reuses the player of a clip: fetched once, rewound and replayed', async () => {
    const page = fakePage();
    page.player.playLine('最喜欢你了', 'xiaoyi');
    await settle();
    page.player.playLine('最喜欢你了', 'yunxi');
    await settle();
    page.audios[0].currentTime = 0.8;
    page.player.playLine('最喜欢你了', 'xiaoyi', { rate: 1.5 });
    assert.equal(page.audios[0].currentTime, 0);
    await settle();
    assert.deepEqual(page.fetches, ['/voices/xiaoyi/l026.mp3', '/voices/yunxi/l026.mp3']);
    assert.equal(page.audios.length, 2);
    assert.deepEqual([page.audios[0].plays, page.audios[0].playbackRate], [2, 1.5]);
  });

  const failures = [
    ['play() is refused', { playFails: true }, () => {}],
    ['the clip is missing', { fetchFails: 'missing' }, () => {}],
    ['the fetch fails', { fetchFails: 'network' }, () => {}],
    ['the clip cannot be decoded', {}, (page) => page.audios[0].emit('error')],
  ];
  for (const [name, options, afterStart] of failures) {
    it(`falls back to the synthesizer once when ${name}`, async () => {
      const page = fakePage(options);
      assert.equal(page.player.playLine('闻起来好香', 'yunjian', { rate: 1.2 }), true);
      await settle();
      afterStart(page);
      page.audios[0].emit('error');
      await settle();
      assert.deepEqual(page.spoken.map((u) => [u.text, u.volume]), [['闻起来好香', 0.85]]);
      assert.ok(Math.abs(page.spoken[0].rate - 1.26) < 1e-9);
    });
  }

  it('fetches a clip again after a failed fetch, and voices a late failure only for the current line', async () => {
    const page = fakePage({ fetchFails: 'network' });
    page.player.playLine('想晒太阳', 'xiaoni');
    page.player.playLine('尾巴有点痒', 'xiaoni');
    await settle();
    assert.deepEqual(page.spoken.map((u) => u.text), ['尾巴有点痒']);
    page.player.playLine('想晒太阳', 'xiaoni');
    await settle();
    assert.deepEqual(page.fetches, ['/voices/xiaoni/l039.mp3', '/voices/xiaoni/l037.mp3', '/voices/xiaoni/l039.mp3']);
  });

  it(`keeps ${ClipPlayersKept} players, the most recently used, and releases the others completely`, async () => {
    const page = fakePage();
    // A duet in two voices, the first line again, then more lines: one player a clip path.
    const said = [
      ['你在干嘛呀？', 'xiaoxiao'],
      ['在陪主人打字呀', 'yunxi'],
      ['想晒太阳', 'xiaoxiao'],
      ['想晒太阳', 'yunxi'],
      ['你在干嘛呀？', 'xiaoxiao'],
      ['尾巴有点痒', 'yunxi'],
      ['今天好累', 'yunxi'],
    ];
    for (const [text, voice] of said) {
      page.player.playLine(text, voice, { rate: 1.25 });
      await settle();
      assert.ok(page.player.players.size <= ClipPlayersKept);
    }
    // Released, oldest use first: 在陪主人打字呀 (yunxi), then 想晒太阳 (xiaoxiao).
    const [opening, reply, sun, sunYunxi, tail, tired] = page.audios;
    for (const gone of [reply, sun]) {
      assert.deepEqual([gone.src, gone.loads, gone.listeners.error], ['', 1, []]);
      assert.ok(gone.pauses >= 1);
    }
    assert.deepEqual(page.revoked, [page.urls[1], page.urls[2]]);
    assert.deepEqual(
      [...page.player.players.values()].map((p) => p.audio),
      [sunYunxi, opening, tail, tired],
    );
    for (const kept of [opening, sunYunxi, tail, tired]) assert.deepEqual([kept.loads, Boolean(kept.src)], [0, true]);
    assert.equal(page.spoken.length, 0);

    // A released line loads again when it is next said, its rate set once the source is in.
    page.player.playLine('在陪主人打字呀', 'yunxi', { rate: 1.25 });
    await settle();
    const again = page.audios.at(-1);
    assert.notEqual(again, reply);
    assert.equal(page.fetches.filter((f) => f === '/voices/yunxi/l046.mp3').length, 2);
    assert.deepEqual([again.plays, again.playbackRate, page.spoken.length], [1, 1.25, 0]);
    assert.equal(page.urls.length - page.revoked.length, ClipPlayersKept);
  });

  it('a player released while its clip is loading stays released when the clip arrives', async () => {
    const page = fakePage({ holdFetches: true });
    const lines = ['今天好累', '主人又加班了', '想晒太阳', '尾巴有点痒', '最喜欢你了'];
    for (const text of lines) page.player.playLine(text, 'xiaobei');
    assert.equal(page.player.players.size, ClipPlayersKept);
    const [first] = page.audios;
    assert.deepEqual(first.listeners.error, []);
    while (page.held.length) page.answer();
    await settle();
    // No object URL was made for the released clip, nor any source set or start made.
    assert.deepEqual(page.urls.map((u) => u.replace(/#\d+$/, '')), lines.slice(1).map((t) => `blob:mewlin/${clipPath('xiaobei', t)}`));
    assert.deepEqual([first.src, first.plays, page.spoken.length], ['', 0, 0]);
    assert.deepEqual(page.audios.map((a) => a.plays), [0, 0, 0, 0, 1]);
  });

  it('cannot prepare a player → synthesizes at once and answers false', () => {
    const page = fakePage();
    const player = new VoicePlayer({ ...page.env, Audio: undefined });
    assert.equal(player.playLine('咕噜咕噜～', 'hiumaan'), false);
    assert.deepEqual(page.spoken.map((u) => u.text), ['咕噜咕噜～']);
  });
});

describe('synthesizer', () => {
  const voice = (name, lang) => ({ name, lang });
  const cases = [
    ['a natural Chinese voice first', [voice('Alex', 'en-US'), voice('Huihui', 'zh-CN'), voice('Microsoft Xiaoxiao Online (Natural) - Chinese', 'zh-CN')], 'Microsoft Xiaoxiao Online (Natural) - Chinese'],
    ['"online" in any case counts', [voice('Ting', 'zh-cn'), voice('Google ONLINE 普通话', 'zh-CN')], 'Google ONLINE 普通话'],
    ['else the first Chinese voice', [voice('Natural English', 'en-GB'), voice('Mei-Jia', 'zh-TW'), voice('Ting', 'ZH-cn')], 'Mei-Jia'],
    ['else the default voice', [voice('Microsoft Aria Online (Natural)', 'en-US')], undefined],
    ['no voices at all', [], undefined],
  ];
  for (const [name, voices, chosen] of cases) {
    it(`"Zzz…": ${name}`, () => {
      const page = fakePage({ voices });
      assert.equal(page.player.playLine('Zzz…', 'xiaoxiao'), false);
      assert.equal(page.spoken.length, 1);
      assert.equal(page.spoken[0].voice?.name, chosen);
    });
  }

  it('without a synthesizer nothing is said and nothing is thrown or printed', async () => {
    const printed = [];
    const saved = { ...console };
    for (const k of ['log', 'warn', 'error', 'info', 'debug']) console[k] = (...a) => printed.push(a);
    try {
      const page = fakePage({ synth: false, fetchFails: 'network' });
      assert.equal(page.player.playLine('Zzz…', 'xiaoxiao'), false);
      assert.equal(page.player.playLine('今天好累', 'xiaoxiao'), true);
      await settle();
      page.player.stopVoice();
      const broken = new VoicePlayer({
        speechSynthesis: { getVoices: () => { throw new Error('x'); }, speak() {}, cancel() { throw new Error('x'); } },
        SpeechSynthesisUtterance: class {},
      });
      assert.equal(broken.playLine('Zzz…', 'xiaoxiao'), false);
      assert.equal(new VoicePlayer().playLine('Zzz…', 'xiaoxiao'), false);
    } finally {
      Object.assign(console, saved);
    }
    assert.deepEqual(printed, []);
  });
});
