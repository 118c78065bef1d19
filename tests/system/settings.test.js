// The settings window of the real program on a private X desktop: F5 shows it, a coat chosen
// there with the keyboard repaints the cat on the stage, Escape hides it and F5 brings it back.
// One program runs for the whole file; the cases run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, missingHost, failureShots, sleep, parseHex, cond, SettingsTitle } from './harness.js';
import { CoatTable } from '../../pages/assets/tables.js';

const W = 460;
const H = 360;
/** The cat's chest, below the head: drawn in the coat's belly colour. */
const Chest = { x: 0.5 * W - 20, y: 0.63 * H, w: 40, h: 30 };

const skip = missingHost();

describe('settings window of the native program', { skip: skip ?? false, timeout: 240000 }, () => {
  /** @type {Desktop} */
  let desk;
  let host;
  let stage = 0;
  let at = { x: 0, y: 0 };
  const chest = () => ({ x: at.x + Chest.x, y: at.y + Chest.y, w: Chest.w, h: Chest.h });

  const shot = failureShots('settings', () => ({ desk, host }));

  /** The stored settings record as it is on disk (the web view writes it a moment later). */
  const storedSettings = async () => JSON.parse((await desk.readLocalStorage()).get('mewlin-settings') ?? 'null');

  /** Whether the settings window is mapped. */
  const settingsShown = async () => (await desk.findWindows(SettingsTitle, { visible: true })).length > 0;

  /** Pixels of the cat's chest within reach of a coat's belly colour. */
  const coatPixels = async (coat) => {
    const img = await desk.grab(chest());
    return img.count({ x: 0, y: 0, w: img.width, h: img.height }, parseHex(CoatTable[coat].belly), 10);
  };

  before(async () => {
    desk = await Desktop.start();
    ({ host, stage, at } = await desk.startStage());
    await desk.until(async () => (await coatPixels('black')) > 200, 30000, 'the black cat was never drawn');
  });

  after(async () => {
    await desk?.stop();
  });

  it(
    'shows the settings window on F5',
    shot('f5', async () => {
      assert.equal(await settingsShown(), false);
      await desk.stageKey('F5', 60);
      await desk.waitForWindow(SettingsTitle, { visible: true, timeoutMs: 10000 });
    }),
  );

  it(
    'repaints the cat on the stage when the coat is changed there',
    shot('coat', async () => {
      const win = await desk.waitForSettings();
      const info = await desk.windowInfo(win);
      // A click on the header gives the window the keyboard without touching a control; Tab
      // then walks the five tab buttons to the first control, the coat list.
      await desk.click(info.x + 300, info.y + 12, { holdMs: 60 });
      await sleep(300);
      for (let i = 0; i < 6; i++) await desk.key('Tab', 30);
      await desk.key('Down', 60);
      await desk.until(async () => (await storedSettings())?.sauce === 'orange', 15000, 'the coat was not stored');
      // The settings window may cover the stage: hide it to look at the cat.
      await desk.key('Escape', 60);
      await desk.until(async () => !(await settingsShown()), 5000, 'Escape did not hide the settings window');
      await desk.until(async () => (await coatPixels('orange')) > 200, 5000, 'the cat did not turn orange');
      assert.equal(await coatPixels('black'), 0, 'black fur is left on the chest');
    }),
  );

  it(
    'shows the hidden window again on F5',
    shot('again', async () => {
      await desk.stageKey('F5', 60);
      await desk.waitForWindow(SettingsTitle, { visible: true, timeoutMs: 10000 });
      assert.equal((await storedSettings()).sauce, 'orange');
    }),
  );
});
