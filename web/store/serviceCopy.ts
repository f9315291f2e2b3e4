// How a copy of a note that the service sent meets what is still queued here for that note.
// Pure: every path that stores a service answer (a push's answer, a conflict, a pull, a
// refetch) asks these rules, so a note the user threw away here never comes back by itself.
import type { NoteChange, NoteState } from './noteCache';
import type { Note, OutboxEntry } from './noteRecords';

export const isContentEntry = (entry: OutboxEntry): boolean =>
  entry.kind === 'note-create' || entry.kind === 'note-edit';

/**
 * What the user last did to the note's place here, among the changes still queued: the last
 * delete, purge or restore in push order wins, since each undoes the one before.
 */
export function queuedFate(
  entries: readonly OutboxEntry[],
): 'deleted' | 'purged' | 'restored' | null {
  let fate: 'deleted' | 'purged' | 'restored' | null = null;
  for (const entry of entries) {
    if (entry.kind === 'note-delete') fate = 'deleted';
    else if (entry.kind === 'note-purge') fate = 'purged';
    else if (entry.kind === 'note-restore') fate = 'restored';
  }
  return fate;
}

/**
 * Whether `copy` is an older revision than the one stored here, so storing it would undo a
 * newer one: a pull or an answer of another page that was on its way while this page stored a
 * later answer. Commit ids carry no order; the service stamps every commit with its time, and
 * a live record with nothing queued is the service's copy as it sent it, stamp included (local
 * changes restamp the record, but they queue an entry, whose answer settles it).
 */
export function isStaleCopy(
  copy: Note,
  local: Note | null,
  entries: readonly OutboxEntry[],
): boolean {
  if (local === null || local.isDeleted || entries.length > 0) return false;
  if (local.commitId === '' || local.commitId === copy.commitId) return false;
  return copy.updatedAt < local.updatedAt;
}

/**
 * The record to keep for the service's `copy`, or null when none is to be kept (a purge is
 * queued). Text not sent yet stays as the user wrote it; the trash state follows the queue.
 */
export function mergeServiceCopy(
  copy: Note,
  local: Note | null,
  entries: readonly OutboxEntry[],
): Note | null {
  const fate = queuedFate(entries);
  if (fate === 'purged') return null;
  const isDeleted = fate === null ? copy.isDeleted : fate === 'deleted';
  if (local === null || !entries.some(isContentEntry)) return { ...copy, isDeleted };
  const { title, titleManual, contentMarkdown, tagIds, updatedAt } = local;
  return { ...copy, title, titleManual, contentMarkdown, tagIds, updatedAt, isDeleted };
}

/**
 * Stores `copy` (null: the service has no such note) for `noteId` within one change. A note
 * gone from the service is forgotten here too, with its queued entries, unless text the user
 * has not given up is still queued: that text stays until the user decides.
 */
export function storeServiceCopy(
  state: NoteState,
  noteId: string,
  copy: Note | null,
): NoteChange<Note | null> {
  const entries = state.outbox.filter((entry) => entry.noteId === noteId);
  if (copy === null) {
    if (entries.some(isContentEntry)) return { writes: {}, result: state.note };
    return {
      writes: { note: 'delete', deleteDraft: true, remove: entries.map((entry) => entry.opId) },
      result: null,
    };
  }
  const merged = mergeServiceCopy(copy, state.note, entries);
  return { writes: merged === null ? {} : { note: merged }, result: merged };
}
