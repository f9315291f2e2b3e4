import { describe, expect, it } from 'vitest';
import { relativeTime } from './relativeTime';

const NOW = new Date(2026, 11, 15, 12, 0, 0).getTime();
const minutesAgo = (m: number) => new Date(NOW - m * 60_000).toISOString();
const monthsAgo = (months: number) => new Date(2026, 11 - months, 15, 12, 0, 0).toISOString();

describe('relativeTime', () => {
  it.each([
    [minutesAgo(0.2), 'less than a minute ago', '不到 1 分钟前'],
    [minutesAgo(1), '1 minute ago', '1 分钟前'],
    [minutesAgo(44), '44 minutes ago', '44 分钟前'],
    [minutesAgo(45), 'about 1 hour ago', '大约 1 小时前'],
    [minutesAgo(100), 'about 2 hours ago', '大约 2 小时前'],
    [minutesAgo(1440), '1 day ago', '1 天前'],
    [minutesAgo(3000), '2 days ago', '2 天前'],
    [minutesAgo(43200), 'about 1 month ago', '大约 1 个月前'],
    [monthsAgo(5), '5 months ago', '5 个月前'],
    [monthsAgo(13), 'about 1 year ago', '大约 1 年前'],
    [monthsAgo(17), 'over 1 year ago', '超过 1 年前'],
    [monthsAgo(22), 'almost 2 years ago', '将近 2 年前'],
    [minutesAgo(-100), 'in about 2 hours', '大约 2 小时内'],
    ['not a date', '', ''],
  ])('%s', (timestamp, english, chinese) => {
    expect(relativeTime(timestamp, 'en', NOW)).toBe(english);
    expect(relativeTime(timestamp, 'zh', NOW)).toBe(chinese);
  });
});
