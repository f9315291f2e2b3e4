// How a pulled note meets what the user did here and has not pushed yet. Pure, shared by the
// local database and the in-memory store of the tests.
import type { Note, OutboxEntry } from './noteRecords';
import { isContentEntry, isStaleCopy, mergeServiceCopy } from './serviceCopy';

/**
 * A note purged for good on the service comes back in an incremental pull as an emptied
 * record marked `isPurged`; it is a signal to forget the note, not a note to keep.
 */
function isPurgedNote(note: Note): boolean {
  return (note as Note & { isPurged?: unknown }).isPurged === true;
}

/**
 * What to do with a pulled note, given the note's queued entries in push order: text not
 * sent keeps the local copy; otherwise the last queued delete, purge or restore decides
 * (a note purged here stays gone, one deleted here goes into the trash, one restored here
 * stays out of it). A pull that was on its way when the user threw the note away would
 * otherwise bring it back as a live note. A revision older than the stored one (`local`) is
 * not stored: another page of this database stored a newer answer while the pull was on its
 * way, and the user's next edit would be based on the older revision and refused.
 */
export function pulledNoteAction(
  note: Note,
  queued: readonly OutboxEntry[],
  local: Note | null,
): 'keep' | 'forget' | Note {
  if (queued.some(isContentEntry)) return 'keep';
  if (isPurgedNote(note)) return 'forget';
  if (isStaleCopy(note, local, queued)) return 'keep';
  return mergeServiceCopy(note, null, queued) ?? 'keep';
}
