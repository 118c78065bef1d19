// @ts-check
// What the cats say: the line tables, the engine that decides when a line is said and by
// which cat, and the drawing of the short-lived speech bubbles.

import { resolveEnv } from './env.js';

/**
 * Lines by occasion, in the order the dashboard lists them. The voice clips are found by the
 * exact text, so "…" is U+2026 and "～" is U+FF5E.
 * @type {ReadonlyArray<Readonly<{occasion: string, label: string, lines: readonly string[]}>>}
 */
export const OccasionLines = deepFreeze([
  { occasion: 'startup', label: '见面 / 开工', lines: ['你来啦，我等了好久～', '今天也一起加油吧！', '喵～开工！', '键盘已经暖好了哦'] },
  { occasion: 'morning', label: '早安', lines: ['早安，先喝口水再干活吧', '今天的太阳不错呢', '早起的猫有鱼干吃'] },
  { occasion: 'night', label: '深夜', lines: ['这么晚啦，别熬太久了', '再忙也要记得休息呀', '我陪你，但你要早点睡'] },
  { occasion: 'typing', label: '打字时', lines: ['咚咚咚，敲得真带劲', '这个字我认识！', '慢慢来，不急', '又在写什么好玩的？'] },
  { occasion: 'fastTyping', label: '手速爆发', lines: ['哇，手速好快！', '慢一点慢一点，我跟不上啦', '这是在跟键盘赛跑吗'] },
  { occasion: 'idle', label: '发呆时', lines: ['发呆呢？要不要摸摸我', '有点无聊\u2026', '我在呢，随时可以撸'] },
  { occasion: 'coffee', label: '喝咖啡', lines: ['咖啡时间到\uFF5E', '要不要也来一杯？', '闻起来好香', '喝完继续冲！'] },
  { occasion: 'pet', label: '被摸头', lines: ['咕噜咕噜\uFF5E', '再摸一下嘛', '最喜欢你了', '嘿嘿，痒痒的'] },
  { occasion: 'rest', label: '趴下休息', lines: ['我先眯一会儿', '困了\u2026一起趴着吧', 'Zzz\u2026'] },
  { occasion: 'levelup', label: '升级时', lines: ['我好像变强了一点！', '又长大啦，喵！', '谢谢你一直陪着我'] },
  { occasion: 'second', label: '第二只猫登场', lines: ['你也来啦？', '别抢我的键盘哦', '一起陪主人吧', '今天的鱼干分你一半'] },
  {
    occasion: 'random',
    label: '随机闲聊',
    lines: ['尾巴有点痒', '窗外的鸟又来了', '想晒太阳', '这个键手感不错', '你今天很棒哦', '要不要听我讲个猫笑话', '我数到三就伸懒腰', '键盘上有我的毛，别介意'],
  },
]);

/**
 * Two-cat dialogues: the first cat opens, the second answers.
 * @type {ReadonlyArray<readonly [string, string]>}
 */
export const DuetLines = deepFreeze([
  ['你在干嘛呀？', '在陪主人打字呀'],
  ['鱼干还有吗？', '刚被我吃完了\u2026'],
  ['今天好累', '那就一起趴一会儿吧'],
  ['主人又加班了', '嗯，我们再陪陪他'],
  ['咖啡要不要加糖？', '不用，谢谢\uFF5E'],
]);

/**
 * The lines of an occasion; an unknown occasion has none.
 * @param {string} occasion
 * @returns {readonly string[]}
 */
export function occasionLines(occasion) {
  const entry = OccasionLines.find((o) => o.occasion === occasion);
  return entry ? entry.lines : [];
}

/**
 * @typedef {object} SpeechOptions
 * @property {boolean} on            speech enabled
 * @property {boolean} tts           also voice each line
 * @property {number} randomEveryMs  interval of the idle/random chat check; 0 disables it
 * @property {boolean} secondCat     two cats are shown
 * @property {string} voice          voice id of the first cat
 * @property {string} voice2         voice id of the second cat; empty = the first cat's
 * @property {number} rate           playback rate factor for the voice player
 */

