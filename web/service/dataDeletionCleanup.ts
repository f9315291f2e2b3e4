// The clean-up of an account deletion that was interrupted (the deletion marker is still
// stored): the local databases it names are emptied and the session ended before any
// workspace is shown over half-deleted data. A remote deletion that failed is tried again
// once its account is signed in, and its outcome is reported.
import {
  readDeletionMarker,
  removeDeletionMarker,
  writeDeletionMarker,
  type DeletionMarker,
} from './dataDeletion';

/** What the root shows once the clean-up has run. */
export type DeletionNotice = 'remotePending' | 'remoteDone' | 'remoteFailed';

export interface CleanupOutcome {
  completed: boolean;
  notice?: DeletionNotice;
}

export interface CleanupEnv {
  storage: Storage | null;
  /** The signed-in user with a usable session, or null. */
  signedInUserId(): string | null;
  generation(): number;
  /** The note-cache databases of the one account that owns any (never the key or media ones). */
  findAccountDatabases(): Promise<{ accountId: string; databaseNames: string[] } | null>;
  localVault(): Promise<{ accountId: string | null; databaseName: string }>;
  clearDatabase(name: string): Promise<void>;
  clearSessionAfterProductDeletion(accountId: string): Promise<void>;
  clearQueryCache(): void;
  /** Records the account as the owner of this page's database. */
  claimVault(accountId: string): Promise<void>;
  deleteRemote(): Promise<void>;
}

async function markerFromBareFlag(env: CleanupEnv): Promise<DeletionMarker | null> {
  const userId = env.signedInUserId();
  const found = await env.findAccountDatabases();
  const accountId = userId ?? found?.accountId ?? null;
  if (accountId === null) return null;
  let databaseNames = found?.accountId === accountId ? found.databaseNames : [];
  if (databaseNames.length === 0 && userId !== null) {
    const vault = await env.localVault();
    if (vault.accountId === userId) databaseNames = [vault.databaseName];
  }
  if (databaseNames.length === 0) return null;
  return { accountId, databaseNames, generation: env.generation() };
}

async function retryRemote(env: CleanupEnv, marker: DeletionMarker): Promise<CleanupOutcome> {
  const storage = env.storage;
  if (!storage) return { completed: true };
  const signedIn = env.signedInUserId();
  if (signedIn !== marker.accountId) {
    // Another account (or nobody) is signed in: let them in, and keep the marker for later.
    return signedIn === null ? { completed: true, notice: 'remotePending' } : { completed: true };
  }
  // Requests are only made for a page whose database is claimed by the signed-in account;
  // the database was emptied for this very account, so it is claimed for it as sync would.
  const vault = await env.localVault();
  if (vault.accountId !== marker.accountId) return { completed: true, notice: 'remoteFailed' };
  try {
    await env.claimVault(marker.accountId);
    await env.deleteRemote();
  } catch {
    return { completed: true, notice: 'remoteFailed' };
  }
  // What the account may have synced since is gone from the service too.
  await env.clearDatabase(vault.databaseName);
  env.clearQueryCache();
  removeDeletionMarker(storage);
  return { completed: true, notice: 'remoteDone' };
}

/** Runs the clean-up; any failure leaves the marker for the next attempt. */
export async function cleanUpInterruptedDeletion(env: CleanupEnv): Promise<CleanupOutcome> {
  const { storage } = env;
  if (!storage) return { completed: false };
  const stored = readDeletionMarker(storage);
  let marker: DeletionMarker | null = null;
  if (stored.kind === 'marker') {
    marker = stored.marker;
  } else if (stored.kind === 'bare') {
    marker = await markerFromBareFlag(env);
    if (marker === null) return { completed: false };
    writeDeletionMarker(storage, marker);
  }
  if (marker === null) return { completed: true };

  if (marker.localDone) return retryRemote(env, marker);

  for (const name of marker.databaseNames) await env.clearDatabase(name);
  await env.clearSessionAfterProductDeletion(marker.accountId);
  env.clearQueryCache();
  if (!marker.remotePending) {
    removeDeletionMarker(storage);
    return { completed: true };
  }
  writeDeletionMarker(storage, { ...marker, localDone: true });
  return { completed: true, notice: 'remotePending' };
}
