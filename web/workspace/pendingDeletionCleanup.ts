// The start-up clean-up of an account deletion that was interrupted (the deletion marker is
// still stored). The data-deletion module provides the real clean-up; until it is wired here
// a marker cannot be worked off, and the root keeps its busy placeholder rather than show a
// workspace over half-deleted data.

export const DELETION_MARKER_KEY = 'korvonote.productDeletionPending';

/** Whether a deletion marker is present; its mere presence marks a deletion as pending. */
export function deletionPendingAtLoad(storage: Storage | null): boolean {
  try {
    return storage?.getItem(DELETION_MARKER_KEY) != null;
  } catch {
    return false;
  }
}

/** Resolves true once the clean-up has completed; false leaves it for the next attempt. */
export async function resumeInterruptedDeletion(): Promise<boolean> {
  return false;
}