/** @typedef {{text: string, who: number, ttl: number, until: number}} SpeechBubble */

/**
 * @typedef {object} VoiceOutput
 * @property {(text: string, voiceId: string, options: {rate: number, volume: number}) => any} playLine
 * @property {() => any} [stopVoice]
 */

/** @type {Readonly<SpeechOptions>} */
export const DefaultSpeechOptions = Object.freeze({
  on: true,
  tts: false,
  randomEveryMs: 120000,
  secondCat: false,
  voice: 'xiaoxiao',
  voice2: '',
  rate: 1,
});

const OPTION_KEYS = /** @type {(keyof SpeechOptions)[]} */ (Object.keys(DefaultSpeechOptions));

/** No line within this long of the last accepted one, whatever its occasion. */
const ANY_COOLDOWN_MS = 1200;
/** The same occasion waits this long. */
const SAME_COOLDOWN_MS = 3000;
const DUET_REPLY_MS = 900;
const DEFAULT_TTL_MS = 4200;
const PREVIEW_TTL_MS = 4500;
/** Key presses closer than this belong to one burst. */
const BURST_GAP_MS = 400;
const TYPING_BURST = 15;
const FAST_TYPING_BURST = 45;
const TYPING_CHANCE = 0.35;
const SECOND_SPEAKER_CHANCE = 0.4;
const RANDOM_CHAT_CHANCE = 0.5;
/** Idle longer than this turns the random chat into an idle line. */
const IDLE_CHAT_MS = 20000;
const MAX_BUBBLES = 2;
const VOICE_VOLUME = 0.85;

/**
 * Decides when the cats talk and keeps their bubbles. Holds nothing across page starts: every
 * remembered time starts at 0, so nothing is said in the first 1200 ms of the stage.
 */
export class SpeechEngine {
  /**
   * @param {import('./env.js').Env} [env]
   * @param {VoiceOutput | null} [voicePlayer] none means lines are only shown
   */
  constructor(env, voicePlayer) {
    this.env = resolveEnv(env);
    this.voicePlayer = voicePlayer ?? null;
    /** @type {SpeechOptions} */
    this.options = { ...DefaultSpeechOptions };
    /** @type {SpeechBubble[]} oldest first */
    this.bubbles = [];
    this.lastTriggerAt = 0;
    /** @type {string | null} */
    this.lastOccasion = null;
    this.lastRandomCheckAt = 0;
    this.burst = 0;
    this.lastKeyAt = 0;
    /** Quiet mode: nothing is shown or voiced, and what falls due meanwhile is dropped. */
    this.quiet = false;
  }

  /**
   * Quiet mode on or off; the options stay as they are, so leaving it restores them. Going
   * quiet takes the bubbles down and cuts off a voice; leaving it owes no random chat.
   * @param {boolean} on
   */
  setQuiet(on) {
    this.quiet = on;
    this.bubbles = [];
    this.burst = 0;
    if (on) this.voicePlayer?.stopVoice?.();
    else this.lastRandomCheckAt = this.env.now();
  }

  /**
   * Merges the given fields; fields left out (or undefined) keep their value.
   * @param {Partial<SpeechOptions>} options
   */
  configure(options) {
    const o = /** @type {Record<string, any>} */ (this.options);
    for (const key of OPTION_KEYS) {
      const v = options?.[key];
      if (v !== undefined) o[key] = v;
    }
  }

  /**
   * Asks for a line of an occasion; dropped inside the cool-downs, never queued.
   * @param {string} occasion
   */
  fire(occasion) {
    if (!this.options.on || this.quiet) return;
    // An occasion without lines would only show an empty bubble.
    if (occasionLines(occasion).length === 0) return;
    const now = this.env.now();
    const since = now - this.lastTriggerAt;
    if (since < ANY_COOLDOWN_MS) return;
    if (occasion === this.lastOccasion && since < SAME_COOLDOWN_MS) return;
    this.lastTriggerAt = now;
    this.lastOccasion = occasion;

    if (occasion === 'second' && this.options.secondCat) {
      const [first, reply] = DuetLines[this.index(DuetLines.length)];
      this.say(first, 0);
      this.env.setTimeout(() => {
        if (this.options.on && !this.quiet) this.say(reply, 1);
      }, DUET_REPLY_MS);
      return;
    }
    const who = this.options.secondCat && this.env.random() < SECOND_SPEAKER_CHANCE ? 1 : 0;
    this.say(this.pick(occasion), who);
  }

