// The note and notebook operations and queries bound to this page's database, request
// layer, sync engine and query cache, for screens.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { noteApi } from '../service/requests';
import { createNotebookOperations } from './notebookOperations';
import { createNoteOperations } from './noteOperations';
import { createNoteQueries } from './noteQueries';
import { noteChangeLock, noteSyncTurn, requestSync } from './sync';
import { vault } from './vault';

export const noteQueries = createNoteQueries({ store: vault, api: noteApi });

export function useNoteOperations() {
  const queryClient = useQueryClient();
  return useMemo(
    () =>
      createNoteOperations({
        store: vault,
        api: noteApi,
        queryClient,
        requestSync,
        lock: noteChangeLock,
        turn: noteSyncTurn,
      }),
    [queryClient],
  );
}

export function useNotebookOperations() {
  const queryClient = useQueryClient();
  return useMemo(
    () => createNotebookOperations({ store: vault, api: noteApi, queryClient, requestSync }),
    [queryClient],
  );
}
