// Which notes the local database has just written, told to whoever keeps something derived
// from them in memory (the list summaries). Every write point of the store publishes here.

/** The ids of changed notes, or "all" when the whole store was emptied or replaced. */
export type NoteChange = readonly string[] | 'all';

type Listener = (change: NoteChange) => void;

const listeners = new Set<Listener>();

export function publishNoteChanges(change: NoteChange): void {
  if (change !== 'all' && change.length === 0) return;
  for (const listener of [...listeners]) listener(change);
}

export function subscribeNoteChanges(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
