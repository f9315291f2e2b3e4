// The primitive operations on one note-cache database over a single lazily opened connection.
// Reads and single writes never fail outward: when the database is unavailable or a request
// errs, reads yield null (lists: empty) and writes do nothing. Policy lives in the note
// operations and the sync engine; this module only stores.

import {
  NOTE_CACHE_STORES,
  clearStores,
  openNoteCacheDatabase,
  requestResult,
  transactionDone,
  type NoteCacheStoreName,
} from './database';
import type { Note, Notebook, OutboxEntry, SyncResponse } from './noteRecords';

export interface NoteCache {
  getNote(id: string): Promise<Note | null>;
  /** Notes not in the trash, in key order; only one notebook's when an id is given. */
  listNotes(notebookId?: string): Promise<Note[]>;
  /** Notes in the trash, newest `updatedAt` first. */
  listTrash(): Promise<Note[]>;
  listNotebooks(): Promise<Notebook[]>;
  putNote(note: Note): Promise<void>;
  putNotebook(notebook: Notebook): Promise<void>;
  deleteNote(id: string): Promise<void>;
  putOutboxEntry(entry: OutboxEntry): Promise<void>;
  /** In push order: ascending `at`, ties in ascending `opId`. */
  listOutbox(): Promise<OutboxEntry[]>;
  deleteOutboxEntry(opId: string): Promise<void>;
  deleteDraft(noteId: string): Promise<void>;
  readCursor(): Promise<string | null>;
  /** Forgets the sync cursor, so that the next pull brings every record again. */
  clearCursor(): Promise<void>;
  readStoredUserId(): Promise<string | null>;
  writeStoredUserId(userId: string): Promise<void>;
  applySyncResponse(response: SyncResponse): Promise<void>;
  clearLocalData(): Promise<void>;
  /** Empties another database by name, or this one when the name is this database's. */
  clearNamedDatabase(name: string): Promise<void>;
  /**
   * Makes this database the user's: a database that belongs to another account is emptied
   * first (and `onForeignDataCleared` runs so cached queries go too), then the user is stored.
   */
  claim(userId: string, onForeignDataCleared: () => void): Promise<void>;
}

export interface NoteCacheSource {
  /** The database name; a promise while the page's vault is still being resolved. */
  databaseName: string | Promise<string>;
  indexedDB: IDBFactory | null;
}

/** Kinds whose pending entry means the local text is newer than anything the service sends. */
const PENDING_TEXT_KINDS: ReadonlySet<string> = new Set(['note-create', 'note-edit']);

/**
 * A note purged for good on the service comes back in an incremental pull as an emptied
 * record marked `isPurged`; it is a signal to forget the note, not a note to keep.
 */
function isPurgedNote(note: Note): boolean {
  return (note as Note & { isPurged?: unknown }).isPurged === true;
}

/**
 * How a pulled note meets what the user did here and has not pushed yet: text not sent keeps
 * the local copy; a note purged here stays gone; a note deleted here takes the service's copy
 * but stays in the trash. A pull that was on its way when the user threw the note away would
 * otherwise bring it back as a live note, open to edits, until a later pull.
 */
function pulledNoteAction(note: Note, pendingKinds: ReadonlySet<string> | undefined) {
  if (pendingKinds && [...pendingKinds].some((kind) => PENDING_TEXT_KINDS.has(kind))) return 'keep';
  if (isPurgedNote(note)) return 'forget';
  if (pendingKinds?.has('note-purge')) return 'keep';
  return pendingKinds?.has('note-delete') ? 'store-deleted' : 'store';
}

function isSyncResponse(value: SyncResponse): boolean {
  return (
    Array.isArray(value.notebooks) &&
    Array.isArray(value.tags) &&
    Array.isArray(value.notes) &&
    typeof value.serverTime === 'string'
  );
}

