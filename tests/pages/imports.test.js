import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';

const assetsUrl = new URL('../../pages/assets/', import.meta.url);
const modules = readdirSync(assetsUrl).filter((f) => f.endsWith('.js'));

test('every page module imports without touching a browser global', async () => {
  const watched = [
    'window', 'document', 'localStorage', 'sessionStorage', 'performance',
    'requestAnimationFrame', 'Image', 'Audio', 'speechSynthesis', 'fetch',
  ];
  const touched = new Set();
  for (const name of watched) {
    const original = Object.getOwnPropertyDescriptor(globalThis, name);
    Object.defineProperty(globalThis, name, {
      configurable: true,
      get() {
        touched.add(name);
        return original?.get ? original.get.call(globalThis) : original?.value;
      },
    });
  }
  assert.ok(modules.length >= 6);
  for (const file of modules) await import(new URL(file, assetsUrl).href);
  assert.deepEqual([...touched], []);
});
