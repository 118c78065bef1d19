// The dashboard's figures: number grouping, durations, companion days and bar heights.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatNumber, formatDuration, companionDays, barHeight, exportFileName } from '../../pages/assets/dashboard.js';

test('numbers are grouped by thousands; durations read as hours and minutes', () => {
  for (const [n, text] of [[0, '0'], [999, '999'], [1000, '1,000'], [12345, '12,345'], [1234567, '1,234,567'], [-4500, '-4,500'], [12.5, '12.5']]) {
    assert.equal(formatNumber(n), text, String(n));
  }
  for (const [ms, text, first] of [
    [0, '0 分钟', 0],
    [59999, '0 分钟', 0],
    [125000, '2 分钟', 2],
    [3599999, '59 分钟', 59],
    [3600000, '1 小时 0 分', 1],
    [3725000, '1 小时 2 分', 1],
    [90061000, '25 小时 1 分', 25],
    [NaN, '0 分钟', 0],
  ]) {
    assert.deepEqual(formatDuration(ms), { text, first }, String(ms));
  }
});

test('companion days count the first day as one; an unreadable date counts one', () => {
  const now = new Date(2026, 2, 8, 0, 30); // 2026-03-08, half past midnight
  for (const [day, days] of [
    ['2026-03-08', 1],
    ['2026-03-07', 2],
    ['2026-02-07', 30],
    ['2025-03-08', 366],
    ['2026-03-09', 1], // a first day after today (clock set back)
    ['2026-02-30', 1],
    ['not a date', 1],
    ['', 1],
    [null, 1],
  ]) {
    assert.equal(companionDays(day, now), days, String(day));
  }
  // Across the spring daylight-saving change the count stays whole.
  assert.equal(companionDays('2026-03-28', new Date(2026, 2, 29, 23, 59)), 2);
});

test('bars are 96 px for the busiest day and never below 2 px', () => {
  assert.deepEqual([0, 1, 250, 500].map((k) => barHeight(k, 500)), [2, 2, 48, 96]);
  assert.equal(barHeight(0, 0), 2);
  assert.equal(exportFileName('2026-03-07'), 'Mewlin-陪伴记录-2026-03-07.png');
});
