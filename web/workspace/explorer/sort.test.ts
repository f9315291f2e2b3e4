import { describe, expect, it } from 'vitest';
import { sortItems, type SortMode } from './sort';

const items = [
  { name: 'C note', updatedAt: '2026-01-02T00:00:00.000Z' },
  { name: 'b note', updatedAt: '2026-01-03T00:00:00.000Z' },
  { name: '', updatedAt: 'not a date' },
  { name: 'a note', updatedAt: '2026-01-01T00:00:00.000Z' },
];

describe('sortItems', () => {
  it.each<[SortMode, string[]]>([
    ['nameAsc', ['', 'a note', 'b note', 'C note']],
    ['nameDesc', ['C note', 'b note', 'a note', '']],
    ['updatedDesc', ['b note', 'C note', 'a note', '']],
    ['updatedAsc', ['', 'a note', 'C note', 'b note']],
  ])('%s', (mode, expected) => {
    const sorted = sortItems(
      items,
      mode,
      (item) => item.name,
      (item) => item.updatedAt,
    );
    expect(sorted.map((item) => item.name)).toEqual(expected);
  });

  it('keeps equal keys in the order they came (stable)', () => {
    const same = ['x', 'y', 'z'].map((name) => ({ name, updatedAt: '2026-01-01T00:00:00.000Z' }));
    const sorted = sortItems(
      same,
      'updatedDesc',
      (item) => item.name,
      (item) => item.updatedAt,
    );
    expect(sorted.map((item) => item.name)).toEqual(['x', 'y', 'z']);
  });
});
