// Opening a note-cache database and the small promise adapters over IndexedDB requests.

export const NOTE_CACHE_VERSION = 2;

/** The six stores, in the order the upgrade creates them; null: out-of-line keys. */
const STORE_KEY_PATHS = [
  ['drafts', null],
  ['notes', 'id'],
  ['notebooks', 'id'],
  ['tags', 'id'],
  ['meta', null],
  ['outbox', 'opId'],
] as const;

export type NoteCacheStoreName = (typeof STORE_KEY_PATHS)[number][0];

export const NOTE_CACHE_STORES: readonly NoteCacheStoreName[] = STORE_KEY_PATHS.map(
  ([name]) => name,
);

/** The page's IndexedDB, or null where there is none or the page may not use it. */
export function defaultIndexedDB(): IDBFactory | null {
  try {
    return globalThis.indexedDB ?? null;
  } catch {
    return null;
  }
}

/** Opens (creating when missing) a note-cache database at the schema version. */
export function openNoteCacheDatabase(
  name: string,
  factory: IDBFactory | null,
  openError = 'IndexedDB is unavailable.',
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (!factory) {
      reject(new Error(openError));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(name, NOTE_CACHE_VERSION);
    } catch (error) {
      reject(error instanceof Error ? error : new Error(openError));
      return;
    }
    // The upgrade only adds what is missing, so every older layout converges on the same six.
    request.onupgradeneeded = () => {
      const db = request.result;
      for (const [store, keyPath] of STORE_KEY_PATHS) {
        if (db.objectStoreNames.contains(store)) continue;
        db.createObjectStore(store, keyPath === null ? undefined : { keyPath });
      }
    };
    request.onsuccess = () => {
      const db = request.result;
      // Let another page delete or upgrade the database instead of blocking it forever;
      // later operations on the closed connection fail and read as an unavailable database.
      db.onversionchange = () => db.close();
      resolve(db);
    };
    request.onerror = () => reject(request.error ?? new Error(openError));
  });
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed.'));
  });
}

/** Settles when the transaction commits; rejects with its error or the fallback messages. */
export function transactionDone(
  tx: IDBTransaction,
  errorMessage = 'IndexedDB transaction failed.',
  abortMessage = 'IndexedDB transaction was aborted.',
): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error(errorMessage));
    tx.onabort = () => reject(tx.error ?? new Error(abortMessage));
  });
}

/** Empties the given stores of an open database in one read-write transaction. */
export function clearStores(
  db: IDBDatabase,
  stores: readonly string[],
  errorMessage: string,
  abortMessage: string,
): Promise<void> {
  if (stores.length === 0) return Promise.resolve();
  let tx: IDBTransaction;
  try {
    tx = db.transaction(stores, 'readwrite');
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(errorMessage));
  }
  const done = transactionDone(tx, errorMessage, abortMessage);
  for (const store of stores) tx.objectStore(store).clear();
  return done;
}