export function createNoteCache(source: NoteCacheSource): NoteCache {
  let connection: Promise<IDBDatabase | null> | undefined;

  // The outcome of the first open is kept for the page's life, failure included.
  const database = (): Promise<IDBDatabase | null> =>
    (connection ??= Promise.resolve(source.databaseName)
      .then((name) => openNoteCacheDatabase(name, source.indexedDB))
      .catch(() => null));

  async function read<T>(
    store: NoteCacheStoreName,
    query: (store: IDBObjectStore) => IDBRequest<T>,
  ): Promise<T | null> {
    const db = await database();
    if (!db) return null;
    try {
      return (
        (await requestResult(query(db.transaction(store, 'readonly').objectStore(store)))) ?? null
      );
    } catch {
      return null;
    }
  }

  async function write(
    store: NoteCacheStoreName,
    change: (store: IDBObjectStore) => void,
  ): Promise<void> {
    const db = await database();
    if (!db) return;
    try {
      const tx = db.transaction(store, 'readwrite');
      const done = transactionDone(tx);
      change(tx.objectStore(store));
      await done;
    } catch {
      // Dropped on purpose: the caller's change stays in memory and the next sync catches up.
    }
  }

  const allNotes = async (): Promise<Note[]> =>
    (await read('notes', (s) => s.getAll() as IDBRequest<Note[]>)) ?? [];

  async function readMetaString(key: string): Promise<string | null> {
    const value: unknown = await read('meta', (s) => s.get(key));
    return typeof value === 'string' ? value : null;
  }

  async function clearLocalData(): Promise<void> {
    const db = await database();
    if (!db) return;
    await clearStores(
      db,
      NOTE_CACHE_STORES,
      'Could not clear local data.',
      'Local data cleanup was aborted.',
    );
  }

  const cache: NoteCache = {
    getNote: (id) => read('notes', (s) => s.get(id) as IDBRequest<Note>),

    async listNotes(notebookId) {
      const notes = (await allNotes()).filter((note) => !note.isDeleted);
      return notebookId === undefined
        ? notes
        : notes.filter((note) => note.notebookId === notebookId);
    },

    async listTrash() {
      return (await allNotes())
        .filter((note) => note.isDeleted)
        .sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
    },

    async listNotebooks() {
      const notebooks = await read('notebooks', (s) => s.getAll() as IDBRequest<Notebook[]>);
      return (notebooks ?? []).filter((notebook) => notebook.isDeleted !== true);
    },

    putNote: (note) => write('notes', (s) => s.put(note)),
    putNotebook: (notebook) => write('notebooks', (s) => s.put(notebook)),
    deleteNote: (id) => write('notes', (s) => s.delete(id)),
    putOutboxEntry: (entry) => write('outbox', (s) => s.put(entry)),

    async listOutbox() {
      const entries = await read('outbox', (s) => s.getAll() as IDBRequest<OutboxEntry[]>);
      // getAll yields ascending opId; a stable sort by `at` keeps that order for ties.
      return (entries ?? []).sort((a, b) => a.at - b.at);
    },

    deleteOutboxEntry: (opId) => write('outbox', (s) => s.delete(opId)),
    deleteDraft: (noteId) => write('drafts', (s) => s.delete(noteId)),
    readCursor: () => readMetaString('cursor'),
    clearCursor: () => write('meta', (s) => s.delete('cursor')),
    readStoredUserId: () => readMetaString('userId'),
    writeStoredUserId: (userId) => write('meta', (s) => s.put(userId, 'userId')),

    async applySyncResponse(response) {
      if (!isSyncResponse(response)) throw new Error('The sync response is malformed.');
      const db = await database();
      if (!db) return;
      // The outbox is read inside the same transaction, so an edit queued while the response
      // was in flight can never be overwritten by the service's older copy.
      const tx = db.transaction(
        ['notes', 'notebooks', 'tags', 'meta', 'outbox', 'drafts'],
        'readwrite',
      );
      const done = transactionDone(tx);
      const pending = tx.objectStore('outbox').getAll() as IDBRequest<OutboxEntry[]>;
      let rejected: unknown;
      pending.onsuccess = () => {
        try {
          const pendingKinds = new Map<string, Set<string>>();
          for (const entry of pending.result) {
            const kinds = pendingKinds.get(entry.noteId) ?? new Set<string>();
            kinds.add(entry.kind);
            pendingKinds.set(entry.noteId, kinds);
          }
          for (const notebook of response.notebooks) tx.objectStore('notebooks').put(notebook);
          for (const tag of response.tags) tx.objectStore('tags').put(tag);
          const notes = tx.objectStore('notes');
          const drafts = tx.objectStore('drafts');
          for (const note of response.notes) {
            switch (pulledNoteAction(note, pendingKinds.get(note.id))) {
              case 'keep':
                break;
              case 'forget':
                notes.delete(note.id);
                drafts.delete(note.id);
                break;
              case 'store-deleted':
                notes.put({ ...note, isDeleted: true });
                break;
              case 'store':
                notes.put(note);
                break;
            }
          }
          tx.objectStore('meta').put(response.serverTime, 'cursor');
        } catch (error) {
          // A record the store cannot key (no id) voids the whole response, cursor included.
          rejected = error;
          tx.abort();
        }
      };
      await done.catch((error: unknown) => {
        throw rejected ?? error;
      });
    },

    clearLocalData,

    async clearNamedDatabase(name) {
      if (name === (await source.databaseName)) {
        await clearLocalData();
        return;
      }
      // Without IndexedDB there is no database of that name to empty.
      if (!source.indexedDB) return;
      const db = await openNoteCacheDatabase(
        name,
        source.indexedDB,
        'Could not open deletion vault.',
      );
      try {
        const present = NOTE_CACHE_STORES.filter((store) => db.objectStoreNames.contains(store));
        await clearStores(
          db,
          present,
          'Could not clear deletion vault.',
          'Deletion vault cleanup was aborted.',
        );
      } finally {
        db.close();
      }
    },

    async claim(userId, onForeignDataCleared) {
      const owner = await cache.readStoredUserId();
      if (owner !== null && owner !== userId) {
        await clearLocalData();
        onForeignDataCleared();
      }
      await cache.writeStoredUserId(userId);
    },
  };
  return cache;
}
