// Note changes: each lands in the local database at once and queues an outbox entry,
// coalesced with what is already queued for the note; the sync engine delivers it later.
import type { QueryClient } from '@tanstack/react-query';
import { automaticTitle, headingTitle } from './derive';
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
import { queryKeys } from './queryKeys';
import type { SerialLock } from './serialLock';

export interface NoteOperationsDeps {
  store: NoteStore;
  api: Pick<NoteServiceApi, 'restoreVersion'>;
  queryClient: QueryClient;
  requestSync: () => Promise<void>;
  /** Shared with the sync engine, so a push never interleaves with a change of the same records. */
  lock: SerialLock;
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
  const now = deps.now ?? Date.now;
  const newId = deps.newId ?? randomId;

  const stamp = (): EntryStamp => ({ opId: newId(), at: now() });
  const isoNow = () => new Date(now()).toISOString();
  // Fired and forgotten: a change's result never depends on the run.
  const kickSync = () => void deps.requestSync();

  async function entriesOf(noteId: string): Promise<OutboxEntry[]> {
    return (await store.listOutbox()).filter((entry) => entry.noteId === noteId);
  }

  async function write(plan: OutboxPlan): Promise<void> {
    for (const opId of plan.remove) await store.deleteOutboxEntry(opId);
    for (const entry of plan.put) await store.putOutboxEntry(entry);
  }

  function invalidateLists(notebookId: string | null): void {
    void queryClient.invalidateQueries({ queryKey: queryKeys.notesOf(notebookId) });
    void queryClient.invalidateQueries({ queryKey: queryKeys.allNotes });
  }

  /** Applies `change` to the local note when there is one and queues the plan either way. */
  async function changeLocal(
    id: string,
    change: (note: Note) => Note,
    plan: (entries: OutboxEntry[]) => OutboxPlan,
  ): Promise<Note | null> {
    const changed = await lock.run(async () => {
      const local = await store.getNote(id);
      const next = local === null ? null : change(local);
      if (next !== null) await store.putNote(next);
      await write(plan(await entriesOf(id)));
      return next;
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
    await lock.run(async () => {
      await store.putNote(note);
      await write(planCreate(note, stamp()));
    });
    kickSync();
    queryClient.setQueryData(queryKeys.note(note.id), note);
    invalidateLists(note.notebookId);
    return note;
  }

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
    const saved = await lock.run(() => saveLocally(input, cached));
    queryClient.setQueryData(key, saved);
    invalidateLists(saved.notebookId);
    return saved;
  }

  async function saveLocally(input: SaveNoteInput, cached: Note | null | undefined): Promise<Note> {
    const local = await store.getNote(input.id);
    const base: Omit<Note, 'id' | 'contentMarkdown' | 'updatedAt'> = local ??
      cached ?? {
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
      commitId: local?.commitId ?? '',
      contentMarkdown: local?.contentMarkdown ?? '',
      title: local?.title ?? '',
    };
    await store.putNote(saved);
    await write(planSave(input.id, await entriesOf(input.id), saved, saveBase, stamp()));
    return saved;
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
    await lock.run(() => deleteLocally(id));
    kickSync();
    invalidateLists(notebookId ?? null);
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
  }

  async function deleteLocally(id: string): Promise<void> {
    await store.deleteDraft(id);
    const plan = planDelete(id, await entriesOf(id), stamp());
    await write({ remove: plan.remove, put: [] });
    if (plan.neverSent) {
      await store.deleteNote(id);
    } else {
      const local = await store.getNote(id);
      if (local !== null) await store.putNote({ ...local, isDeleted: true, updatedAt: isoNow() });
    }
    await write({ remove: [], put: plan.put });
  }

  async function restoreNote(id: string): Promise<void> {
    await lock.run(async () => {
      const local = await store.getNote(id);
      if (local !== null) await store.putNote({ ...local, isDeleted: false, updatedAt: isoNow() });
      await write(planRestore(id, stamp()));
    });
    kickSync();
    void queryClient.invalidateQueries({ queryKey: queryKeys.trash });
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
  }

  async function purgeNote(id: string): Promise<void> {
    await lock.run(async () => {
      const plan = planPurge(id, await entriesOf(id), stamp());
      await write({ remove: plan.remove, put: [] });
      await store.deleteNote(id);
      await store.deleteDraft(id);
      await write({ remove: [], put: plan.put });
    });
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

  /** The conflict dialog's "use theirs": forget the text that lost. */
  async function discardPendingContent(noteId: string, serviceNote: Note): Promise<void> {
    // The local record goes back to the service's version too: a save made while the conflict
    // was open (leaving the note) wrote the losing text there. That version may be behind the
    // service already (pulls passed the note by while its text was held), so the next pull
    // brings everything again.
    await lock.run(async () => {
      for (const entry of await entriesOf(noteId)) {
        if (entry.kind === 'note-create' || entry.kind === 'note-edit')
          await store.deleteOutboxEntry(entry.opId);
      }
      await store.putNote(serviceNote);
      await store.clearCursor();
    });
    queryClient.setQueryData(queryKeys.note(noteId), serviceNote);
    void queryClient.invalidateQueries({ queryKey: queryKeys.notes });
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
  };
}

export type NoteOperations = ReturnType<typeof createNoteOperations>;
