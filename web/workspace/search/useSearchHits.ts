// The hits of the shared search text with their folder paths, in the notes list's order or
// sorted by the explorer's sort order.
import { useMemo } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { ListedNote } from '../../store/summaries';
import { folderPath, pathText } from '../explorer/folders';
import { sortItems, type SortMode } from '../explorer/sort';
import type { ExplorerData } from '../explorer/useExplorerData';
import { useWorkspace } from '../workspaceStore';
import { matchNotes, searchQuery } from './match';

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
  const hits = useMemo(() => {
    const matches = matchNotes(data.notes, query);
    const ordered = sortMode
      ? sortItems(
          matches,
          sortMode,
          (note) => note.title,
          (note) => note.updatedAt,
        )
      : matches;
    // Paths are shared by every note of a folder, so each is worked out once.
    const paths = new Map<string | null, string>();
    return ordered.map((note): SearchHit => {
      const folder = note.notebookId ?? null;
      let path = paths.get(folder);
      if (path === undefined) {
        path = pathText(folderPath(data.notebooksById, folder, rootName));
        paths.set(folder, path);
      }
      return { key: `note:${note.id}`, note, path };
    });
  }, [data.notes, data.notebooksById, query, sortMode, rootName]);
  return { query, hits };
}
