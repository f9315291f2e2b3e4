// Sends the outbox to the service, entry by entry in push order. Every store step is one
// short transaction; nothing is held open across a request. An entry the service refuses for
// good is parked with its reason and the push goes on; only a failure that a retry may get
// past (no network, a server error, too many requests) stops it.
import { serviceRefusal } from './apiFailure';
import type { Note, OutboxEntry } from './noteRecords';
import { pushOrder } from './outboxRules';
import type { NoteServiceApi, NoteStore } from './ports';
import { REFUSING_STATUSES, isHeld, settleOutcome, type PushOutcome } from './pushSettle';
import type { SerialLock } from './serialLock';
import { isContentEntry } from './serviceCopy';

export interface PushDeps {
  store: NoteStore;
  api: NoteServiceApi;
  /** Held while the outcome of one entry is written, never across its request. */
  lock: SerialLock;
  /** Notes whose entries wait for the user to settle a conflict. */
  conflicted: Set<string>;
  onConflict: (noteId: string, serverNote: Note) => void;
}

export interface PushResult {
  ok: boolean;
  changed: boolean;
}

async function send(api: NoteServiceApi, entry: OutboxEntry): Promise<Note | undefined> {
  switch (entry.kind) {
    case 'note-create':
      return api.createNote(
        entry.notebookId,
        entry.title,
        entry.contentMarkdown,
        entry.format,
        entry.noteId,
      );
    case 'note-edit':
      return api.updateNote(
        entry.noteId,
        entry.title,
        entry.contentMarkdown,
        entry.tagIds,
        entry.baseCommitId,
        entry.titleManual,
      );
    case 'note-move':
      return api.moveNote(entry.noteId, entry.notebookId);
    case 'note-format':
      return api.updateNoteFormat(entry.noteId, entry.format);
    case 'note-rename':
      return api.renameNote(entry.noteId, entry.title);
    case 'note-restore':
      return api.restoreNote(entry.noteId);
    case 'note-delete':
      await api.deleteNote(entry.noteId);
      return undefined;
    case 'note-purge':
      await api.purgeNote(entry.noteId);
      return undefined;
    case 'note-refetch':
      return api.getNote(entry.noteId);
  }
}

function isNote(value: unknown): value is Note {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as { id?: unknown }).id === 'string'
  );
}

function holdsText(entry: OutboxEntry, serverNote: Note): boolean {
  return (
    isContentEntry(entry) &&
    'contentMarkdown' in entry &&
    serverNote.contentMarkdown === entry.contentMarkdown
  );
}

/** The service's answer to `entry`, or null when the push has to stop here. */
async function outcomeOf(api: NoteServiceApi, entry: OutboxEntry): Promise<PushOutcome | null> {
  try {
    const answer: unknown = await send(api, entry);
    const result = isNote(answer) ? answer : undefined;
    // A retried create is answered with the note an earlier attempt made, which may hold
    // older text than the entry now carries.
    const taken =
      entry.kind === 'note-create' && result !== undefined ? holdsText(entry, result) : true;
    return { kind: 'accepted', answer: result, taken };
  } catch (error) {
    const refusal = serviceRefusal(error);
    if (refusal === undefined) return null;
    if (REFUSING_STATUSES.has(refusal.status))
      return { kind: 'refused', refusal: { status: refusal.status, message: refusal.message } };
    if (refusal.status !== 409 || refusal.conflict === undefined) return null;
    // A create refused because the note exists means an earlier attempt went through and only
    // its answer was lost (nobody else knows the id); the same holds for an edit whose text the
    // service already has. Neither is the user's conflict.
    if (entry.kind !== 'note-create' && !holdsText(entry, refusal.conflict))
      return { kind: 'conflict', serverNote: refusal.conflict };
    return {
      kind: 'accepted',
      answer: refusal.conflict,
      taken: holdsText(entry, refusal.conflict),
    };
  }
}

export async function pushOutbox({
  store,
  api,
  lock,
  conflicted,
  onConflict,
}: PushDeps): Promise<PushResult> {
  let changed = false;
  const listed = pushOrder(await store.listOutbox());
  for (const { opId, noteId } of listed) {
    if (conflicted.has(noteId)) continue;
    // What the database holds now, whichever window wrote it: an entry replaced or removed
    // since the listing is not sent, and one that a push rebased goes out rebased. A create
    // is marked before it leaves, since from then on the service may have the note.
    const entry = await lock.run(() =>
      store.changeNote(noteId, (state) => {
        const current = state.outbox.find((queued) => queued.opId === opId);
        if (current === undefined || isHeld(current, state.outbox))
          return { writes: {}, result: undefined };
        if (current.kind !== 'note-create' || current.sent === true)
          return { writes: {}, result: current };
        const marked = { ...current, sent: true };
        return { writes: { put: [marked] }, result: marked };
      }),
    );
    if (entry === undefined) continue;
    const outcome = await outcomeOf(api, entry);
    if (outcome === null) return { ok: false, changed };
    const conflict = await lock.run(() =>
      store.changeNote(noteId, (state) => settleOutcome(state, entry, outcome)),
    );
    if (conflict !== null) {
      conflicted.add(noteId);
      onConflict(noteId, conflict);
    }
    if (outcome.kind !== 'accepted' || outcome.answer !== undefined) changed = true;
  }
  return { ok: true, changed };
}
