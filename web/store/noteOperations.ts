// Note changes: each lands in the local database at once and queues an outbox entry,
// coalesced with what is already queued for the note; the sync engine delivers it later.
//
// Contract: a change writes the note, its draft and its outbox entries in one transaction.
// When the device cannot store it (quota, a closed or missing database) the change rejects
// with a LocalWriteError and nothing of it is kept or queued; the note query keeps the text
// the screen set optimistically, so the screen can keep showing it and offer to save again.
import type { QueryClient } from '@tanstack/react-query';
import { automaticTitle, headingTitle } from './derive';
import { serviceRefusal } from './apiFailure';
import type { DatabaseTurn } from './databaseTurn';
import type { NoteWrites } from './noteCache';
import type { Note, NoteFormat, OutboxEntry } from './noteRecords';
import {
  planCreate,
  planDelete,
  planFormat,
  planMove,
  planPurge,
  planRename,
  planRestore,
  planSave,
  type EntryStamp,
  type OutboxPlan,
  type SaveBase,
} from './outboxRules';
import type { NoteServiceApi, NoteStore } from './ports';
import { isContentEntry, storeServiceCopy } from './serviceCopy';
import { queryKeys } from './queryKeys';
import type { SerialLock } from './serialLock';

export interface NoteOperationsDeps {
  store: NoteStore;
  api: Pick<NoteServiceApi, 'restoreVersion' | 'getNote'>;
  queryClient: QueryClient;
  requestSync: () => Promise<void>;
  /** Shared with the sync engine, so a push never interleaves with a change of the same records. */
  lock: SerialLock;
  /**
   * The turn the sync runs of every page of this database take. A copy of a note fetched here
   * is fetched and stored within it: stored after another page's newer answer, it would put an
   * older revision back.
   */
  turn?: DatabaseTurn | undefined;
  now?: () => number;
  newId?: () => string;
}

export interface CreateNoteInput {
  notebookId: string | null;
  title: string;
  contentMarkdown: string;
  format?: NoteFormat;
}

export interface SaveNoteInput {
  id: string;
  contentMarkdown: string;
  tagIds?: string[];
  /**
   * The revision the screen's text was loaded from, with the content the screen last saw
   * there. When the local record changed under the screen since (a pull), the save is based
   * on this one, so the service reports a conflict instead of the save silently winning.
   */
  base?: SaveBase;
}

export function randomId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function')
    return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function hasText(title: string): boolean {
  return title.trim() !== '';
}

