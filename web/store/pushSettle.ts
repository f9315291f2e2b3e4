// What a push writes once the service has answered one outbox entry. Pure: each rule looks at
// the note's record and the outbox as they are when the answer arrives (the user may have
// changed both while the request was on the wire) and says what to write in one transaction.
import type { NoteChange, NoteState, NoteWrites } from './noteCache';
import type { Note, OutboxEntry, Refusal } from './noteRecords';
import { applyPlan, type NoteEditEntry } from './outboxRules';
import { isContentEntry, isStaleCopy, mergeServiceCopy, queuedFate } from './serviceCopy';

/** How the service answered one entry. */
export type PushOutcome =
  /** Done; `answer` is the note it returned; `taken` is false when it kept older text. */
  | { kind: 'accepted'; answer: Note | undefined; taken: boolean }
  /** An edit based on an older revision: the service's current note came back. */
  | { kind: 'conflict'; serverNote: Note }
  /** Refused for a reason that retrying the same entry cannot change. */
  | { kind: 'refused'; refusal: Refusal };

/** Statuses that say the entry itself is unacceptable; anything else may pass on a retry. */
export const REFUSING_STATUSES: ReadonlySet<number> = new Set([400, 404, 413, 422]);

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b))
    return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  return a === b;
}

export function sameEntry(a: OutboxEntry, b: OutboxEntry): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...keys].every((key) =>
    sameValue(a[key as keyof OutboxEntry], b[key as keyof OutboxEntry]),
  );
}

/** Whether an entry is held back from sending: refused already, or its note was never created. */
export function isHeld(entry: OutboxEntry, outbox: readonly OutboxEntry[]): boolean {
  if (entry.refused !== undefined) return true;
  return outbox.some(
    (queued) =>
      queued.noteId === entry.noteId &&
      queued.kind === 'note-create' &&
      queued.refused !== undefined,
  );
}

function revisionOf(note: Note) {
  return { baseCommitId: note.commitId, baseContent: note.contentMarkdown, baseTitle: note.title };
}

/**
 * Whether `result`, the answer to this client's `pushed` entry, is the queued edit's base
 * revision plus only this client's change. A content push says so by its base; a move,
 * rename, format change or restore did so when the text (and the title) is still what the edit
 * was based on. The title is not compared for a rename, whose title is whatever the service
 * made of it (a blank one becomes the automatic title), nor while a rename of this client is
 * still queued: that rename settles the title whatever the service holds now, and the edit's
 * base title is the renamed one the user saw. Anything else is left for the service to judge
 * as a conflict.
 */
function madeFrom(
  queued: NoteEditEntry,
  pushed: OutboxEntry,
  result: Note,
  renaming: boolean,
): boolean {
  if (pushed.kind === 'note-create')
    return queued.baseCommitId === undefined || queued.baseCommitId === '';
  if (pushed.kind === 'note-edit') return queued.baseCommitId === pushed.baseCommitId;
  if (queued.baseContent === undefined || queued.baseCommitId === result.commitId) return false;
  const titleKept = pushed.kind === 'note-rename' || renaming || result.title === queued.baseTitle;
  return result.contentMarkdown === queued.baseContent && titleKept;
}

/**
 * The entry went through. It is removed only if nobody changed it while it was on the wire; a
 * save that rewrote a queued create in place stays as an edit of the revision the service just
 * made. Queued edits that were based on the revision this push replaced are moved onto the new
 * one, so the user's own next edit is not refused as a conflict. The answer is stored as the
 * queue allows.
 */
