// Sends the outbox to the service, entry by entry in push order. Every store step is
// its own short transaction; nothing is held open across a request.
import { serviceRefusal } from './apiFailure';
import type { Note, OutboxEntry } from './noteRecords';
import { pushOrder, type NoteEditEntry } from './outboxRules';
import type { NoteServiceApi, NoteStore } from './ports';
import type { SerialLock } from './serialLock';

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
  }
}

function isNote(value: unknown): value is Note {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as { id?: unknown }).id === 'string'
  );
}

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b))
    return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  return a === b;
}

function sameEntry(a: OutboxEntry, b: OutboxEntry): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  return [...keys].every((key) =>
    sameValue(a[key as keyof OutboxEntry], b[key as keyof OutboxEntry]),
  );
}

const isContentEntry = (entry: OutboxEntry) =>
  entry.kind === 'note-create' || entry.kind === 'note-edit';

function holdsText(entry: OutboxEntry, serverNote: Note): boolean {
  return (
    isContentEntry(entry) &&
    'contentMarkdown' in entry &&
    serverNote.contentMarkdown === entry.contentMarkdown
  );
}

/**
 * Settles the outbox after `entry` went through as `result`. The entry is removed only if
 * nobody changed it while it was on the wire; a save that rewrote a queued create in place
 * stays as an edit of the revision the service just made. Queued edits that were based on
 * the revision this push replaced are moved onto the new one, so the user's own next edit
 * is not refused as a conflict.
 */
async function settle(
  store: NoteStore,
  mirror: OutboxMirror,
  entry: OutboxEntry,
  result: Note | undefined,
  taken: boolean,
): Promise<void> {
  const outbox = mirror.entries();
  const current = outbox.find((queued) => queued.opId === entry.opId);
  if (current !== undefined && taken && sameEntry(current, entry)) {
    await mirror.remove(entry.opId);
  } else if (current?.kind === 'note-create' && result !== undefined) {
    const local = await store.getNote(entry.noteId);
    const edit: NoteEditEntry = {
      opId: current.opId,
      at: current.at,
      kind: 'note-edit',
      noteId: current.noteId,
      title: current.title,
      titleManual: local?.titleManual ?? false,
      contentMarkdown: current.contentMarkdown,
      tagIds: local?.tagIds ?? result.tagIds,
      ...revisionOf(result),
    };
    await mirror.put(edit);
  }
  if (result === undefined) return;
  const renaming = outbox.some(
    (queued) => queued.noteId === entry.noteId && queued.kind === 'note-rename',
  );
  for (const queued of outbox) {
    if (queued.opId === entry.opId || queued.noteId !== entry.noteId || queued.kind !== 'note-edit')
      continue;
    if (madeFrom(queued, entry, result, renaming))
      await mirror.put({ ...queued, ...revisionOf(result) });
  }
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
  if (pushed.kind === 'note-create') return queued.baseCommitId === undefined;
  if (pushed.kind === 'note-edit') return queued.baseCommitId === pushed.baseCommitId;
  if (queued.baseContent === undefined || queued.baseCommitId === result.commitId) return false;
  const titleKept = pushed.kind === 'note-rename' || renaming || result.title === queued.baseTitle;
  return result.contentMarkdown === queued.baseContent && titleKept;
}

/**
 * Stores the service's copy, keeping what the user did here since the push began: newer text,
 * and a delete or purge still on its way (the answer would otherwise bring the note back).
 */
async function storeResult(store: NoteStore, mirror: OutboxMirror, result: Note): Promise<void> {
  const queued = mirror.entries().filter((entry) => entry.noteId === result.id);
  if (queued.some((entry) => entry.kind === 'note-purge')) return;
  const pendingText = queued.some(isContentEntry);
  const deletedHere = queued.some((entry) => entry.kind === 'note-delete');
  const local = pendingText || deletedHere ? await store.getNote(result.id) : null;
  if (local === null) {
    await store.putNote(result);
    return;
  }
  const { title, titleManual, contentMarkdown, tagIds, isDeleted, updatedAt } = local;
  await store.putNote({
    ...result,
    ...(pendingText ? { title, titleManual, contentMarkdown, tagIds } : {}),
    ...(deletedHere ? { isDeleted } : {}),
    updatedAt,
  });
}

