// @ts-check
// What the settings window's lists offer, and its fixed hints.
import { percentLabel, sizeValue } from './settingsRules.js';
import {
  CoatKeys,
  CoatTable,
  CoffeeChoices,
  EyeColorCycle,
  GloveColorCycle,
  InteractionModes,
  KeyboardStyleTable,
  OpacitySteps,
  Personalities,
  RestChoices,
  WindowSizePresets,
} from './tables.js';
import { VoiceCatalogue } from './voice.js';

/** @typedef {{label: string, value: string | number}} Choice */


/** @type {Choice[]} */
export const coatChoices = CoatKeys.map((k) => ({ label: CoatTable[k].label, value: k }));
/** @type {Choice[]} */
export const eyeChoices = EyeColorCycle.map((c) => ({ label: c.name, value: c.color }));
/** @type {Choice[]} */
export const scaleChoices = [0.5, 0.65, 0.75, 0.85, 1, 1.15, 1.3, 1.5, 1.75, 2].map((v) => ({ label: percentLabel(v), value: v }));
/** @type {Choice[]} */
export const gloveChoices = GloveColorCycle.map((c) => ({ label: c.name, value: c.color }));
/** @type {Choice[]} */
export const personalityChoices = Personalities.map((p) => ({ label: p.label, value: p.id }));
/** @type {Choice[]} */
export const keyboardChoices = KeyboardStyleTable.map((s, i) => ({ label: s.name, value: i }));
/** @type {Choice[]} */
export const restChoices = RestChoices.map((n) => ({ label: `${n} 分钟`, value: n * 60000 }));
/** @type {Choice[]} */
export const coffeeChoices = CoffeeChoices.map((n) => ({ label: n === 0 ? '关闭' : `${n} 分钟`, value: n * 60000 }));
/** @type {Choice[]} */
export const opacityChoices = OpacitySteps.map((v) => ({ label: percentLabel(v), value: v }));
/** @type {Choice[]} */
export const sizeChoices = WindowSizePresets.map((p) => ({ label: `${p.label} ${p.w}×${p.h}`, value: sizeValue(p.w, p.h) }));
/** @type {Choice[]} */
export const shortcutChoices = [
  { label: '指针在猫上时', value: 'hover' },
  { label: '任何时候', value: 'always' },
  { label: '关闭', value: 'off' },
];
/** @type {Choice[]} */
export const interactionChoices = InteractionModes.map((m) => ({ label: m.label, value: m.id }));
/** @type {Choice[]} */
export const voiceChoices = VoiceCatalogue.map((v) => ({ label: `${v.name} · ${v.desc}`, value: v.id }));
/** @type {Choice[]} */
export const rateChoices = [
  { label: '慢 0.8×', value: 0.8 },
  { label: '稍慢 0.9×', value: 0.9 },
  { label: '正常 1.0×', value: 1 },
  { label: '稍快 1.1×', value: 1.1 },
  { label: '快 1.25×', value: 1.25 },
];
/** @type {Choice[]} */
export const chatChoices = [
  { label: '关闭随机闲聊', value: 0 },
  { label: '30 秒', value: 30000 },
  { label: '1 分钟', value: 60000 },
  { label: '2 分钟', value: 120000 },
  { label: '5 分钟', value: 300000 },
  { label: '10 分钟', value: 600000 },
];

export const Hints = Object.freeze({
  window: '也可以直接在桌面上拖动猫身体移动、拖动窗口四边缩放。',
  shortcuts:
    'F1 演示休息、F2 演示喝咖啡、F3 换键盘风格、F4 换窗口大小、F5 设置、F6 第二只猫、F7 双猫朝向、F8 关于、F9 数据、F12 查新版本。“指针在猫上时”：只在鼠标指针停在猫咪窗口上时控制猫咪，这时按键只给猫咪，不会再传给正在使用的程序；指针在别处时功能键照常属于你的程序。“任何时候”：在任何程序里按下都会控制猫咪，按键同时也会传给那个程序。同时按住 Ctrl、Alt、Shift 或 Win 键时不触发。无论哪种方式，按键都计入打字统计。Wayland 会话中按键无法只给猫咪，指针在猫上时按下的功能键也会传给当前程序。',
  quiet:
    '安静模式下猫咪不说话、不出声，也不提醒休息或喝咖啡，并且完全停止读取键盘和鼠标（适合开会、共享屏幕或输入密码时）；猫咪头旁会显示一个小月亮。可在托盘菜单、右键菜单或这里关闭。',
  secondOff: '需先启用第二只猫；这里只影响右边那只。',
  secondOn: '这里只影响右边那只；第一只猫的外观在上面设置。',
  interaction: '对视 / 背对 / 都看屏幕 / 各自随意；依偎时两猫靠拢并冒爱心；互助咖啡时一只举杯、另一只来倒。',
  duties:
    '单猫时按键落在键盘左半区用左爪、右半区用右爪，鼠标同理（符合盲打左右手习惯）；双猫分工开启后，左猫固定左爪负责左半区，右猫固定右爪负责右半区。完整动作演示带间隙，演示期间鼠标 / 键盘输入不会打断。',
  photos: '上传自己的宠物照片，按 1:1 方形裁剪后作为猫咪头像。拖动图片调整位置，滑杆缩放；照片只保存在本机，不会上传。',
  photoStyle:
    '滤镜改变照片色调，相框描在头像外圈；相册里放 2 张以上照片并选一个轮换间隔，猫咪会按时间自动换脸。两只猫分别设置。',
  growth:
    '给猫咪起个名字，会显示在气泡旁。猫咪在见面、打字、喝咖啡、被摸头、升级、休息时都会冒出台词；开启第二只猫后还会一唱一和。等级装饰（Lv3 围巾 / Lv5 皇冠 / Lv8 勋章）随陪伴自动解锁。',
});
