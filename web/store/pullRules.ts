// How a pulled note meets what the user did here and has not pushed yet. Pure, shared by the
// local database and the in-memory store of the tests.
import type { Note, OutboxEntry } from './noteRecords';
import { isContentEntry, mergeServiceCopy } from './serviceCopy';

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
 * otherwise bring it back as a live note.
 */
export function pulledNoteAction(
  note: Note,
  queued: readonly OutboxEntry[],
): 'keep' | 'forget' | Note {
  if (queued.some(isContentEntry)) return 'keep';
  if (isPurgedNote(note)) return 'forget';
  return mergeServiceCopy(note, null, queued) ?? 'keep';
}
