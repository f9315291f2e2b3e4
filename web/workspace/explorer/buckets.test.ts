import { describe, expect, it } from 'vitest';
import { bucketBounds, bucketOf, groupByBucket } from './buckets';

// Local dates: the rule works in the page's time zone, whatever zone the tests run in.
const at = (y: number, m: number, d: number, h = 12, min = 0) =>
  new Date(y, m - 1, d, h, min).getTime();
const SUNDAY = at(2026, 12, 13, 15); // Sunday 13 December 2026
const MONDAY = at(2026, 12, 14, 9);
const TUESDAY = at(2026, 12, 15, 9);

describe('bucketOf', () => {
  it.each([
    ['23:59 yesterday is yesterday', SUNDAY, at(2026, 12, 12, 23, 59), 'yesterday'],
    ['00:00 today is today', SUNDAY, at(2026, 12, 13, 0, 0), 'today'],
    ['a future date is today', SUNDAY, at(2027, 1, 5), 'today'],
    ['Sunday: Monday 00:00 of this week', SUNDAY, at(2026, 12, 7, 0, 0), 'thisWeek'],
    ['Sunday: the Sunday before is last week', SUNDAY, at(2026, 12, 6, 10), 'lastWeek'],
    ['Sunday: Monday of last week', SUNDAY, at(2026, 11, 30, 0, 0), 'lastWeek'],
    ['Sunday: just before last week', SUNDAY, at(2026, 11, 29, 23, 59), 'earlier'],
    [
      'Monday: yesterday (Sunday) is yesterday, not last week',
      MONDAY,
      at(2026, 12, 13, 8),
      'yesterday',
    ],
    ['Monday: Saturday is last week', MONDAY, at(2026, 12, 12, 8), 'lastWeek'],
    ['Tuesday: Monday is yesterday, not this week', TUESDAY, at(2026, 12, 14, 1), 'yesterday'],
    ['an unreadable date is earlier', SUNDAY, Number.NaN, 'earlier'],
  ])('%s', (_label, now, time, bucket) => {
    expect(bucketOf(time, bucketBounds(now))).toBe(bucket);
  });
});

describe('groupByBucket', () => {
  it('keeps the fixed bucket order and the items order, and leaves out empty buckets', () => {
    const items = [
      { id: 'a', time: at(2026, 12, 13, 14) },
      { id: 'b', time: at(2026, 12, 13, 9) },
      { id: 'c', time: at(2025, 1, 1) },
      { id: 'd', time: at(2026, 12, 12, 9) },
    ];
    const groups = groupByBucket(items, SUNDAY);
    expect(groups.map((group) => [group.bucket, group.items.map((item) => item.id)])).toEqual([
      ['today', ['a', 'b']],
      ['yesterday', ['d']],
      ['earlier', ['c']],
    ]);
  });
});
