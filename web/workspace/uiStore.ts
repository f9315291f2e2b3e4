// Application-wide UI state that is not a preference. The panel flags live with the
// preferences (prefs/ui-flags); this holds the conflicts the note screen must resolve.
import { create } from 'zustand';
import type { Note } from '../store/noteRecords';

export interface PendingConflict {
  id: string;
  /** The service's version of the note. */
  server: Note;
}

export interface UiState {
  /**
   * Every conflict not answered yet, in arrival order, one per note. Each is asked when its
   * note is open; the sync engine holds the note's changes until then, so none may be dropped.
   */
  conflicts: PendingConflict[];
  /** Queues a conflict; a newer report for a queued note updates its entry in place. */
  setPendingConflict(conflict: PendingConflict): void;
  clearPendingConflict(noteId: string): void;
}

export const useUiStore = create<UiState>()((set) => ({
  conflicts: [],
  setPendingConflict: (conflict) =>
    set(({ conflicts }) => ({
      conflicts: conflicts.some((queued) => queued.id === conflict.id)
        ? conflicts.map((queued) => (queued.id === conflict.id ? conflict : queued))
        : [...conflicts, conflict],
    })),
  clearPendingConflict: (noteId) =>
    set(({ conflicts }) => ({ conflicts: conflicts.filter((queued) => queued.id !== noteId) })),
}));

/** The queued conflict of one note, or null. */
export function conflictOf(state: Pick<UiState, 'conflicts'>, noteId: string | null) {
  return state.conflicts.find((queued) => queued.id === noteId) ?? null;
}
