// The one search rule: the trimmed, lower-cased text as a plain substring of a note's title or
// preview line. Lower-cased fields are prepared once per note by the summary cache.

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

export function matchNotes<T extends { titleLower: string; previewLower: string }>(
  notes: readonly T[],
  query: string,
): T[] {
  if (query === '') return [];
  const hits: T[] = [];
  for (const note of notes) {
    if (note.titleLower.includes(query) || note.previewLower.includes(query)) hits.push(note);
  }
  return hits;
}

export function matchFolders<T extends { name: string }>(
  folders: readonly T[],
  query: string,
): T[] {
  if (query === '') return [];
  return folders.filter((folder) => (folder.name ?? '').toLowerCase().includes(query));
}
