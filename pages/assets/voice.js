// @ts-check
// The cats' voices: a recorded clip per line and voice, or the platform's speech synthesizer
// when a line has no clip or its clip cannot be played.
import { OccasionLines, DuetLines } from './speech.js';

/**
 * @typedef {object} VoiceEntry
 * @property {string} id     folder of the voice's clips
 * @property {string} name   shown in the settings window as name · desc
 * @property {string} short  the voice the clips were modelled on
 * @property {string} desc
 * @property {string} rate   prosody the clips were modelled on (not used when playing)
 * @property {string} pitch
 */

/** @type {ReadonlyArray<Readonly<VoiceEntry>>} */
export const VoiceCatalogue = deepFreeze([
  { id: 'xiaoxiao', name: '晓晓 · 温柔姐姐', short: 'zh-CN-XiaoxiaoNeural', desc: '温柔自然，默认推荐', rate: '+0%', pitch: '+0Hz' },
  { id: 'yunxi', name: '云希 · 阳光少年', short: 'zh-CN-YunxiNeural', desc: '清亮少年感', rate: '+3%', pitch: '+4Hz' },
  { id: 'xiaoyi', name: '晓伊 · 活泼少女', short: 'zh-CN-XiaoyiNeural', desc: '轻快俏皮', rate: '+8%', pitch: '+8Hz' },
  { id: 'yunjian', name: '云健 · 沉稳大猫', short: 'zh-CN-YunjianNeural', desc: '低沉可靠', rate: '-4%', pitch: '-8Hz' },
  { id: 'yunxia', name: '云夏 · 奶猫童声', short: 'zh-CN-YunxiaNeural', desc: '软萌小奶猫', rate: '+5%', pitch: '+18Hz' },
  { id: 'yunyang', name: '云扬 · 播报腔', short: 'zh-CN-YunyangNeural', desc: '字正腔圆', rate: '-2%', pitch: '-2Hz' },
  { id: 'xiaobei', name: '晓北 · 东北话', short: 'zh-CN-liaoning-XiaobeiNeural', desc: '幽默接地气', rate: '+4%', pitch: '+2Hz' },
  { id: 'xiaoni', name: '晓妮 · 陕西话', short: 'zh-CN-shaanxi-XiaoniNeural', desc: '明快方言', rate: '+4%', pitch: '+4Hz' },
  { id: 'hsiaochen', name: '曉臻 · 台湾国语', short: 'zh-TW-HsiaoChenNeural', desc: '软糯甜美', rate: '+0%', pitch: '+6Hz' },
  { id: 'hiumaan', name: '曉曼 · 粤语腔', short: 'zh-HK-HiuMaanNeural', desc: '温柔粤语腔', rate: '+0%', pitch: '+2Hz' },
]);

export const DefaultVoiceId = VoiceCatalogue[0].id;

/** The day the clips under /voices/ were generated (tools/voices/generate.sh). */
const ClipsGenerated = '2026-12-13';

/**
 * Every line that has a clip, numbered in the order of the speech tables: the occasion lines
 * (all but "Zzz…", which is always synthesized), then each duet's opening and reply.
 * @type {ReadonlyArray<Readonly<{id: string, text: string}>>}
 */
export const VoiceLineTable = deepFreeze(
  [
    ...OccasionLines.flatMap((o) => o.lines.filter((text) => text !== 'Zzz\u2026')),
    ...DuetLines.flatMap(([opening, reply]) => [opening, reply]),
  ].map((text, i) => ({ id: `l${String(i).padStart(3, '0')}`, text })),
);

const lineIdByText = new Map(VoiceLineTable.map((l) => [l.text, l.id]));

/** @returns {{voices: number, lines: number, generated: string}} */
export function voicePackInfo() {
  return { voices: VoiceCatalogue.length, lines: VoiceLineTable.length, generated: ClipsGenerated };
}

/**
 * The clip of a line in a voice; an unknown voice means the default one. Null when the text
 * has no clip.
 * @param {string} voiceId
 * @param {string} text
 * @returns {string | null}
 */
export function clipPath(voiceId, text) {
  const lineId = lineIdByText.get(text);
  if (!lineId) return null;
  const voice = VoiceCatalogue.find((v) => v.id === voiceId) ?? VoiceCatalogue[0];
  return `/voices/${voice.id}/${lineId}.mp3`;
}