  /** One key press: a long enough burst brings a typing or fast-typing line. */
  onKey() {
    if (!this.options.on || this.quiet) return;
    const now = this.env.now();
    this.burst = now - this.lastKeyAt < BURST_GAP_MS ? this.burst + 1 : 1;
    this.lastKeyAt = now;
    if (this.burst === FAST_TYPING_BURST) this.fire('fastTyping');
    else if (this.burst === TYPING_BURST && this.env.random() < TYPING_CHANCE) this.fire('typing');
  }

  /**
   * Every frame: expires bubbles and runs the random chat.
   * @param {number} idleMs time since the user's last input
   */
  tick(idleMs) {
    if (!this.options.on || this.quiet) {
      this.bubbles = [];
      return;
    }
    const now = this.env.now();
    this.dropExpired(now);
    const every = this.options.randomEveryMs;
    if (every > 0 && now - this.lastRandomCheckAt > every) {
      this.lastRandomCheckAt = now;
      if (idleMs > IDLE_CHAT_MS) this.fire('idle');
      else if (this.env.random() < RANDOM_CHAT_CHANCE) this.fire('random');
    }
  }

  /** The greeting, by the local hour. */
  startup() {
    const hour = this.env.date().getHours();
    if (hour >= 23 || hour < 5) this.fire('night');
    else if (hour < 11) this.fire('morning');
    else this.fire('startup');
  }

  /**
   * A random-chat line at once for the settings window's test buttons; ignores the cool-downs
   * and the `on` flag, but not quiet mode.
   * @param {number} [who] 0 or 1; absent lets the engine choose
   */
  preview(who) {
    if (this.quiet) return;
    let speaker = who === 1 ? 1 : 0;
    if (who === undefined || who === null) {
      speaker = this.options.secondCat && this.env.random() < 0.5 ? 1 : 0;
    }
    this.say(this.pick('random'), speaker, PREVIEW_TTL_MS);
  }

  /**
   * The live bubbles, oldest first.
   * @returns {{text: string, who: number, ttl: number}[]}
   */
  active() {
    const now = this.env.now();
    return this.bubbles.filter((b) => b.until > now).map(({ text, who, ttl }) => ({ text, who, ttl }));
  }

  /**
   * @param {string} text
   * @param {number} who 0 = first cat, 1 = second cat
   * @param {number} [ttl]
   */
  say(text, who, ttl = DEFAULT_TTL_MS) {
    if (this.quiet) return;
    const now = this.env.now();
    this.dropExpired(now);
    this.bubbles.push({ text, who, ttl, until: now + ttl });
    if (this.bubbles.length > MAX_BUBBLES) this.bubbles = this.bubbles.slice(-MAX_BUBBLES);
    if (this.options.tts) this.speak(text, who);
  }

  /**
   * Voices a line; the player cuts off whatever it was still playing.
   * @param {string} text
   * @param {number} who
   */
  speak(text, who) {
    if (!this.voicePlayer) return;
    const { voice, voice2, rate } = this.options;
    const id = who === 1 && voice2 ? voice2 : voice;
    this.voicePlayer.playLine(text, id, { rate, volume: VOICE_VOLUME });
  }

  /**
   * A random line of an occasion, repeats allowed; '' for an unknown occasion.
   * @param {string} occasion
   */
  pick(occasion) {
    const lines = occasionLines(occasion);
    return lines.length ? lines[this.index(lines.length)] : '';
  }

  /** @param {number} n @returns {number} uniform in 0..n-1 */
  index(n) {
    return Math.min(n - 1, Math.floor(this.env.random() * n));
  }

  /** @param {number} now */
  dropExpired(now) {
    this.bubbles = this.bubbles.filter((b) => b.until > now);
  }
}

