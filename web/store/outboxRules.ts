// How each note change coalesces with the entries already queued for that note.
// Pure: a rule looks at the note's entries and says which to remove and which to put,
// so the rules test without a database.
import type { NoteFormat, OutboxEntry } from './noteRecords';

export type NoteCreateEntry = Extract<OutboxEntry, { kind: 'note-create' }>;
export type NoteEditEntry = Extract<OutboxEntry, { kind: 'note-edit' }>;

/** The identity a new entry gets: a fresh opId and the push-order time. */
export interface EntryStamp {
  opId: string;
  at: number;
}

export interface OutboxPlan {
  remove: string[];
  put: OutboxEntry[];
}

/** The revision a save is based on, as the local note held it before the save. */
export interface SaveBase {
  commitId: string;
  contentMarkdown: string;
  title: string;
}

export interface SavedContent {
  title: string;
  titleManual: boolean;
  contentMarkdown: string;
  format: NoteFormat;
  tagIds: string[];
}

function opIdsOf(
  entries: readonly OutboxEntry[],
  kinds?: readonly OutboxEntry['kind'][],
): string[] {
  return entries
    .filter((entry) => kinds === undefined || kinds.includes(entry.kind))
    .map((entry) => entry.opId);
}

export function findCreate(entries: readonly OutboxEntry[]): NoteCreateEntry | undefined {
  return entries.find((entry): entry is NoteCreateEntry => entry.kind === 'note-create');
}

export function planCreate(
  note: {
    id: string;
    notebookId: string | null;
    title: string;
    contentMarkdown: string;
    format: NoteFormat;
  },
  stamp: EntryStamp,
): OutboxPlan {
  const entry: NoteCreateEntry = {
    ...stamp,
    kind: 'note-create',
    noteId: note.id,
    notebookId: note.notebookId,
    title: note.title,
    contentMarkdown: note.contentMarkdown,
    format: note.format,
  };
  return { remove: [], put: [entry] };
}

/** A save while the note is still waiting to be created updates that entry in place, keeping its place. */
export function planSave(
  noteId: string,
  entries: readonly OutboxEntry[],
  saved: SavedContent,
  base: SaveBase,
  stamp: EntryStamp,
): OutboxPlan {
  const create = findCreate(entries);
  if (create !== undefined) {
    // New text is worth another try: a refusal was about the text it replaces.
    const updated: NoteCreateEntry = {
      ...create,
      title: saved.title,
      contentMarkdown: saved.contentMarkdown,
      format: saved.format,
    };
    delete updated.refused;
    return { remove: [], put: [updated] };
  }
  // A replaced edit of the same revision knows what that revision held; the local note
  // already shows the replaced edit's text.
  const replaced = entries.find(
    (entry): entry is NoteEditEntry =>
      entry.kind === 'note-edit' && entry.baseCommitId === base.commitId,
  );
  const edit: NoteEditEntry = {
    ...stamp,
    kind: 'note-edit',
    noteId,
    title: saved.title,
    titleManual: saved.titleManual,
    contentMarkdown: saved.contentMarkdown,
    tagIds: saved.tagIds,
    // With no revision known the edit still names one (the empty one), so the service answers
    // with a conflict instead of overwriting whatever it holds unseen.
    ...(base.commitId === ''
      ? { baseCommitId: '' }
      : {
          baseCommitId: base.commitId,
          baseContent: replaced?.baseContent ?? base.contentMarkdown,
          baseTitle: replaced?.baseTitle ?? base.title,
        }),
  };
  return { remove: opIdsOf(entries, ['note-edit']), put: [edit] };
}

export function planRename(
  noteId: string,
  entries: readonly OutboxEntry[],
  title: string,
  stamp: EntryStamp,
): OutboxPlan {
  return {
    remove: opIdsOf(entries, ['note-rename']),
    put: [{ ...stamp, kind: 'note-rename', noteId, title }],
  };
}

export function planMove(
  noteId: string,
  entries: readonly OutboxEntry[],
  notebookId: string | null,
  stamp: EntryStamp,
): OutboxPlan {
  return {
    remove: opIdsOf(entries, ['note-move']),
    put: [{ ...stamp, kind: 'note-move', noteId, notebookId }],
  };
}

export function planFormat(
  noteId: string,
  entries: readonly OutboxEntry[],
  format: NoteFormat,
  stamp: EntryStamp,
): OutboxPlan {
  return {
    remove: opIdsOf(entries, ['note-format']),
    put: [{ ...stamp, kind: 'note-format', noteId, format }],
  };
}

/** Whether the note's create is queued and has never left: the service cannot know the note. */
function neverSent(entries: readonly OutboxEntry[]): boolean {
  const create = findCreate(entries);
  return create !== undefined && create.sent !== true;
}

/** A note the service never heard of disappears without a trace; otherwise only the delete is sent. */
export function planDelete(
  noteId: string,
  entries: readonly OutboxEntry[],
  stamp: EntryStamp,
): OutboxPlan & { neverSent: boolean } {
  const unknown = neverSent(entries);
  return {
    neverSent: unknown,
    remove: opIdsOf(entries),
    put: unknown ? [] : [{ ...stamp, kind: 'note-delete', noteId }],
  };
}

export function planRestore(noteId: string, stamp: EntryStamp): OutboxPlan {
  return { remove: [], put: [{ ...stamp, kind: 'note-restore', noteId }] };
}

export function planPurge(
  noteId: string,
  entries: readonly OutboxEntry[],
  stamp: EntryStamp,
): OutboxPlan {
  return {
    remove: opIdsOf(entries),
    put: neverSent(entries) ? [] : [{ ...stamp, kind: 'note-purge', noteId }],
  };
}

/** Push order: ascending `at`, ties by `opId` (the store's key order). */
export function pushOrder(entries: readonly OutboxEntry[]): OutboxEntry[] {
  return [...entries].sort(
    (a, b) => a.at - b.at || (a.opId < b.opId ? -1 : a.opId > b.opId ? 1 : 0),
  );
}

/** The outbox after a plan, in push order; what the store holds once the plan is written. */
export function applyPlan(outbox: readonly OutboxEntry[], plan: OutboxPlan): OutboxEntry[] {
  const removed = new Set(plan.remove);
  const byOpId = new Map(
    outbox.filter((entry) => !removed.has(entry.opId)).map((entry) => [entry.opId, entry]),
  );
  for (const entry of plan.put) byOpId.set(entry.opId, entry);
  return pushOrder([...byOpId.values()]);
}
