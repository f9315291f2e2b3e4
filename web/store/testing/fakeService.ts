// A small in-memory note service for unit tests of the push: it keeps commit ids and
// refuses stale edits with 409 as the real one does, and can hold a request open.
import { ApiError } from '../../service/apiError';
import { automaticTitle } from '../derive';
import type { Note, SyncResponse } from '../noteRecords';
import type { NoteServiceApi } from '../ports';

export interface FakeService extends NoteServiceApi {
  notes: Map<string, Note>;
  calls: string[];
  /** Makes the next request wait until the returned function is called. */
  holdNext(): () => void;
  /** Makes the next request fail with this error. */
  failNext(error: unknown): void;
}

export function createFakeService(): FakeService {
  const notes = new Map<string, Note>();
  const calls: string[] = [];
  let commits = 0;
  /** When each note last changed, and what a purge left behind, for incremental pulls. */
  const changedAt = new Map<string, number>();
  const purgedNotes = new Map<string, Note>();
  let hold: Promise<void> | null = null;
  let failure: { error: unknown } | null = null;

  async function gate(call: string): Promise<void> {
    calls.push(call);
    const waiting = hold;
    hold = null;
    if (waiting) await waiting;
    if (failure) {
      const { error } = failure;
      failure = null;
      throw error;
    }
  }

  function commit(note: Note): Note {
    const next = {
      ...note,
      commitId: `c${++commits}`,
      updatedAt: new Date(1_700_000_000_000 + commits).toISOString(),
    };
    notes.set(note.id, next);
    changedAt.set(note.id, commits);
    return structuredClone(next);
  }

  function existing(id: string): Note {
    const note = notes.get(id);
    if (!note) throw new ApiError(404, 'Note not found');
    return note;
  }

  const service: FakeService = {
    notes,
    calls,
    holdNext() {
      let release = () => {};
      hold = new Promise((resolve) => (release = resolve));
      return release;
    },
    failNext(error) {
      failure = { error };
    },
    async getNote(id) {
      await gate(`get ${id}`);
      return structuredClone(existing(id));
    },
    async createNote(notebookId, title, contentMarkdown, format, id = 'generated') {
      await gate(`create ${id}`);
      const found = notes.get(id);
      if (found) throw new ApiError(409, 'Note exists', { conflict: { ...found } });
      return commit({
        id,
        notebookId,
        title,
        titleManual: false,
        format: format === 'md' ? 'md' : 'txt',
        contentMarkdown,
        contentHtml: null,
        tagIds: [],
        updatedAt: '',
        isDeleted: false,
        commitId: '',
      });
    },
    async updateNote(id, title, contentMarkdown, tagIds, baseCommitId, titleManual) {
      await gate(`edit ${id} ${contentMarkdown} base=${baseCommitId ?? '-'}`);
      const note = existing(id);
      if (baseCommitId !== note.commitId)
        throw new ApiError(409, 'Conflict', { conflict: { ...note } });
      return commit({ ...note, title, contentMarkdown, tagIds, titleManual });
    },
    async renameNote(id, title) {
      await gate(`rename ${id}`);
      // Like the service: a blank title gives the note back its automatic title.
      const note = existing(id);
      const manual = title.trim() !== '';
      return commit({
        ...note,
        title: manual ? title : automaticTitle(note.contentMarkdown),
        titleManual: manual,
      });
    },
    async moveNote(id, notebookId) {
      await gate(`move ${id}`);
      return commit({ ...existing(id), notebookId });
    },
    async updateNoteFormat(id, format) {
      await gate(`format ${id}`);
      return commit({ ...existing(id), format: format === 'md' ? 'md' : 'txt' });
    },
    async deleteNote(id) {
      await gate(`delete ${id}`);
      commit({ ...existing(id), isDeleted: true });
    },
    async restoreNote(id) {
      await gate(`restore ${id}`);
      return commit({ ...existing(id), isDeleted: false });
    },
    async purgeNote(id) {
      await gate(`purge ${id}`);
      const note = existing(id);
      notes.delete(id);
      changedAt.set(id, ++commits);
      purgedNotes.set(id, {
        ...note,
        contentMarkdown: '',
        isDeleted: true,
        isPurged: true,
      } as Note);
    },
    async sync(cursor): Promise<SyncResponse> {
      await gate('sync');
      // Like the service: a full pull carries what exists, an incremental one what changed
      // since, purges included.
      const since = cursor ? Number(cursor.slice(1)) : null;
      const changed = [...changedAt]
        .filter(([, at]) => since !== null && at > since)
        .map(([id]) => notes.get(id) ?? purgedNotes.get(id))
        .filter((note): note is Note => note !== undefined);
      return {
        notebooks: [],
        tags: [],
        notes: structuredClone(since === null ? [...notes.values()] : changed),
        serverTime: `t${commits}`,
      };
    },
    listVersions: async () => [],
    restoreVersion: async (noteId) => structuredClone(existing(noteId)),
    createNotebook: async () => {
      throw new Error('not used');
    },
    updateNotebook: async () => {
      throw new Error('not used');
    },
    deleteNotebook: async () => undefined,
  };
  return service;
}
