// Which account a note-cache database belongs to, read without touching the page's own
// connection, and the search for account databases that an interrupted deletion left behind.

import { isNoteCacheDatabaseName } from '../service/cacheDatabaseName';
import { openNoteCacheDatabase, requestResult } from './database';

/** The "userId" claim of the named database (created when missing), or null. */
export async function readDatabaseOwner(
  name: string,
  factory: IDBFactory | null,
): Promise<string | null> {
  let db: IDBDatabase;
  try {
    db = await openNoteCacheDatabase(name, factory);
  } catch {
    return null;
  }
  try {
    const owner: unknown = await requestResult(
      db.transaction('meta', 'readonly').objectStore('meta').get('userId'),
    );
    return typeof owner === 'string' ? owner : null;
  } catch {
    return null;
  } finally {
    db.close();
  }
}

export interface AccountDatabases {
  accountId: string;
  databaseNames: string[];
}

/**
 * The note-cache databases of the one account that owns any, or null when none or several
 * accounts own some or the platform cannot list databases. Only note-cache names are opened:
 * opening the key or media database at our schema version would change its version.
 */
export async function findAccountDatabases(
  factory: IDBFactory | null,
): Promise<AccountDatabases | null> {
  if (!factory || typeof factory.databases !== 'function') return null;
  let listed: IDBDatabaseInfo[];
  try {
    listed = await factory.databases();
  } catch {
    return null;
  }
  const names = listed
    .map((info) => info.name)
    .filter((name): name is string => name !== undefined && isNoteCacheDatabaseName(name));

  const owned = new Map<string, string[]>();
  for (const name of names) {
    const owner = await readDatabaseOwner(name, factory);
    if (owner === null) continue;
    owned.set(owner, [...(owned.get(owner) ?? []), name]);
  }
  const [only, ...others] = [...owned];
  if (!only || others.length > 0) return null;
  return { accountId: only[0], databaseNames: only[1] };
}
