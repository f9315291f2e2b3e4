// What screens read through the query cache: local lists, one note with a service
// fallback, and the service's version list.
import type { QueryClient } from '@tanstack/react-query';
import { newestFirst, toSummary } from './derive';
import type { Note, OutboxEntry, Refusal } from './noteRecords';
import type { NoteServiceApi, NoteStore } from './ports';
import { queryKeys } from './queryKeys';

/** A note whose change the service refused; the change waits for "save as new" or "discard". */
export interface RefusedChange {
  noteId: string;
  refusal: Refusal;
}

export function refusedChanges(outbox: readonly OutboxEntry[]): RefusedChange[] {
  const byNote = new Map<string, Refusal>();
  for (const entry of outbox) {
    if (entry.refused !== undefined && !byNote.has(entry.noteId))
      byNote.set(entry.noteId, entry.refused);
  }
  return [...byNote].map(([noteId, refusal]) => ({ noteId, refusal }));
}

export interface NoteQueriesDeps {
  store: NoteStore;
  api: Pick<NoteServiceApi, 'getNote' | 'listVersions'>;
}

export function createNoteQueries({ store, api }: NoteQueriesDeps) {
  const notebooks = () => ({
    queryKey: queryKeys.notebooks,
    queryFn: () => store.listNotebooks(),
  });

  const notes = () => ({
    queryKey: queryKeys.allNotes,
    queryFn: async () => newestFirst((await store.listNotes()).map(toSummary)),
  });

  const trash = () => ({
    queryKey: queryKeys.trash,
    queryFn: async () => newestFirst((await store.listTrash()).map(toSummary)),
  });

  /** A note missing locally (a link, a note from another device not yet pulled) comes from the service. */
  async function readNote(id: string): Promise<Note> {
    const local = await store.getNote(id);
    if (local !== null) return local;
    const remote = await api.getNote(id);
    // Shown even when this device cannot keep a copy; a save of it then reports the failure.
    await store.putNote(remote).catch(() => undefined);
    return remote;
  }

  const note = (id: string | null | undefined) => ({
    queryKey: queryKeys.note(id),
    queryFn: () => readNote(id ?? ''),
    enabled: typeof id === 'string' && id !== '',
  });

  const versions = (id: string | null | undefined) => ({
    queryKey: queryKeys.versions(id),
    queryFn: () => api.listVersions(id ?? ''),
    enabled: typeof id === 'string' && id !== '',
  });

  /** Every note with a change the service refused, with the first refusal's reason. */
  const refused = () => ({
    queryKey: queryKeys.refused,
    queryFn: async () => refusedChanges(await store.listOutbox()),
  });

  /** Warms the cache from the local store only; a note not yet here stays null. */
  const prefetchNote = (queryClient: QueryClient, id: string) =>
    queryClient.prefetchQuery({ queryKey: queryKeys.note(id), queryFn: () => store.getNote(id) });

  return { notebooks, notes, trash, note, versions, refused, prefetchNote };
}

export type NoteQueries = ReturnType<typeof createNoteQueries>;
