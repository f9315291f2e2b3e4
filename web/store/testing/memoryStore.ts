// An in-memory local database for unit tests of the note operations and the push.
// Values are cloned in and out, as IndexedDB does; a change of one note is all or nothing.
import { LocalWriteError } from '../localWriteError';
import type { Note, Notebook, OutboxEntry, SyncResponse } from '../noteRecords';
import { applyPlan, pushOrder } from '../outboxRules';
import type { NoteStore } from '../ports';
import { pulledNoteAction } from '../pullRules';

export interface MemoryStore extends NoteStore {
  notes: Map<string, Note>;
  outbox: Map<string, OutboxEntry>;
  drafts: Set<string>;
  cursor: string | null;
  /** While set, every write fails as a full disk does, and nothing of it is kept. */
  failWrites: boolean;
  /** Test setup: queues an entry as another page would. */
  putOutboxEntry(entry: OutboxEntry): Promise<void>;
}

export function createMemoryStore(): MemoryStore {
  const notes = new Map<string, Note>();
  const notebooks = new Map<string, Notebook>();
  const outbox = new Map<string, OutboxEntry>();
  const drafts = new Set<string>();
  const copy = structuredClone;
  const byId = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : 1);
  const writable = () => {
    if (store.failWrites) throw new LocalWriteError(new Error('QuotaExceededError'));
  };
  const store: MemoryStore = {
    notes,
    outbox,
    drafts,
    cursor: null,
    failWrites: false,
    getNote: async (id) => copy(notes.get(id) ?? null),
    putNote: async (note) => {
      writable();
      notes.set(note.id, copy(note));
    },
    deleteNote: async (id) => {
      writable();
      notes.delete(id);
    },
    listNotes: async (notebookId) =>
      copy(
        [...notes.values()]
          .filter((n) => !n.isDeleted && (notebookId === undefined || n.notebookId === notebookId))
          .sort(byId),
      ),
    listTrash: async () => copy([...notes.values()].filter((n) => n.isDeleted).sort(byId)),
    listNotebooks: async () => copy([...notebooks.values()].filter((n) => !n.isDeleted)),
    putNotebook: async (notebook) => {
      writable();
      notebooks.set(notebook.id, copy(notebook));
    },
    listOutbox: async () => copy(pushOrder([...outbox.values()])),
    putOutboxEntry: async (entry) => void outbox.set(entry.opId, copy(entry)),
    async changeNote(noteId, decide) {
      const state = {
        note: copy(notes.get(noteId) ?? null),
        outbox: copy(pushOrder([...outbox.values()])),
      };
      const { writes, result } = decide(state);
      writable();
      if (writes.note === 'delete') notes.delete(noteId);
      else if (writes.note !== undefined) notes.set(noteId, copy(writes.note));
      if (writes.deleteDraft) drafts.delete(noteId);
      const next = applyPlan(state.outbox, {
        remove: [...(writes.remove ?? [])],
        put: [...(writes.put ?? [])],
      });
      outbox.clear();
      for (const entry of next) outbox.set(entry.opId, copy(entry));
      return result;
    },
    readCursor: async () => store.cursor,
    applySyncResponse: async (response: SyncResponse) => {
      writable();
      const queued = [...outbox.values()];
      for (const notebook of response.notebooks) notebooks.set(notebook.id, copy(notebook));
      for (const note of response.notes) {
        const action = pulledNoteAction(
          note,
          pushOrder(queued.filter((entry) => entry.noteId === note.id)),
          notes.get(note.id) ?? null,
        );
        if (action === 'forget') {
          notes.delete(note.id);
          drafts.delete(note.id);
        } else if (action !== 'keep') notes.set(note.id, copy(action));
      }
      store.cursor = response.serverTime;
    },
  };
  return store;
}
