// This page's summary cache, over the page's local database.
import { useSyncExternalStore } from 'react';
import { subscribeNoteChanges } from './noteChanges';
import { createSummaryCache, type SummarySnapshot } from './summaries';
import { vault } from './vault';

export const noteSummaries = createSummaryCache({
  listNotes: () => vault.listNotes(),
  getNote: (id) => vault.getNote(id),
  subscribe: subscribeNoteChanges,
});

export function useNoteSummaries(): SummarySnapshot {
  return useSyncExternalStore(noteSummaries.subscribe, noteSummaries.getSnapshot);
}
