// Notebook changes go to the service directly; only its answer is stored locally.
import type { QueryClient } from '@tanstack/react-query';
import type { Notebook } from './noteRecords';
import type { NoteServiceApi, NoteStore } from './ports';
import { queryKeys } from './queryKeys';

export interface NotebookOperationsDeps {
  store: NoteStore;
  api: Pick<NoteServiceApi, 'createNotebook' | 'updateNotebook' | 'deleteNotebook'>;
  queryClient: QueryClient;
  requestSync: () => Promise<void>;
}

export function createNotebookOperations({
  store,
  api,
  queryClient,
  requestSync,
}: NotebookOperationsDeps) {
  async function createNotebook(name: string, parentId?: string | null): Promise<Notebook> {
    const notebook = await api.createNotebook(name, parentId ?? null);
    await store.putNotebook(notebook);
    await queryClient.invalidateQueries({ queryKey: queryKeys.notebooks });
    void requestSync();
    return notebook;
  }

  async function updateNotebook(
    id: string,
    name: string,
    sortOrder: number,
    parentId?: string | null,
  ): Promise<Notebook> {
    const notebook = await api.updateNotebook(id, name, sortOrder, parentId ?? null);
    await store.putNotebook(notebook);
    await queryClient.invalidateQueries({ queryKey: queryKeys.notebooks });
    void requestSync();
    return notebook;
  }

  /** What became of the notebook's notes and folders arrives with the pull, so the lists wait for it. */
  async function deleteNotebook(id: string): Promise<void> {
    await api.deleteNotebook(id);
    await requestSync();
    await Promise.all([
      queryClient.invalidateQueries({ queryKey: queryKeys.notebooks }),
      queryClient.invalidateQueries({ queryKey: queryKeys.notes }),
      queryClient.invalidateQueries({ queryKey: queryKeys.trash }),
    ]);
  }

  return { createNotebook, updateNotebook, deleteNotebook };
}

export type NotebookOperations = ReturnType<typeof createNotebookOperations>;
