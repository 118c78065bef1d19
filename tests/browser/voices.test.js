import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { VoiceCatalogue, VoiceLineTable, clipPath } from '../../pages/assets/voice.js';
import { openBrowser, engine } from './harness.js';

const pagesDir = fileURLToPath(new URL('../../pages', import.meta.url));
const clips = VoiceCatalogue.flatMap((v) => VoiceLineTable.map((l) => clipPath(v.id, l.text)));

const Mpeg2Layer3Kbps = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0];
const Mpeg2Rates = [22050, 24000, 16000, 0];

/**
 * Walks an MP3 file frame by frame; every frame must be MPEG-2 Layer III, 48 kbit/s, 24 kHz
 * mono, and the frames must fill the file exactly (no tags, no junk).
 * @param {Buffer} data
 * @returns {number} seconds of audio
 */
function mp3Seconds(data) {
  let at = 0;
  let frames = 0;
  while (at < data.length) {
    const [b0, b1, b2, b3] = data.subarray(at, at + 4);
    const where = `frame ${frames} at byte ${at}`;
    assert.ok(b0 === 0xff && (b1 & 0xe0) === 0xe0, `${where}: frame sync`);
    assert.equal((b1 >> 3) & 3, 2, `${where}: MPEG-2`);
    assert.equal((b1 >> 1) & 3, 1, `${where}: Layer III`);
    const kbps = Mpeg2Layer3Kbps[b2 >> 4];
    const rate = Mpeg2Rates[(b2 >> 2) & 3];
    assert.deepEqual([kbps, rate, b3 >> 6], [48, 24000, 3], `${where}: 48 kbit/s, 24 kHz, mono`);
    at += Math.floor((72 * kbps * 1000) / rate) + ((b2 >> 1) & 1);
    frames += 1;
  }
  assert.equal(at, data.length, 'the last frame ends with the file');
  return (frames * 576) / 24000;
}

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

test('every voice has a clip of every line: an MPEG-2 Layer III 24 kHz mono stream of speech length', () => {
  assert.equal(clips.length, 550);
  assert.equal(new Set(clips).size, 550);
  for (const path of clips) {
    const seconds = mp3Seconds(readFileSync(pagesDir + path));
    assert.ok(seconds > 0.4 && seconds < 8, `${path}: ${seconds} s`);
  }
});

test('every clip decodes in the browser to audible sound', async () => {
  const page = await env.browser.newPage();
  await page.goto(`${env.url}/test/blank.html`);
  const results = await page.evaluate(async (paths) => {
    const context = new OfflineAudioContext(1, 1, 24000);
    const measure = async (path) => {
      try {
        const response = await fetch(path);
        const audio = await context.decodeAudioData(await response.arrayBuffer());
        const samples = audio.getChannelData(0);
        let sum = 0;
        let peak = 0;
        for (const s of samples) {
          sum += s * s;
          peak = Math.max(peak, Math.abs(s));
        }
        return { path, seconds: audio.duration, rms: Math.sqrt(sum / samples.length), peak };
      } catch (e) {
        return { path, error: String(e) };
      }
    };
    const out = [];
    for (let i = 0; i < paths.length; i += 25) out.push(...(await Promise.all(paths.slice(i, i + 25).map(measure))));
    return out;
  }, clips);
  await page.close();
  assert.equal(results.length, 550);
  for (const r of results) {
    assert.equal(r.error, undefined, r.path);
    // Speech normalised near full scale: far above silence (-40 dB RMS) and not clipped away.
    assert.ok(r.rms > 0.03 && r.peak > 0.3, `${r.path}: rms ${r.rms}, peak ${r.peak}`);
    assert.ok(r.seconds > 0.4 && r.seconds < 8, `${r.path}: ${r.seconds} s`);
  }
});

// WebKitGTK 2.50's web process crashes in most runs of a clip played at a rate other than 1
// (GStreamer 1.22, fake audio sink); reported. A crash costs the session a minute, so the case is skipped there.
const rateCrash = engine() === 'webkit' ? 'WebKitGTK web process crashes at playbackRate 1.3' : undefined;

test('the player streams a clip from an object URL at the requested rate with the browser defaults', { skip: rateCrash }, async () => {
  const page = await env.browser.newPage();
  await page.goto(`${env.url}/test/blank.html`);
  const result = await page.evaluate(async () => {
    const { VoicePlayer } = await import('/assets/voice.js');
    const player = new VoicePlayer();
    const started = player.playLine('咕噜咕噜～', 'hiumaan', { rate: 1.3 });
    let audio;
    for (let i = 0; i < 100 && !(audio?.currentTime > 0); i++) {
      await new Promise((ok) => setTimeout(ok, 50));
      audio = player.players.get('/voices/hiumaan/l024.mp3')?.audio;
    }
    return { started, src: audio?.src, rate: audio?.playbackRate, playing: audio?.currentTime > 0, fellBack: player.current?.fellBack };
  });
  await page.close();
  assert.equal(result.started, true);
  assert.match(result.src, /^blob:/);
  assert.deepEqual([result.rate, result.playing, result.fellBack], [1.3, true, false]);
});

test('players beyond the kept few drop their media, and a released line plays again', async () => {
  const page = await env.browser.newPage();
  await page.goto(`${env.url}/test/blank.html`);
  const result = await page.evaluate(async () => {
    const { VoicePlayer, ClipPlayersKept } = await import('/assets/voice.js');
    const player = new VoicePlayer();
    const heard = async (text) => {
      player.playLine(text, 'yunxi');
      const attempt = player.current;
      for (let i = 0; i < 100 && !(attempt.player.audio.currentTime > 0); i++) await new Promise((ok) => setTimeout(ok, 50));
      return { audio: attempt.player.audio, playing: attempt.player.audio.currentTime > 0, fellBack: attempt.fellBack };
    };
    const texts = ['你在干嘛呀？', '在陪主人打字呀', '想晒太阳', '尾巴有点痒', '今天好累', '主人又加班了'];
    const said = [];
    for (const text of texts) said.push(await heard(text));
    const again = await heard(texts[0]);
    player.stopVoice();
    return {
      kept: ClipPlayersKept,
      players: player.players.size,
      said: said.map(({ audio, playing, fellBack }) => ({
        playing,
        fellBack,
        src: audio.getAttribute('src') ?? '',
        network: audio.networkState,
        ready: audio.readyState,
      })),
      again: { fresh: !said.some((s) => s.audio === again.audio), playing: again.playing, fellBack: again.fellBack },
    };
  });
  await page.close();
  assert.equal(result.players, result.kept);
  for (const [i, s] of result.said.entries()) {
    assert.deepEqual([s.playing, s.fellBack], [true, false], `line ${i}`);
    // The first lines were released: no source, nothing loaded, no data held.
    const released = i < result.said.length - result.kept + 1;
    if (released) assert.deepEqual([s.src, s.network, s.ready], ['', 0, 0], `line ${i} released`);
    else assert.match(s.src, /^blob:/, `line ${i} kept`);
  }
  assert.deepEqual(result.again, { fresh: true, playing: true, fellBack: false });
});
