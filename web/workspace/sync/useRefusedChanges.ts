// The notes whose change the note service refused for good, for the list and the note screen.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import type { Refusal } from '../../store/noteRecords';
import { noteQueries } from '../../store/useNoteOperations';

/** Note id → the refusal to show; empty while loading. */
export function useRefusedChanges(): ReadonlyMap<string, Refusal> {
  const { data } = useQuery(noteQueries.refused());
  return useMemo(
    () => new Map((data ?? []).map((change) => [change.noteId, change.refusal])),
    [data],
  );
}
