// Text the user let go of on purpose (a conflict answered with the other side's version, a
// version restore over what was on screen), kept in the drafts store of the note cache so it
// can be brought back. The keys are [note id, entry id]: they never meet the note-id keys of
// the drafts a push clears, and the note cache's clean-up on sign-out or deletion empties
// them with everything else.
import { openNoteCacheDatabase, requestResult, transactionDone } from './database';

export type DiscardReason = 'conflict' | 'restore';

export interface DiscardedText {
  id: string;
  noteId: string;
  /** ISO 8601 time the text was set aside. */
  savedAt: string;
  text: string;
  reason: DiscardReason;
}

export interface DiscardedTextStore {
  /** Rejects when the text could not be stored: the caller must then keep it on screen. */
  keep(entry: Omit<DiscardedText, 'id' | 'savedAt'>): Promise<DiscardedText>;
  /** The note's entries, newest first. */
  list(noteId: string): Promise<DiscardedText[]>;
}

export interface DiscardedTextSource {
  databaseName: string | Promise<string>;
  indexedDB: IDBFactory | null;
  now?: () => number;
}

function isDiscardedText(value: unknown): value is DiscardedText {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.id === 'string' &&
    typeof entry.noteId === 'string' &&
    typeof entry.savedAt === 'string' &&
    typeof entry.text === 'string'
  );
}

export function createDiscardedTextStore(source: DiscardedTextSource): DiscardedTextStore {
  const now = source.now ?? Date.now;
  let connection: Promise<IDBDatabase> | undefined;
  const database = () =>
    (connection ??= Promise.resolve(source.databaseName).then((name) =>
      openNoteCacheDatabase(name, source.indexedDB),
    ));

  return {
    async keep(entry) {
      const time = now();
      const kept: DiscardedText = {
        ...entry,
        // Entry ids sort by time, so a key range reads them in the order they were kept.
        id: `${String(time).padStart(15, '0')}-${Math.random().toString(36).slice(2, 10)}`,
        savedAt: new Date(time).toISOString(),
      };
      const db = await database();
      const tx = db.transaction('drafts', 'readwrite');
      const done = transactionDone(tx);
      tx.objectStore('drafts').put(kept, [kept.noteId, kept.id]);
      await done;
      return kept;
    },
    async list(noteId) {
      const db = await database();
      const range = IDBKeyRange.bound([noteId], [noteId, []]);
      const found: unknown[] = await requestResult(
        db.transaction('drafts', 'readonly').objectStore('drafts').getAll(range),
      );
      return found.filter(isDiscardedText).reverse();
    },
  };
}
