// The not-synced mark of one note in a list, shown while a change of it waits for the user.
import { NotSyncedBadge } from './NotSyncedBadge';
import { useRefusedChanges } from './useRefusedChanges';

export function NoteSyncMark({ noteId }: { noteId: string }) {
  const refusal = useRefusedChanges().get(noteId);
  return refusal === undefined ? null : <NotSyncedBadge reason={refusal.message} />;
}
