// What every explorer view reads: the note summaries kept in memory and the notebooks query,
// with lookups by id.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import type { Notebook } from '../../store/noteRecords';
import type { ListedNote } from '../../store/summaries';
import { useNoteSummaries } from '../../store/summariesPage';
import { noteQueries } from '../../store/useNoteOperations';

export interface ExplorerData {
  notesLoaded: boolean;
  notes: readonly ListedNote[];
  readAt: number;
  notebooksLoaded: boolean;
  notebooks: readonly Notebook[];
  notebooksById: ReadonlyMap<string, Notebook>;
  notesById: ReadonlyMap<string, ListedNote>;
}

const NO_NOTEBOOKS: Notebook[] = [];

export function useExplorerData(): ExplorerData {
  const summaries = useNoteSummaries();
  const notebooksQuery = useQuery(noteQueries.notebooks());
  const notebooks = notebooksQuery.data ?? NO_NOTEBOOKS;
  const notebooksById = useMemo(
    () => new Map(notebooks.map((notebook) => [notebook.id, notebook])),
    [notebooks],
  );
  const notesById = useMemo(
    () => new Map(summaries.notes.map((note) => [note.id, note])),
    [summaries.notes],
  );
  const notebooksLoaded = notebooksQuery.isFetched;
  // One object per change of the data, so lists derived from it are not worked out again on
  // every render of the explorer.
  return useMemo(
    () => ({
      notesLoaded: summaries.loaded,
      notes: summaries.notes,
      readAt: summaries.readAt,
      notebooksLoaded,
      notebooks,
      notebooksById,
      notesById,
    }),
    [summaries, notebooksLoaded, notebooks, notebooksById, notesById],
  );
}
