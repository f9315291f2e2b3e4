// The primitive operations on one note-cache database over a single lazily opened connection.
// Reads never fail outward: when the database is unavailable or a request errs, they yield
// null (lists: empty). Writes reject with a LocalWriteError, so that a change the device did
// not keep is never reported as made. A change of one note (the record, its draft and its
// outbox entries) is one transaction: a page that dies halfway leaves all of it or none.
// Policy lives in the note operations and the sync engine; this module only stores.

import {
  NOTE_CACHE_STORES,
  NOTE_CACHE_VERSION,
  clearStores,
  openNoteCacheDatabase,
  requestResult,
  transactionDone,
  type NoteCacheStoreName,
} from './database';
import { LocalWriteError } from './localWriteError';
import { publishNoteChanges } from './noteChanges';
import {
  createOpId,
  type Note,
  type Notebook,
  type OutboxEntry,
  type SyncResponse,
} from './noteRecords';
import { applyPlan, pushOrder } from './outboxRules';
import { pulledNoteAction } from './pullRules';

/** What one note looks like here when a change of it begins. */
export interface NoteState {
  note: Note | null;
  /** The whole outbox, in push order. */
  outbox: readonly OutboxEntry[];
}

/** What a change of one note writes, all in one transaction. */
export interface NoteWrites {
  /** The note's new record, or "delete" to drop it. */
  note?: Note | 'delete';
  deleteDraft?: boolean;
  /** Outbox entries to remove, by opId; `put` is written after. */
  remove?: readonly string[];
  put?: readonly OutboxEntry[];
}

export interface NoteChange<T> {
  writes: NoteWrites;
  result: T;
}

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
  /**
   * Reads the note and the outbox and writes what `decide` makes of them, in one read-write
   * transaction. `decide` runs inside it, so it must not wait for anything; when it throws,
   * nothing is written and the error comes back.
   */
  changeNote<T>(noteId: string, decide: (state: NoteState) => NoteChange<T>): Promise<T>;
  putOutboxEntry(entry: OutboxEntry): Promise<void>;
  /** In push order: ascending `at`, ties in ascending `opId`. */
  listOutbox(): Promise<OutboxEntry[]>;
  deleteDraft(noteId: string): Promise<void>;
  readCursor(): Promise<string | null>;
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
  /**
   * Told once the database holds a newer schema than this build knows (another window of a
   * newer build upgraded it): nothing more can be stored here until the page is reloaded.
   */
  onOutdated?: () => void;
}

/**
 * Meta key of a token that every outbox write replaces. A page keeps the outbox it last read
 * or wrote in memory and reads it again only when the token moved, so a change written by
 * another window on the same database is always seen.
 */