const BUBBLE_FONT_FAMILY = '"Microsoft YaHei", sans-serif';
const BUBBLE_FILL = 'rgba(255,253,250,0.97)';
const BUBBLE_SHADOW = 'rgba(30,32,42,0.14)';
const BUBBLE_TEXT = '#2f3038';
/** Per side: the left cat (first, or the only one) and the right cat. */
const SIDE_COLOURS = Object.freeze([
  Object.freeze({ anchor: 0.26, stroke: 'rgba(176,106,125,0.6)', tag: '#b06a7d' }),
  Object.freeze({ anchor: 0.74, stroke: 'rgba(90,140,170,0.6)', tag: '#5a8caa' }),
]);

/**
 * Draws the live bubbles over the cats, the oldest (index 0) highest. Pure apart from the canvas.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} width   canvas width in page units
 * @param {number} height  canvas height in page units
 * @param {ReadonlyArray<{text: string, who: number}>} bubbles  as from SpeechEngine.active()
 * @param {boolean} secondCat  two cats are shown; otherwise every bubble hangs at the left cat
 * @param {number} scale   the stage unit
 * @param {ReadonlyArray<string | null | undefined>} names  [first cat's name, second cat's name]
 * @param {number} [t]     clock time in ms for the bob; the page's performance clock when left out
 */
export function drawSpeechBubbles(ctx, width, height, bubbles, secondCat, scale, names, t) {
  const s = scale;
  const time = t ?? globalThis.performance?.now?.() ?? 0;
  bubbles.forEach((bubble, i) => {
    const side = SIDE_COLOURS[secondCat && bubble.who === 1 ? 1 : 0];
    const anchor = side.anchor * width;
    const top = 0.1 * height + i * 46 * s + Math.sin(time / 500 + i) * 2 * s;

    ctx.save();
    ctx.font = `${Math.max(11, 12 * s)}px ${BUBBLE_FONT_FAMILY}`;
    const w = ctx.measureText(bubble.text).width + 26 * s;
    const h = 30 * s;
    // The lower limit wins when the bubble is wider than the canvas.
    const left = Math.max(6 * s, Math.min(width - w - 6 * s, anchor - w / 2));

    roundedRect(ctx, left + 2 * s, top + 3 * s, w, h, 10 * s);
    ctx.fillStyle = BUBBLE_SHADOW;
    ctx.fill();

    roundedRect(ctx, left, top, w, h, 10 * s);
    ctx.fillStyle = BUBBLE_FILL;
    ctx.fill();
    ctx.lineWidth = 1.6 * s;
    ctx.strokeStyle = side.stroke;
    ctx.stroke();

    const c = Math.max(left + 14 * s, Math.min(left + w - 14 * s, anchor));
    ctx.beginPath();
    ctx.moveTo(c - 6 * s, top + 29 * s);
    ctx.lineTo(c + 6 * s, top + 29 * s);
    ctx.lineTo(c, top + 38 * s);
    ctx.closePath();
    ctx.fillStyle = BUBBLE_FILL;
    ctx.fill();

    ctx.fillStyle = BUBBLE_TEXT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(bubble.text, left + w / 2, top + h / 2);

    const name = String(names?.[bubble.who === 1 ? 1 : 0] ?? '').trim();
    if (name) {
      ctx.font = `${Math.max(9, 10 * s)}px ${BUBBLE_FONT_FAMILY}`;
      const tagW = ctx.measureText(name).width + 14 * s;
      const tagX = left + 8 * s;
      const tagY = top - 9 * s;
      roundedRect(ctx, tagX, tagY, tagW, 17 * s, 8 * s);
      ctx.fillStyle = side.tag;
      ctx.fill();
      ctx.fillStyle = '#fff';
      ctx.textAlign = 'left';
      ctx.fillText(name, tagX + 7 * s, tagY + 8.5 * s);
    }
    ctx.restore();
  });
}

/**
 * Starts a new path holding a rounded rectangle; the radius shrinks to fit a small box.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} x @param {number} y @param {number} w @param {number} h @param {number} r
 */
function roundedRect(ctx, x, y, w, h, r) {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

/** @template T @param {T} value @returns {T} */
function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}