/**
 * @typedef {object} VoiceEnv
 * @property {any} [Audio]
 * @property {any} [speechSynthesis]
 * @property {any} [SpeechSynthesisUtterance]
 * @property {(path: string) => Promise<any>} [fetch]
 * @property {{createObjectURL: (blob: any) => string, revokeObjectURL: (url: string) => void}} [URL]
 */

/**
 * @typedef {object} ClipPlayer
 * @property {any} audio
 * @property {boolean} ready     the clip's data is in and set as the source
 * @property {string} url        the object URL of the clip's data, '' until it is in
 * @property {boolean} released  let go of: a fetch still in flight must not bring it back
 * @property {() => void} onError
 */

/**
 * Clip players kept alive at once. Each holds its decoded clip in the web process (about 2 MB),
 * so keeping every one used would grow by hundreds of MB; a released clip costs only a
 * refetch of a few KB from the program's own assets. Four hold a duet (the opening line and the
 * reply, in two voices) with room for two more, so a line said again soon (a duet repeated, the
 * two cats' test buttons pressed in turn) mostly replays without a reload.
 */
export const ClipPlayersKept = 4;

/**
 * @typedef {object} Attempt one started line, so late results of older lines are ignored
 * @property {ClipPlayer} player
 * @property {string} text
 * @property {number} rate
 * @property {number} volume
 * @property {boolean} fellBack
 */

export class VoicePlayer {
  /** @param {VoiceEnv} [env] */
  constructor(env = {}) {
    this.env = env;
    /** Live clip players by path, least recently used first. @type {Map<string, ClipPlayer>} */
    this.players = new Map();
    /** @type {Attempt | null} */
    this.current = null;
  }

  /**
   * Plays a line: its clip when it has one (true), else the synthesizer at once (false).
   * @param {string} text
   * @param {string} voiceId
   * @param {{rate?: number, volume?: number}} [options]
   * @returns {boolean}
   */
  playLine(text, voiceId, { rate = 1, volume = 0.85 } = {}) {
    this.stopVoice();
    const path = clipPath(voiceId, text);
    if (path) {
      try {
        let player = this.players.get(path);
        if (player) {
          this.players.delete(path);
          this.players.set(path, player);
        } else {
          player = this.createPlayer(path);
        }
        const attempt = { player, text, rate, volume, fellBack: false };
        player.audio.currentTime = 0;
        applyLevels(player.audio, rate, volume);
        this.current = attempt;
        if (player.ready) this.start(attempt);
        return true;
      } catch {
        this.current = null;
      }
    }
    this.speakWithSynthesizer(text, rate, volume);
    return false;
  }

  /** Stops the current clip and cancels any synthesis. */
  stopVoice() {
    const attempt = this.current;
    this.current = null;
    if (attempt) {
      try {
        attempt.player.audio.pause();
        attempt.player.audio.currentTime = 0;
      } catch {
        // A player that cannot be stopped is forgotten all the same.
      }
    }
    try {
      this.synth()?.cancel();
    } catch {
      // Nothing to cancel.
    }
  }

  /**
   * Reads a text with the platform's synthesizer in a Chinese voice, if there is one.
   * @param {string} text
   * @param {number} [rate]
   * @param {number} [volume]
   */
  speakWithSynthesizer(text, rate = 1, volume = 0.8) {
    try {
      const synth = this.synth();
      const Utterance = this.env.SpeechSynthesisUtterance ?? globalThis.SpeechSynthesisUtterance;
      if (!synth || !Utterance) return;
      const utterance = new Utterance(text);
      utterance.lang = 'zh-CN';
      utterance.rate = 1.05 * rate;
      utterance.pitch = 1.25;
      utterance.volume = volume;
      const chinese = Array.from(synth.getVoices?.() ?? []).filter((v) =>
        String(v?.lang ?? '').toLowerCase().startsWith('zh'),
      );
      const voice = chinese.find((v) => /natural|online/i.test(String(v.name ?? ''))) ?? chinese[0];
      if (voice) utterance.voice = voice;
      synth.speak(utterance);
    } catch {
      // The line is still shown as a bubble.
    }
  }

  /** @returns {any} */
  synth() {
    return this.env.speechSynthesis ?? globalThis.speechSynthesis;
  }

