// The hits of the shared search text with their folder paths, in the notes list's order or
// sorted by the explorer's sort order.
import { useMemo } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { ListedNote } from '../../store/summaries';
import { folderPath, pathText } from '../explorer/folders';
import { sortItems, type SortMode } from '../explorer/sort';
import type { ExplorerData } from '../explorer/useExplorerData';
import { useWorkspace } from '../workspaceStore';
import { searchNotes, searchQuery } from './match';

export interface SearchHit {
  key: string;
  note: ListedNote;
  path: string;
}

export function useSearchHits(
  data: Pick<ExplorerData, 'notes' | 'notebooksById'>,
  sortMode?: SortMode,
): { query: string; hits: SearchHit[] } {
  const { t } = useI18n();
  const text = useWorkspace((state) => state.searchText);
  const query = searchQuery(text);
  const rootName = t('explorer.root');
  // Sorted once per list, not per keystroke: the hits keep the order of the list they come from.
  const ordered = useMemo(
    () =>
      sortMode
        ? sortItems(
            data.notes,
            sortMode,
            (note) => note.title,
            (note) => note.updatedAt,
          )
        : data.notes,
    [data.notes, sortMode],
  );
  const hitOf = useMemo(
    () => hitMaker(data.notebooksById, rootName),
    [data.notebooksById, rootName],
  );
  const hits = useMemo(() => searchNotes(ordered, query).map(hitOf), [ordered, query, hitOf]);
  return { query, hits };
}

/** A note's hit (with its folder path) is made once and used again while it matches. */
function hitMaker(
  notebooksById: ExplorerData['notebooksById'],
  rootName: string,
): (note: ListedNote) => SearchHit {
  const paths = new Map<string | null, string>();
  const hits = new WeakMap<ListedNote, SearchHit>();
  return (note) => {
    let hit = hits.get(note);
    if (hit !== undefined) return hit;
    const folder = note.notebookId ?? null;
    let path = paths.get(folder);
    if (path === undefined) {
      path = pathText(folderPath(notebooksById, folder, rootName));
      paths.set(folder, path);
    }
    hit = { key: `note:${note.id}`, note, path };
    hits.set(note, hit);
    return hit;
  };
}