export function createNoteOperations(deps: NoteOperationsDeps) {
  const { store, queryClient, lock } = deps;
  const turn: DatabaseTurn = deps.turn ?? ((run) => run());
  const now = deps.now ?? Date.now;
  const newId = deps.newId ?? randomId;

  // The outbox is pushed in `at` order and opIds are random, so two changes made within one
  // millisecond must still get increasing stamps or they could be sent the wrong way round.
  let lastAt = 0;
  const stamp = (): EntryStamp => {
    lastAt = Math.max(now(), lastAt + 1);
    return { opId: newId(), at: lastAt };
  };
  const isoNow = () => new Date(now()).toISOString();
  // Fired and forgotten: a change's result never depends on the run.
  const kickSync = () => void deps.requestSync();

  /** One change of one note: the record and the outbox plan, written together. */
  function change<T>(
    id: string,
    decide: (local: Note | null, entries: OutboxEntry[]) => { writes: NoteWrites; result: T },
  ): Promise<T> {
    return lock.run(() =>
      store.changeNote(id, (state) =>
        decide(
          state.note,
          state.outbox.filter((entry) => entry.noteId === id),
        ),
      ),
    );
  }

  const queue = (plan: OutboxPlan): NoteWrites => ({ remove: plan.remove, put: plan.put });

  function invalidateLists(notebookId: string | null): void {
    void queryClient.invalidateQueries({ queryKey: queryKeys.notesOf(notebookId) });
    void queryClient.invalidateQueries({ queryKey: queryKeys.allNotes });
  }

  /** Applies `edit` to the local note when there is one and queues the plan either way. */
  async function changeLocal(
    id: string,
    edit: (note: Note) => Note,
    plan: (entries: OutboxEntry[]) => OutboxPlan,
  ): Promise<Note | null> {
    const changed = await change(id, (local, entries) => {
      const next = local === null ? null : edit(local);
      return {
        writes: { ...queue(plan(entries)), ...(next === null ? {} : { note: next }) },
        result: next,
      };
    });
    kickSync();
    if (changed !== null) queryClient.setQueryData(queryKeys.note(id), changed);
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
    return changed;
  }

  async function createNote(input: CreateNoteInput): Promise<Note> {
    const note: Note = {
      id: newId(),
      notebookId: input.notebookId,
      title: input.title !== '' ? input.title : headingTitle(input.contentMarkdown),
      titleManual: hasText(input.title),
      format: input.format ?? 'txt',
      contentMarkdown: input.contentMarkdown,
      contentHtml: null,
      tagIds: [],
      updatedAt: isoNow(),
      isDeleted: false,
      commitId: '',
    };
    await change(note.id, () => ({
      writes: { note, ...queue(planCreate(note, stamp())) },
      result: undefined,
    }));
    kickSync();
    queryClient.setQueryData(queryKeys.note(note.id), note);
    invalidateLists(note.notebookId);
    return note;
  }

  /**
   * Rejects with a LocalWriteError when the device did not keep the text; the note query
   * then still holds the text as typed, set before the write.
   */
  async function saveNote(input: SaveNoteInput): Promise<Note> {
    const key = queryKeys.note(input.id);
    await queryClient.cancelQueries({ queryKey: key });
    const cached = queryClient.getQueryData<Note | null>(key);
    if (cached) {
      queryClient.setQueryData<Note>(key, {
        ...cached,
        contentMarkdown: input.contentMarkdown,
        tagIds: input.tagIds ?? cached.tagIds,
        title: cached.titleManual ? cached.title : automaticTitle(input.contentMarkdown),
      });
    }
    const saved = await change(input.id, (local, entries) =>
      saveLocally(input, cached, local, entries),
    );
    queryClient.setQueryData(key, saved);
    invalidateLists(saved.notebookId);
    return saved;
  }

  function saveLocally(
    input: SaveNoteInput,
    cached: Note | null | undefined,
    local: Note | null,
    entries: OutboxEntry[],
  ) {
    // Without a local record the screen's copy is what the service last said about the note;
    // its revision keeps the edit from overwriting a newer one on the service unseen.
    const known = local ?? cached ?? null;
    const base: Omit<Note, 'id' | 'contentMarkdown' | 'updatedAt'> = known ?? {
      notebookId: null,
      title: '',
      titleManual: false,
      format: 'txt',
      contentHtml: null,
      tagIds: [],
      isDeleted: false,
      commitId: '',
    };
    const pulledUnder =
      input.base !== undefined &&
      local !== null &&
      local.commitId !== input.base.commitId &&
      local.contentMarkdown !== input.base.contentMarkdown;
    const saved: Note = {
      ...base,
      ...(pulledUnder && input.base ? { commitId: input.base.commitId } : {}),
      id: input.id,
      contentMarkdown: input.contentMarkdown,
      title: base.titleManual ? base.title : automaticTitle(input.contentMarkdown),
      tagIds: input.tagIds ?? base.tagIds,
      updatedAt: isoNow(),
    };
    const saveBase = (pulledUnder ? input.base : undefined) ?? {
      commitId: known?.commitId ?? '',
      contentMarkdown: known?.contentMarkdown ?? '',
      title: known?.title ?? '',
    };
    const plan = planSave(input.id, entries, saved, saveBase, stamp());
    return { writes: { note: saved, ...queue(plan) }, result: saved };
  }

  function renameNote(id: string, title: string): Promise<Note | null> {
    return changeLocal(
      id,
      (note) => ({
        ...note,
        title: hasText(title) ? title : automaticTitle(note.contentMarkdown),
        titleManual: hasText(title),
        updatedAt: isoNow(),
      }),
      (entries) => planRename(id, entries, title, stamp()),
    );
  }

  function moveNote(id: string, notebookId: string | null): Promise<Note | null> {
    return changeLocal(
      id,
      (note) => ({ ...note, notebookId, updatedAt: isoNow() }),
      (entries) => planMove(id, entries, notebookId, stamp()),
    );
  }

  function changeFormat(id: string, format: NoteFormat): Promise<Note | null> {
    return changeLocal(
      id,
      (note) => ({ ...note, format, updatedAt: isoNow() }),
      (entries) => planFormat(id, entries, format, stamp()),
    );
  }

  async function deleteNote(id: string, notebookId?: string | null): Promise<void> {
    await change(id, (local, entries) => {
      const plan = planDelete(id, entries, stamp());
      const note: NoteWrites['note'] = plan.neverSent
        ? 'delete'
        : local === null
          ? undefined
          : { ...local, isDeleted: true, updatedAt: isoNow() };
      return {
        writes: { ...queue(plan), deleteDraft: true, ...(note === undefined ? {} : { note }) },
        result: undefined,
      };
    });
    kickSync();
    invalidateLists(notebookId ?? null);
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
  }

  async function restoreNote(id: string): Promise<void> {
    await change(id, (local) => ({
      writes: {
        ...queue(planRestore(id, stamp())),
        ...(local === null ? {} : { note: { ...local, isDeleted: false, updatedAt: isoNow() } }),
      },
      result: undefined,
    }));
    kickSync();
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
  }

  async function purgeNote(id: string): Promise<void> {
    await change(id, (_local, entries) => ({
      writes: { ...queue(planPurge(id, entries, stamp())), note: 'delete', deleteDraft: true },
      result: undefined,
    }));
    kickSync();
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
  }

  async function restoreVersion(noteId: string, versionId: string): Promise<Note> {
    const note = await deps.api.restoreVersion(noteId, versionId);
    await lock.run(() => store.putNote(note));
    queryClient.setQueryData(queryKeys.note(noteId), note);
    void queryClient.invalidateQueries({ queryKey: queryKeys.versions(noteId) });
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
    return note;
  }

  /** The service's current copy of a note: null when it has none, undefined when unreachable. */
  async function fetchServiceCopy(noteId: string): Promise<Note | null | undefined> {
    try {
      return await deps.api.getNote(noteId);
    } catch (error) {
      return serviceRefusal(error)?.status === 404 ? null : undefined;
    }
  }

  /**
   * The conflict dialog's "use theirs": forgets the text that lost and puts the service's
   * current copy of the note in place of the local record, as the queue allows (a delete, purge
   * or restore still queued here decides). The record goes back to the service's version too: a
   * save made while the conflict was open (leaving the note) wrote the losing text there.
   *
   * The conflict's copy may be behind the service (pulls pass a note while text is queued for
   * it) and behind the record (another page of this database stored a newer answer since), so
   * the current copy is fetched by itself, which keeps the pull cursor. Nothing is written
   * before it arrives: an edit saved on an older revision put back meanwhile would be refused
   * as a conflict with the user's own change. Text saved while it is on its way stays queued.
   * When the service cannot be reached, `fallback` (the copy the service last sent) stands in,
   * and a refetch is queued, since no later pull would bring the skipped revisions back.
   */
  async function discardPendingContent(noteId: string, fallback: Note): Promise<Note | null> {
    const { stored, reached } = await turn(async () => {
      const losing = new Set(
        (await store.listOutbox())
          .filter((entry) => entry.noteId === noteId && isContentEntry(entry))
          .map((entry) => entry.opId),
      );
      const fetched = await fetchServiceCopy(noteId);
      const copy = fetched === undefined ? fallback : fetched;
      const note = await change(noteId, (local, entries) => {
        const dropped = entries
          .filter(
            (entry) =>
              losing.has(entry.opId) || (fetched === undefined && entry.kind === 'note-refetch'),
          )
          .map((entry) => entry.opId);
        const rest = entries.filter((entry) => !dropped.includes(entry.opId));
        const next = storeServiceCopy({ note: local, outbox: rest }, noteId, copy);
        const refetch: OutboxEntry[] =
          fetched === undefined ? [{ ...stamp(), kind: 'note-refetch', noteId }] : [];
        return {
          writes: {
            ...next.writes,
            remove: [...dropped, ...(next.writes.remove ?? [])],
            put: [...(next.writes.put ?? []), ...refetch],
          },
          result: next.result,
        };
      });
      return { stored: note, reached: fetched !== undefined };
    });
    queryClient.setQueryData(queryKeys.note(noteId), stored);
    if (!reached) kickSync();
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
    return stored;
  }

  /**
   * What the service holds for a note with a refused change: its copy, null when it has none
   * (404), nothing to fetch when the refused change was the note's create. Any other failure
   * rejects, so the change stays refused (and shown) instead of half undone.
   */
  async function serviceCopyForDiscard(noteId: string): Promise<Note | null | 'never-created'> {
    const created = (await store.listOutbox()).some(
      (entry) => entry.noteId === noteId && entry.kind === 'note-create' && entry.refused,
    );
    if (created) return 'never-created';
    try {
      return await deps.api.getNote(noteId);
    } catch (error) {
      if (serviceRefusal(error)?.status === 404) return null;
      throw error;
    }
  }

  /** Drops the refused entries and stores `copy` in place of the local record, together. */
  async function discardWith(noteId: string, copy: Note | null | 'never-created'): Promise<void> {
    const stored = await change(noteId, (local, entries) => {
      if (copy === 'never-created') {
        return {
          writes: { note: 'delete', deleteDraft: true, remove: entries.map((entry) => entry.opId) },
          result: null,
        };
      }
      const refused = entries.filter((entry) => entry.refused !== undefined).map((e) => e.opId);
      const rest = entries.filter((entry) => entry.refused === undefined);
      const next = storeServiceCopy({ note: local, outbox: rest }, noteId, copy);
      return {
        writes: { ...next.writes, remove: [...refused, ...(next.writes.remove ?? [])] },
        result: next.result,
      };
    });
    if (stored === null) queryClient.removeQueries({ queryKey: queryKeys.note(noteId) });
    else queryClient.setQueryData(queryKeys.note(noteId), stored);
    void queryClient.invalidateQueries({ queryKey: queryKeys.refused });
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
  }

  /**
   * "Discard my change": drops the note's refused entries and puts back what the service holds.
   * A note whose create was refused never reached the service and goes altogether. Rejects,
   * changing nothing, when the service's copy cannot be fetched.
   */
  async function discardRefusedChange(noteId: string): Promise<void> {
    // Fetched and stored within one turn, so no newer answer of another page lands in between.
    await turn(async () => discardWith(noteId, await serviceCopyForDiscard(noteId)));
  }

  /**
   * "Save as a new note": the text kept here becomes a note of its own, then the refused change
   * of the original is discarded. Yields the new note.
   */
  async function saveRefusedAsNewNote(noteId: string): Promise<Note> {
    const local = await store.getNote(noteId);
    const refused = (await store.listOutbox()).filter(
      (entry) => entry.noteId === noteId && entry.refused !== undefined,
    );
    // The refused text itself when it is queued; the record otherwise (a refused move keeps
    // the text in the record only).
    const text = refused.find(isContentEntry);
    const content =
      text && 'contentMarkdown' in text ? text.contentMarkdown : local?.contentMarkdown;
    if (content === undefined) throw new Error('The note is no longer on this device.');
    // A typed title goes along only when the refusal was not about the note's fields (the note
    // is gone there, or the body too large): an invalid title would be refused again.
    const titleSound = refused.every(
      (entry) => entry.refused?.status === 404 || entry.refused?.status === 413,
    );
    // Fetched first: when the service cannot be reached nothing is created or discarded.
    return turn(async () => {
      const original = await serviceCopyForDiscard(noteId);
      const created = await createNote({
        notebookId: local?.notebookId ?? null,
        title: local?.titleManual && titleSound ? local.title : '',
        contentMarkdown: '',
        format: local?.format ?? 'txt',
      });
      const copy = await saveNote({ id: created.id, contentMarkdown: content });
      await discardWith(noteId, original);
      return copy;
    });
  }

  return {
    createNote,
    saveNote,
    renameNote,
    moveNote,
    changeFormat,
    deleteNote,
    restoreNote,
    purgeNote,
    restoreVersion,
    discardPendingContent,
    discardRefusedChange,
    saveRefusedAsNewNote,
  };
}

export type NoteOperations = ReturnType<typeof createNoteOperations>;
