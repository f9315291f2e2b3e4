// Helpers for the IndexedDB tests: set up databases as another page or an older build left them.

import { openNoteCacheDatabase } from './database';

export async function deleteDatabase(name: string): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error(`Could not delete ${name}.`));
  });
}

/** Creates a database the way another part of the app does: its own version and stores. */
export async function createForeignDatabase(
  name: string,
  version: number,
  stores: string[],
): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.open(name, version);
    request.onupgradeneeded = () => {
      for (const store of stores) request.result.createObjectStore(store);
    };
    request.onsuccess = () => {
      request.result.close();
      resolve();
    };
    request.onerror = () => reject(request.error ?? new Error(`Could not create ${name}.`));
  });
}

/** The version and stores a database has now, opened without asking for a version. */
export async function inspectDatabase(
  name: string,
): Promise<{ version: number; stores: string[] }> {
  return await new Promise((resolve, reject) => {
    const request = indexedDB.open(name);
    request.onsuccess = () => {
      const db = request.result;
      const found = { version: db.version, stores: [...db.objectStoreNames] };
      db.close();
      resolve(found);
    };
    request.onerror = () => reject(request.error ?? new Error(`Could not open ${name}.`));
  });
}

/** Writes a note-cache database's owner claim and closes the connection again. */
export async function setOwner(name: string, owner: string): Promise<void> {
  const db = await openNoteCacheDatabase(name, indexedDB);
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction('meta', 'readwrite');
    tx.objectStore('meta').put(owner, 'userId');
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('Could not write the owner.'));
  });
  db.close();
}
