import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { openBrowser } from './harness.js';

const modules = readdirSync(new URL('../../pages/assets/', import.meta.url)).filter((f) =>
  f.endsWith('.js'),
);

let env;
before(async () => {
  env = await openBrowser();
});
after(async () => {
  await env?.close();
});

test('page modules load in the browser and keep their records in local storage', async () => {
  const page = await env.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${env.url}/test/blank.html`);
  const result = await page.evaluate(async (files) => {
    const loaded = {};
    for (const f of files) loaded[f] = Object.keys(await import(`/assets/${f}`)).length;
    const { CatModel } = await import('/assets/catModel.js');
    const { loadSettings, saveSettings } = await import('/assets/settingsRecord.js');
    const { TypingTelemetry } = await import('/assets/telemetry.js');
    const { GrowthTracker } = await import('/assets/growth.js');
    // Browser defaults: performance.now, Date, Math.random and localStorage.
    const model = new CatModel();
    const win = { windowSize: { w: 460, h: 360 }, rememberedPos: null };
    model.initDate();
    loadSettings(model, win);
    model.onInput({ kind: 'key', code: 65 }, 460, 360);
    model.update(16);
    saveSettings(model, win);
    const telemetry = new TypingTelemetry();
    telemetry.onKey();
    telemetry.onCoffee();
    const growth = new GrowthTracker();
    growth.tick();
    growth.onCoffee();
    return {
      loaded,
      activeCode: model.activeCode,
      stored: ['mewlin-settings', 'mewlin-telemetry', 'mewlin-growth'].map((k) => !!localStorage.getItem(k)),
    };
  }, modules);
  assert.deepEqual(errors, []);
  for (const f of modules) assert.ok(result.loaded[f] > 0, `${f} exports something`);
  assert.equal(result.activeCode, 65);
  assert.deepEqual(result.stored, [true, true, true]);
  await page.close();
});