interface OutboxMirror {
  entries(): OutboxEntry[];
  put(entry: OutboxEntry): Promise<void>;
  remove(opId: string): Promise<void>;
}

/**
 * The outbox as this push last saw it, for the steps that settle each entry. It is read
 * again only when a note change ran since this push's previous step, so a long push does
 * not re-read the whole outbox for every entry.
 */
function outboxSteps(store: NoteStore, lock: SerialLock) {
  let known: OutboxEntry[] | null = null;
  let seen = -1;
  const mirror: OutboxMirror = {
    entries: () => known ?? [],
    async put(entry) {
      await store.putOutboxEntry(entry);
      known = [...mirror.entries().filter((queued) => queued.opId !== entry.opId), entry];
    },
    async remove(opId) {
      await store.deleteOutboxEntry(opId);
      known = mirror.entries().filter((queued) => queued.opId !== opId);
    },
  };
  return <T>(work: (outbox: OutboxMirror) => Promise<T>): Promise<T> =>
    lock.run(async () => {
      if (known === null || lock.version !== seen + 1) known = await store.listOutbox();
      try {
        return await work(mirror);
      } finally {
        seen = lock.version;
      }
    });
}

export async function pushOutbox({
  store,
  api,
  lock,
  conflicted,
  onConflict,
}: PushDeps): Promise<PushResult> {
  let changed = false;
  const step = outboxSteps(store, lock);
  const entries = pushOrder(await step(async (outbox) => outbox.entries()));
  for (const listed of entries) {
    // What the outbox holds now: an entry that a newer save or a delete replaced since the
    // listing is not sent, and one that a push rebased goes out rebased.
    const entry = await step(async (outbox) =>
      outbox.entries().find((queued) => queued.opId === listed.opId),
    );
    if (entry === undefined || conflicted.has(entry.noteId)) continue;
    let result: Note | undefined;
    let taken = true;
    try {
      const answer: unknown = await send(api, entry);
      result = isNote(answer) ? answer : undefined;
      // A retried create is answered with the note an earlier attempt made, which may hold
      // older text than the entry now carries.
      if (entry.kind === 'note-create' && result !== undefined) taken = holdsText(entry, result);
    } catch (error) {
      const refusal = serviceRefusal(error);
      if (refusal === undefined) return { ok: false, changed };
      if (refusal.status === 404 || refusal.status === 400) {
        await step((outbox) => outbox.remove(entry.opId));
        continue;
      }
      if (refusal.status !== 409 || refusal.conflict === undefined) return { ok: false, changed };
      // A create refused because the note exists means an earlier attempt went through and only
      // its answer was lost (nobody else knows the id); the same holds for an edit whose text the
      // service already has. Neither is the user's conflict.
      const created = entry.kind === 'note-create';
      if (!created && !holdsText(entry, refusal.conflict)) {
        conflicted.add(entry.noteId);
        const serverNote = refusal.conflict;
        await step(() => store.putNote(serverNote));
        onConflict(entry.noteId, refusal.conflict);
        changed = true;
        continue;
      }
      result = refusal.conflict;
      taken = holdsText(entry, refusal.conflict);
    }
    const answer = result;
    await step(async (outbox) => {
      await settle(store, outbox, entry, answer, taken);
      if (answer !== undefined) await storeResult(store, outbox, answer);
      if (entry.kind === 'note-purge') await store.deleteNote(entry.noteId);
      if (isContentEntry(entry)) await store.deleteDraft(entry.noteId);
    });
    if (answer !== undefined) changed = true;
  }
  return { ok: true, changed };
}
