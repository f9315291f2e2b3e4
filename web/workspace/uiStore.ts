// Application-wide UI state that is not a preference. The panel flags live with the
// preferences (prefs/ui-flags); this holds the conflict the note screen must resolve.
import { create } from 'zustand';
import type { Note } from '../store/noteRecords';

export interface PendingConflict {
  id: string;
  /** The service's version of the note. */
  server: Note;
}

export interface UiState {
  /** One at a time: a later conflict replaces an earlier one. */
  pendingConflict: PendingConflict | null;
  setPendingConflict(conflict: PendingConflict): void;
  clearPendingConflict(): void;
}

export const useUiStore = create<UiState>()((set) => ({
  pendingConflict: null,
  setPendingConflict: (pendingConflict) => set({ pendingConflict }),
  clearPendingConflict: () => set({ pendingConflict: null }),
}));
