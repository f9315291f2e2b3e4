// The order of folders and notes in the Files mode and the sorted search hits.

export type SortMode = 'updatedDesc' | 'updatedAsc' | 'nameAsc' | 'nameDesc';

export const SORT_MODES: readonly SortMode[] = ['nameAsc', 'nameDesc', 'updatedDesc', 'updatedAsc'];

/** The page's own locale decides the name order (a lower-case b before an upper-case C in English). */
const collator = new Intl.Collator();

function timeOf(updatedAt: string | undefined): number {
  const time = updatedAt === undefined ? NaN : Date.parse(updatedAt);
  return Number.isNaN(time) ? 0 : time;
}

/** A stable sort: equal keys keep the order they came in. */
export function sortItems<T>(
  items: readonly T[],
  mode: SortMode,
  name: (item: T) => string | undefined,
  updatedAt: (item: T) => string | undefined,
): T[] {
  const sorted = [...items];
  switch (mode) {
    case 'nameAsc':
      return sorted.sort((a, b) => collator.compare(name(a) ?? '', name(b) ?? ''));
    case 'nameDesc':
      return sorted.sort((a, b) => collator.compare(name(b) ?? '', name(a) ?? ''));
    case 'updatedDesc':
      return sorted.sort((a, b) => timeOf(updatedAt(b)) - timeOf(updatedAt(a)));
    case 'updatedAsc':
      return sorted.sort((a, b) => timeOf(updatedAt(a)) - timeOf(updatedAt(b)));
  }
}

export function compareNames(a: string, b: string): number {
  return collator.compare(a, b);
}
