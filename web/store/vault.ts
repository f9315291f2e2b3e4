// The page's note cache: the database of this page's local vault, opened on first use.

import { defaultIndexedDB } from './database';
import { markDatabaseOutdated } from './databaseOutdated';
import {
  findAccountDatabases as findAccountDatabasesIn,
  type AccountDatabases,
} from './databaseOwner';
import { getLocalVault } from './localVault';
import { createNoteCache } from './noteCache';

/** This page's database, chosen once per page. */
export const vaultDatabaseName = getLocalVault().then((resolved) => resolved.databaseName);

export const vault = createNoteCache({
  databaseName: vaultDatabaseName,
  indexedDB: defaultIndexedDB(),
  onOutdated: markDatabaseOutdated,
});

/** The account databases left on this installation (for the interrupted-deletion clean-up). */
export function findAccountDatabases(): Promise<AccountDatabases | null> {
  return findAccountDatabasesIn(defaultIndexedDB());
}

/** Asks the browser to keep this site's storage; the answer and any failure are ignored. */
export async function requestPersistentStorage(): Promise<void> {
  try {
    await navigator.storage?.persist?.();
  } catch {
    // Storage stays best-effort.
  }
}