const OUTBOX_STAMP = 'outboxStamp';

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
  let knownOutbox: { stamp: string; entries: readonly OutboxEntry[] } | null = null;

  let outdated = false;
  const markOutdated = () => {
    if (outdated) return;
    outdated = true;
    source.onOutdated?.();
  };

  // The outcome of an open is kept, failure included. When another page upgrades or deletes
  // the database, this connection closes and the next operation opens it again, instead of
  // every later write of this page failing on a closed connection. An upgrade past this
  // build's schema cannot be opened again, so the page is told at once to ask for a reload.
  const database = (): Promise<IDBDatabase | null> => {
    if (connection) return connection;
    const opening: Promise<IDBDatabase | null> = Promise.resolve(source.databaseName)
      .then((name) => openNoteCacheDatabase(name, source.indexedDB))
      .then((db) => {
        db.onversionchange = (event) => {
          db.close();
          if (connection === opening) connection = undefined;
          knownOutbox = null;
          if (event.newVersion !== null && event.newVersion > NOTE_CACHE_VERSION) markOutdated();
        };
        return db;
      })
      .catch((error: unknown) => {
        if (error instanceof DOMException && error.name === 'VersionError') markOutdated();
        return null;
      });
    connection = opening;
    return opening;
  };

  async function writableDatabase(): Promise<IDBDatabase> {
    const db = await database();
    if (!db) throw new LocalWriteError(new Error('IndexedDB is unavailable.'));
    return db;
  }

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
    const db = await writableDatabase();
    try {
      const tx = db.transaction(store, 'readwrite');
      const done = transactionDone(tx);
      change(tx.objectStore(store));
      await done;
    } catch (error) {
      throw new LocalWriteError(error);
    }
  }

  async function changeNote<T>(
    noteId: string,
    decide: (state: NoteState) => NoteChange<T>,
  ): Promise<T> {
    const db = await writableDatabase();
    let tx: IDBTransaction;
    try {
      tx = db.transaction(['notes', 'drafts', 'outbox', 'meta'], 'readwrite');
    } catch (error) {
      throw new LocalWriteError(error);
    }
    const done = transactionDone(tx);
    // Filled by the request callbacks inside the transaction.
    const outcome: {
      decided?: { result: T; outbox: { stamp: string; entries: readonly OutboxEntry[] } };
      refused?: { error: unknown };
    } = {};
    const noteRead = tx.objectStore('notes').get(noteId) as IDBRequest<Note | undefined>;
    const stampRead = tx.objectStore('meta').get(OUTBOX_STAMP);
    const decideWith = (stamp: string, outbox: readonly OutboxEntry[]) => {
      try {
        const { writes, result } = decide({ note: noteRead.result ?? null, outbox });
        const notes = tx.objectStore('notes');
        if (writes.note === 'delete') notes.delete(noteId);
        else if (writes.note !== undefined) notes.put(writes.note);
        if (writes.deleteDraft) tx.objectStore('drafts').delete(noteId);
        const remove = writes.remove ?? [];
        const put = writes.put ?? [];
        let next = { stamp, entries: outbox };
        if (remove.length > 0 || put.length > 0) {
          const entries = tx.objectStore('outbox');
          for (const opId of remove) entries.delete(opId);
          for (const entry of put) entries.put(entry);
          next = {
            stamp: createOpId(),
            entries: applyPlan(outbox, { remove: [...remove], put: [...put] }),
          };
          tx.objectStore('meta').put(next.stamp, OUTBOX_STAMP);
        }
        outcome.decided = { result, outbox: next };
      } catch (error) {
        outcome.refused = { error };
        tx.abort();
      }
    };
    stampRead.onsuccess = () => {
      const stamp = typeof stampRead.result === 'string' ? stampRead.result : '';
      // Without a stamp (a database no page of this build has written) nothing is trusted.
      if (stamp !== '' && knownOutbox?.stamp === stamp) {
        decideWith(stamp, knownOutbox.entries);
        return;
      }
      const all = tx.objectStore('outbox').getAll() as IDBRequest<OutboxEntry[]>;
      all.onsuccess = () => decideWith(stamp, pushOrder(all.result));
    };
    try {
      await done;
    } catch (error) {
      knownOutbox = null;
      if (outcome.refused) throw outcome.refused.error;
      throw new LocalWriteError(error);
    }
    if (outcome.decided === undefined) throw new LocalWriteError();
    const { result, outbox } = outcome.decided;
    knownOutbox = outbox.stamp === '' ? null : outbox;
    // Lists keep summaries in memory; tell them which note changed.
    publishNoteChanges([noteId]);
    return result;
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
    knownOutbox = null;
    await clearStores(
      db,
      NOTE_CACHE_STORES,
      'Could not clear local data.',
      'Local data cleanup was aborted.',
    );
    publishNoteChanges('all');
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

    async putNote(note) {
      await write('notes', (s) => s.put(note));
      // Lists keep summaries in memory; tell them which note changed.
      publishNoteChanges([note.id]);
    },
    putNotebook: (notebook) => write('notebooks', (s) => s.put(notebook)),
    async deleteNote(id) {
      await write('notes', (s) => s.delete(id));
      publishNoteChanges([id]);
    },
    changeNote,
    putOutboxEntry: (entry) =>
      changeNote(entry.noteId, () => ({ writes: { put: [entry] }, result: undefined })),

    async listOutbox() {
      const entries = await read('outbox', (s) => s.getAll() as IDBRequest<OutboxEntry[]>);
      // getAll yields ascending opId; a stable sort by `at` keeps that order for ties.
      return (entries ?? []).sort((a, b) => a.at - b.at);
    },

    deleteDraft: (noteId) => write('drafts', (s) => s.delete(noteId)),
    readCursor: () => readMetaString('cursor'),
    readStoredUserId: () => readMetaString('userId'),
    writeStoredUserId: (userId) => write('meta', (s) => s.put(userId, 'userId')),

    async applySyncResponse(response) {
      if (!isSyncResponse(response)) throw new Error('The sync response is malformed.');
      const db = await writableDatabase();
      // The outbox is read inside the same transaction, so an edit queued while the response
      // was in flight can never be overwritten by the service's older copy.
      const tx = db.transaction(
        ['notes', 'notebooks', 'tags', 'meta', 'outbox', 'drafts'],
        'readwrite',
      );
      const done = transactionDone(tx);
      const pending = tx.objectStore('outbox').getAll() as IDBRequest<OutboxEntry[]>;
      const notes = tx.objectStore('notes');
      const drafts = tx.objectStore('drafts');
      // An empty store (the first pull) holds nothing a pulled copy could be older than, and a
      // read of each of thousands of notes would double the time of that pull.
      const storedCount = notes.count();
      let rejected: unknown;
      const guarded = (step: () => void) => () => {
        try {
          step();
        } catch (error) {
          // A record the store cannot key (no id) voids the whole response, cursor included.
          if (rejected !== undefined) return;
          rejected = error;
          tx.abort();
        }
      };
      storedCount.onsuccess = guarded(() => {
        const queued = new Map<string, OutboxEntry[]>();
        for (const entry of pushOrder(pending.result)) {
          queued.set(entry.noteId, [...(queued.get(entry.noteId) ?? []), entry]);
        }
        for (const notebook of response.notebooks) tx.objectStore('notebooks').put(notebook);
        for (const tag of response.tags) tx.objectStore('tags').put(tag);
        const apply = (note: Note, stored: Note | null) => {
          const action = pulledNoteAction(note, queued.get(note.id) ?? [], stored);
          if (action === 'forget') {
            notes.delete(note.id);
            drafts.delete(note.id);
          } else if (action !== 'keep') {
            notes.put(action);
          }
        };
        for (const note of response.notes) {
          if (storedCount.result === 0) {
            apply(note, null);
            continue;
          }
          // Each pulled note meets the record stored now, read in this same transaction.
          const stored = notes.get(note.id) as IDBRequest<Note | undefined>;
          stored.onsuccess = guarded(() => apply(note, stored.result ?? null));
        }
        tx.objectStore('meta').put(response.serverTime, 'cursor');
      });
      await done.catch((error: unknown) => {
        throw rejected ?? error;
      });
      // Lists keep summaries in memory; tell them which notes changed.
      publishNoteChanges(response.notes.map((note) => note.id));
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
