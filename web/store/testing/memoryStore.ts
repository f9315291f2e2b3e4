// An in-memory local database for unit tests of the note operations and the push.
// Values are cloned in and out, as IndexedDB does.
import type { Note, Notebook, OutboxEntry, SyncResponse } from '../noteRecords';
import { pushOrder } from '../outboxRules';
import type { NoteStore } from '../ports';

export interface MemoryStore extends NoteStore {
  notes: Map<string, Note>;
  outbox: Map<string, OutboxEntry>;
  cursor: string | null;
}

export function createMemoryStore(): MemoryStore {
  const notes = new Map<string, Note>();
  const notebooks = new Map<string, Notebook>();
  const outbox = new Map<string, OutboxEntry>();
  const copy = structuredClone;
  const byId = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : 1);
  const store: MemoryStore = {
    notes,
    outbox,
    cursor: null,
    getNote: async (id) => copy(notes.get(id) ?? null),
    putNote: async (note) => void notes.set(note.id, copy(note)),
    deleteNote: async (id) => void notes.delete(id),
    listNotes: async (notebookId) =>
      copy(
        [...notes.values()]
          .filter((n) => !n.isDeleted && (notebookId === undefined || n.notebookId === notebookId))
          .sort(byId),
      ),
    listTrash: async () => copy([...notes.values()].filter((n) => n.isDeleted).sort(byId)),
    listNotebooks: async () => copy([...notebooks.values()].filter((n) => !n.isDeleted)),
    putNotebook: async (notebook) => void notebooks.set(notebook.id, copy(notebook)),
    listOutbox: async () => copy(pushOrder([...outbox.values()])),
    putOutboxEntry: async (entry) => void outbox.set(entry.opId, copy(entry)),
    deleteOutboxEntry: async (opId) => void outbox.delete(opId),
    deleteDraft: async () => {},
    readCursor: async () => store.cursor,
    clearCursor: async () => void (store.cursor = null),
    applySyncResponse: async (response: SyncResponse) => {
      const pending = new Set(
        [...outbox.values()]
          .filter((e) => e.kind === 'note-create' || e.kind === 'note-edit')
          .map((e) => e.noteId),
      );
      for (const notebook of response.notebooks) notebooks.set(notebook.id, copy(notebook));
      for (const note of response.notes) if (!pending.has(note.id)) notes.set(note.id, copy(note));
      store.cursor = response.serverTime;
    },
  };
  return store;
}
