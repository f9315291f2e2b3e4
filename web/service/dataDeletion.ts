// Permanent deletion of the account's product data, and the marker that carries an
// interrupted deletion over to the next start. Once the marker is written the deletion is
// committed: the page always ends signed out and reloaded, and the start-up clean-up finishes
// whatever was left. A remote deletion that failed is remembered in the marker, so that it is
// reported and tried again once that account signs in, instead of being forgotten.

export const DELETION_MARKER_KEY = 'korvonote.productDeletionPending';
export const VAULT_CHANGED = 'Account vault changed.';

export interface DeletionMarker {
  accountId: string;
  databaseNames: string[];
  generation: number;
  /** Set while the note service may still hold the account's data. */
  remotePending?: boolean;
  /** Set once the local databases are emptied and the session ended; only the remote part is left. */
  localDone?: boolean;
}

export type StoredMarker =
  | { kind: 'none' }
  /** The bare "1" of older builds: a deletion is pending but names nothing. */
  | { kind: 'bare' }
  /** Present but unreadable: still pending, with nothing to clean. */
  | { kind: 'unreadable' }
  | { kind: 'marker'; marker: DeletionMarker };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parseDeletionMarker(text: string | null): StoredMarker {
  if (text === null) return { kind: 'none' };
  if (text === '1') return { kind: 'bare' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { kind: 'unreadable' };
  }
  if (!isRecord(value) || typeof value.accountId !== 'string' || value.accountId === '') {
    return { kind: 'unreadable' };
  }
  if (!Number.isSafeInteger(value.generation)) return { kind: 'unreadable' };
  let databaseNames: string[];
  if (Array.isArray(value.databaseNames)) {
    if (!value.databaseNames.every((name) => typeof name === 'string')) {
      return { kind: 'unreadable' };
    }
    databaseNames = value.databaseNames as string[];
  } else if (typeof value.databaseName === 'string') {
    databaseNames = [value.databaseName];
  } else {
    return { kind: 'unreadable' };
  }
  const marker: DeletionMarker = {
    accountId: value.accountId,
    databaseNames,
    generation: value.generation as number,
  };
  if (value.remotePending === true) marker.remotePending = true;
  if (value.localDone === true) marker.localDone = true;
  return { kind: 'marker', marker };
}

export function readDeletionMarker(storage: Storage | null): StoredMarker {
  try {
    return parseDeletionMarker(storage?.getItem(DELETION_MARKER_KEY) ?? null);
  } catch {
    return { kind: 'none' };
  }
}

export function writeDeletionMarker(storage: Storage, marker: DeletionMarker): void {
  storage.setItem(DELETION_MARKER_KEY, JSON.stringify(marker));
}

export function removeDeletionMarker(storage: Storage): void {
  storage.removeItem(DELETION_MARKER_KEY);
}

/** The seven steps the deletion runs over; the dialog passes the page's own. */
export interface DataDeletionSteps {
  suspendAndWait(): Promise<void>;
  resumeSync(): void;
  deleteRemote(): Promise<void>;
  clearLocalData(): Promise<void>;
  clearAuth(accountId: string): Promise<void>;
  markDeletionPending(marker: DeletionMarker): void;
  completeDeletionCleanup(): void;
}

export interface DeletionSubject {
  /** The signed-in user's id, or null. */
  userId: string | null;
  vault: { accountId: string | null; databaseName: string };
  generation: number;
}

/** Raised by a deletion that failed after the marker was written; the page must still reload. */
export class CommittedDeletionError extends Error {
  constructor(readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : 'The data deletion did not finish.');
    this.name = 'CommittedDeletionError';
  }
}

export async function runDataDeletion(
  steps: DataDeletionSteps,
  subject: DeletionSubject,
): Promise<void> {
  const { userId, vault, generation } = subject;
  if (userId === null || vault.accountId !== userId) throw new Error(VAULT_CHANGED);

  try {
    await steps.suspendAndWait();
  } catch (error) {
    steps.resumeSync();
    throw error;
  }

  const marker: DeletionMarker = {
    accountId: userId,
    databaseNames: [vault.databaseName],
    generation,
  };
  try {
    steps.markDeletionPending(marker);
  } catch (error) {
    // Nothing is deleted without the marker that lets the next start finish the job.
    steps.resumeSync();
    throw error;
  }

  let remoteFailure: { error: unknown } | null = null;
  try {
    await steps.deleteRemote();
  } catch (error) {
    remoteFailure = { error };
    // Remembered, so the next start reports it and the next sign-in tries again.
    try {
      steps.markDeletionPending({ ...marker, remotePending: true });
    } catch {
      // The marker written above still makes the next start finish the local part.
    }
  }

  let localFailure: { error: unknown } | null = null;
  try {
    await steps.clearLocalData();
  } catch (error) {
    localFailure = { error };
  }
  try {
    await steps.clearAuth(userId);
  } catch (error) {
    localFailure ??= { error };
  }
  if (localFailure) throw new CommittedDeletionError(localFailure.error);
  if (remoteFailure) throw new CommittedDeletionError(remoteFailure.error);
  steps.completeDeletionCleanup();
}
