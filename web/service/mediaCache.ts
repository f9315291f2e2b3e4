// The local copy of every image loaded: IndexedDB "korvo-media", store "images". Without a
// usable IndexedDB the cache is absent: reads find nothing and writes and clears do nothing.

export interface MediaRecord {
  blob: Blob;
  contentType: string;
  /** When it was stored, ms since the epoch. */
  at: number;
}

const DATABASE_NAME = 'korvo-media';
const STORE = 'images';

let opening: Promise<IDBDatabase | null> | undefined;
let generation = 0;

/** Raised by every clear; a load compares it before storing what it fetched. */
export function mediaCacheGeneration(): number {
  return generation;
}

function openDatabase(): Promise<IDBDatabase | null> {
  opening ??= new Promise<IDBDatabase | null>((resolve) => {
    try {
      if (typeof indexedDB === 'undefined') {
        resolve(null);
        return;
      }
      const request = indexedDB.open(DATABASE_NAME, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(STORE)) {
          request.result.createObjectStore(STORE);
        }
      };
      request.onsuccess = () => {
        const db = request.result;
        // A deletion of the database (deleting all local data) must not wait for this page.
        db.onversionchange = () => {
          db.close();
          opening = undefined;
        };
        resolve(db);
      };
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
  return opening;
}

function run<T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>) {
  return openDatabase().then(
    (db) =>
      new Promise<T | undefined>((resolve) => {
        if (!db) {
          resolve(undefined);
          return;
        }
        try {
          const transaction = db.transaction(STORE, mode);
          const request = act(transaction.objectStore(STORE));
          transaction.oncomplete = () => resolve(request.result);
          transaction.onerror = () => resolve(undefined);
          transaction.onabort = () => resolve(undefined);
        } catch {
          resolve(undefined);
        }
      }),
  );
}

function isMediaRecord(value: unknown): value is MediaRecord {
  return (
    typeof value === 'object' &&
    value !== null &&
    (value as { blob?: unknown }).blob instanceof Blob
  );
}

export async function readMediaRecord(key: string): Promise<MediaRecord | undefined> {
  const value: unknown = await run('readonly', (store) => store.get(key));
  return isMediaRecord(value) ? value : undefined;
}

export async function writeMediaRecord(key: string, blob: Blob): Promise<void> {
  const record: MediaRecord = { blob, contentType: blob.type, at: Date.now() };
  await run('readwrite', (store) => store.put(record, key));
}

/** Raises the generation first, so that loads already running store nothing afterwards. */
export async function clearMediaCache(): Promise<void> {
  generation += 1;
  await run('readwrite', (store) => store.clear());
}
