// @ts-check
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { shortcutAllowed } from '../../pages/assets/stageShortcuts.js';

describe('function-key shortcuts', () => {
  test('act by the mode, the stage\'s mark and the modifiers held', () => {
    // [mode, event fields, acts]
    const cases = [
      ['hover', { over: true }, true],
      ['hover', { over: true, mods: 0 }, true],
      ['hover', {}, false],
      ['hover', { over: false }, false],
      ['hover', { over: 'true' }, false],
      ['hover', { over: true, mods: 2 }, false],
      ['always', {}, true],
      ['always', { over: true }, true],
      ['always', { mods: 1 }, false],
      ['off', { over: true }, false],
      ['off', {}, false],
    ];
    for (const [mode, fields, acts] of cases) {
      assert.equal(shortcutAllowed({ kind: 'key', ...fields }, mode), acts, `${mode} ${JSON.stringify(fields)}`);
    }
  });
});
