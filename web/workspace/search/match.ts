// The one search rule: the trimmed, lower-cased text as a plain substring of a note's title or
// preview line. Lower-cased fields are prepared once per note by the summary cache.

interface Searchable {
  titleLower: string;
  previewLower: string;
}

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

export function matchNotes<T extends Searchable>(notes: readonly T[], query: string): T[] {
  if (query === '') return [];
  const hits: T[] = [];
  for (const note of notes) {
    if (note.titleLower.includes(query) || note.previewLower.includes(query)) hits.push(note);
  }
  return hits;
}

/** The last query searched in each list of notes, and its hits. */
const lastSearch = new WeakMap<readonly Searchable[], { query: string; hits: Searchable[] }>();

/**
 * The hits of a query typed over a list, in the list's order. While the query only grows, a
 * note without the shorter text cannot hold the longer one, so each keystroke searches the last
 * keystroke's hits rather than the whole list. The hits are shared: callers do not change them.
 */
export function searchNotes<T extends Searchable>(
  notes: readonly T[],
  query: string,
): readonly T[] {
  const last = lastSearch.get(notes) as { query: string; hits: T[] } | undefined;
  if (last?.query === query) return last.hits;
  const narrowed = last !== undefined && last.query !== '' && query.startsWith(last.query);
  const hits = matchNotes(narrowed ? last.hits : notes, query);
  lastSearch.set(notes, { query, hits });
  return hits;
}

export function matchFolders<T extends { name: string }>(
  folders: readonly T[],
  query: string,
): T[] {
  if (query === '') return [];
  return folders.filter((folder) => (folder.name ?? '').toLowerCase().includes(query));
}