function settleAccepted(
  state: NoteState,
  entry: OutboxEntry,
  answer: Note | undefined,
  taken: boolean,
): NoteWrites {
  const mine = state.outbox.filter((queued) => queued.noteId === entry.noteId);
  const current = mine.find((queued) => queued.opId === entry.opId);
  const remove: string[] = [];
  const put: OutboxEntry[] = [];
  if (current !== undefined && taken && sameEntry(current, entry)) {
    remove.push(entry.opId);
  } else if (current?.kind === 'note-create' && answer !== undefined) {
    const edit: NoteEditEntry = {
      opId: current.opId,
      at: current.at,
      kind: 'note-edit',
      noteId: current.noteId,
      title: current.title,
      titleManual: state.note?.titleManual ?? false,
      contentMarkdown: current.contentMarkdown,
      tagIds: state.note?.tagIds ?? answer.tagIds,
      ...revisionOf(answer),
    };
    put.push(edit);
  }
  if (answer !== undefined) {
    const renaming = mine.some((queued) => queued.kind === 'note-rename');
    for (const queued of mine) {
      if (queued.opId === entry.opId || queued.kind !== 'note-edit') continue;
      if (madeFrom(queued, entry, answer, renaming)) put.push({ ...queued, ...revisionOf(answer) });
    }
  }
  const after = applyPlan(mine, { remove, put });
  const writes: NoteWrites = { remove, put };
  // A late answer (the other page of this database settled the same entry and stored newer
  // revisions since) is not stored over them.
  if (answer !== undefined && !isStaleCopy(answer, state.note, mine)) {
    const merged = mergeServiceCopy(answer, state.note, after);
    if (merged !== null) writes.note = merged;
  }
  // Text saved after the purge (the note was still open) keeps the record it was written to.
  if (entry.kind === 'note-purge' && !after.some(isContentEntry)) writes.note = 'delete';
  if (isContentEntry(entry)) writes.deleteDraft = true;
  return writes;
}

/**
 * An out-of-date edit came back with the service's note. It is the user's conflict only while
 * text of theirs is still queued and the note is not on its way to the trash or out; otherwise
 * the service's copy is simply stored as the queue allows.
 */
function settleConflict(
  state: NoteState,
  entry: OutboxEntry,
  serverNote: Note,
): NoteChange<Note | null> {
  const mine = state.outbox.filter((queued) => queued.noteId === entry.noteId);
  const fate = queuedFate(mine);
  const textQueued = mine.some(isContentEntry);
  if (!textQueued || fate === 'deleted' || fate === 'purged') {
    const merged = mergeServiceCopy(serverNote, state.note, mine);
    return { writes: merged === null ? {} : { note: merged }, result: null };
  }
  // The local record shows the service's version; the user's text waits in the outbox.
  const isDeleted = fate === 'restored' ? false : serverNote.isDeleted;
  return { writes: { note: { ...serverNote, isDeleted } }, result: serverNote };
}

/**
 * Parks a refused entry with its reason, unless the user replaced it meanwhile (the new one
 * is tried on its own). A delete or purge of a note the service no longer has is done.
 */
function settleRefused(state: NoteState, entry: OutboxEntry, refusal: Refusal): NoteWrites {
  const current = state.outbox.find((queued) => queued.opId === entry.opId);
  if (current === undefined || !sameEntry(current, entry)) return {};
  // Nothing of the user's rides on a refetch; a note the service no longer has is forgotten
  // here too, unless text of the user's is still queued for it.
  if (entry.kind === 'note-refetch') {
    const mine = state.outbox.filter((queued) => queued.noteId === entry.noteId);
    const gone = refusal.status === 404 && !mine.some(isContentEntry);
    return gone
      ? { remove: mine.map((queued) => queued.opId), note: 'delete', deleteDraft: true }
      : { remove: [entry.opId] };
  }
  if (refusal.status === 404 && (entry.kind === 'note-delete' || entry.kind === 'note-purge')) {
    const textQueued = state.outbox.some(
      (queued) => queued.noteId === entry.noteId && isContentEntry(queued),
    );
    // A note the service once confirmed and no longer has was purged there, as a pull would
    // have said had text of the user's not been queued then; one it never confirmed stays in
    // the trash here, the only copy of its text.
    const purgedThere = entry.kind === 'note-purge' || (state.note?.commitId ?? '') !== '';
    const forget = purgedThere && !textQueued;
    return { remove: [entry.opId], ...(forget ? { note: 'delete' } : {}) };
  }
  return { put: [{ ...current, refused: refusal }] };
}

/** The writes for one answer, and the note to report as a conflict, if any. */
export function settleOutcome(
  state: NoteState,
  entry: OutboxEntry,
  outcome: PushOutcome,
): NoteChange<Note | null> {
  switch (outcome.kind) {
    case 'accepted':
      return { writes: settleAccepted(state, entry, outcome.answer, outcome.taken), result: null };
    case 'conflict':
      return settleConflict(state, entry, outcome.serverNote);
    case 'refused':
      return { writes: settleRefused(state, entry, outcome.refusal), result: null };
  }
}