  /**
   * A player for a clip path, cached with the most recently used others. The web view's media
   * player cannot open the app's own URLs, so the clip is fetched and played from an object URL.
   * @param {string} path
   * @returns {ClipPlayer}
   */
  createPlayer(path) {
    const AudioCtor = this.env.Audio ?? globalThis.Audio;
    const doFetch = this.env.fetch ?? globalThis.fetch;
    const urls = this.env.URL ?? globalThis.URL;
    if (typeof doFetch !== 'function' || typeof urls?.createObjectURL !== 'function') {
      throw new Error('no way to load clips');
    }
    const audio = new AudioCtor();
    audio.preload = 'auto';
    /** @type {ClipPlayer} */
    const player = {
      audio,
      ready: false,
      url: '',
      released: false,
      onError: () => this.fallBack(this.currentOn(player)),
    };
    audio.addEventListener('error', player.onError);
    const loading = doFetch(path);
    this.players.set(path, player);
    this.trim();
    Promise.resolve(loading)
      .then((response) => {
        if (!response?.ok) throw new Error('clip missing');
        return response.blob();
      })
      .then((blob) => {
        if (player.released) return;
        player.url = urls.createObjectURL(blob);
        audio.src = player.url;
        player.ready = true;
        const attempt = this.current;
        if (attempt?.player === player) {
          // Loading a source resets the playback rate.
          applyLevels(audio, attempt.rate, attempt.volume);
          this.start(attempt);
        }
      })
      .catch(() => {
        // Try again on the next use of this path.
        if (this.players.get(path) === player) this.players.delete(path);
        this.fallBack(this.currentOn(player));
      });
    return player;
  }

  /** Releases the least recently used players beyond the ones kept; never the current one. */
  trim() {
    for (const [path, player] of this.players) {
      if (this.players.size <= ClipPlayersKept) return;
      if (this.current?.player === player) continue;
      this.players.delete(path);
      this.release(player);
    }
  }

  /**
   * Lets a player go for good, so the engine frees its decoder and the clip's data.
   * @param {ClipPlayer} player
   */
  release(player) {
    player.released = true;
    player.ready = false;
    const { audio } = player;
    try {
      audio.removeEventListener('error', player.onError);
      audio.pause();
      // Loading with no source drops the element's media player and what it decoded.
      audio.removeAttribute('src');
      audio.load();
    } catch {
      // The element goes all the same.
    }
    if (player.url) {
      try {
        (this.env.URL ?? globalThis.URL).revokeObjectURL(player.url);
      } catch {
        // Nothing more can be freed.
      }
      player.url = '';
    }
  }

  /** @param {Attempt} attempt */
  start(attempt) {
    let playing;
    try {
      playing = attempt.player.audio.play();
    } catch {
      this.fallBack(attempt);
      return;
    }
    // Stopping a clip whose start is still pending rejects that start too; the attempt check
    // keeps such a stale rejection from voicing a line that was already cut off.
    Promise.resolve(playing).catch(() => this.fallBack(attempt));
  }

  /**
   * The current attempt if it uses this player.
   * @param {ClipPlayer} player
   * @returns {Attempt | null}
   */
  currentOn(player) {
    return this.current?.player === player ? this.current : null;
  }

  /**
   * A clip failed after playLine returned: its line is synthesized instead, but only while it
   * is still the current line, and only once (a load error also rejects play()).
   * @param {Attempt | null} attempt
   */
  fallBack(attempt) {
    if (!attempt || attempt !== this.current || attempt.fellBack) return;
    attempt.fellBack = true;
    this.speakWithSynthesizer(attempt.text, attempt.rate, attempt.volume);
  }
}

/**
 * @param {any} audio
 * @param {number} rate
 * @param {number} volume
 */
function applyLevels(audio, rate, volume) {
  audio.playbackRate = clamp(rate, 0.6, 1.6, 1);
  audio.volume = clamp(volume, 0, 1, 0.85);
}

/**
 * @param {number} value
 * @param {number} lo
 * @param {number} hi
 * @param {number} fallback for a value that is not a finite number
 */
function clamp(value, lo, hi, fallback) {
  const v = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return Math.min(hi, Math.max(lo, v));
}

/** @template T @param {T} value @returns {T} */
function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}
