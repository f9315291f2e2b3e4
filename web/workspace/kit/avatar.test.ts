import { describe, expect, it } from 'vitest';
import { avatarHash, generatedAvatar } from './avatar';

function decode(uri: string) {
  const prefix = 'data:image/svg+xml;utf8,';
  expect(uri.startsWith(prefix)).toBe(true);
  const svg = new DOMParser().parseFromString(
    decodeURIComponent(uri.slice(prefix.length)),
    'image/svg+xml',
  ).documentElement;
  const [background, ...cells] = [...svg.querySelectorAll('rect')];
  const cell = Number(svg.getAttribute('width')) / 5;
  const grid = Array.from({ length: 5 }, () => ['.', '.', '.', '.', '.']);
  for (const rect of cells) {
    const row = grid[Math.round(Number(rect.getAttribute('y')) / cell)];
    if (row) row[Math.round(Number(rect.getAttribute('x')) / cell)] = '#';
  }
  return { svg, background, cells, rows: grid.map((row) => row.join('')) };
}

describe('generatedAvatar', () => {
  it('draws the seed "a" as computed by hand', () => {
    // FNV-1a of "a" is 0xe40c292c, i.e. -468965076; 468965076 mod 360 = 276. Its low
    // 15 bits 0x292c set bits 2, 3 (column 0), 5, 8 (column 1), 11 and 13 (column 2).
    expect(avatarHash('a')).toBe(-468965076);
    const { svg, background, cells, rows } = decode(generatedAvatar('a'));
    expect(svg.getAttribute('viewBox')).toBe('0 0 80 80');
    expect(background?.getAttribute('rx')).toBe('17.6');
    expect(background?.getAttribute('fill')).toBe('hsl(276 30% 94%)');
    expect(new Set(cells.map((rect) => rect.getAttribute('fill')))).toEqual(
      new Set(['hsl(276 62% 52%)']),
    );
    expect(rows).toEqual(['.#.#.', '..#..', '#...#', '#####', '.....']);
  });

  it.each(['ada@example.com', 'user-42', '?', '柯沃'])(
    'is the same every time and mirrored for %s',
    (seed) => {
      expect(generatedAvatar(seed, 64)).toBe(generatedAvatar(seed, 64));
      for (const row of decode(generatedAvatar(seed, 64)).rows) {
        expect(row).toBe([...row].reverse().join(''));
      }
    },
  );
});
