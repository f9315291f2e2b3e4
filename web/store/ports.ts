// What the note operations and the sync engine need from the local database and from
// the note API. Passed in, so tests can give a scripted service or an in-memory store.
import type { NoteCache } from './noteCache';
import type { Note, Notebook, SyncResponse } from './noteRecords';

export type NoteStore = Pick<
  NoteCache,
  | 'getNote'
  | 'putNote'
  | 'deleteNote'
  | 'listNotes'
  | 'listTrash'
  | 'listNotebooks'
  | 'putNotebook'
  | 'listOutbox'
  | 'changeNote'
  | 'readCursor'
  | 'applySyncResponse'
>;

export interface NoteVersion {
  id: string;
  title: string;
  createdAt: string;
  length: number;
}

/** The part of the endpoint catalogue that notes and notebooks use. */
export interface NoteServiceApi {
  getNote(id: string): Promise<Note>;
  createNote(
    notebookId: string | null,
    title: string,
    contentMarkdown: string,
    format: string,
    id?: string,
  ): Promise<Note>;
  updateNote(
    id: string,
    title: string,
    contentMarkdown: string,
    tagIds: string[],
    baseCommitId: string | undefined,
    titleManual: boolean,
  ): Promise<Note>;
  renameNote(id: string, title: string): Promise<Note>;
  moveNote(id: string, notebookId: string | null): Promise<Note>;
  updateNoteFormat(id: string, format: string): Promise<Note>;
  deleteNote(id: string): Promise<unknown>;
  restoreNote(id: string): Promise<Note>;
  purgeNote(id: string): Promise<unknown>;
  sync(cursor?: string | null): Promise<SyncResponse>;
  listVersions(noteId: string): Promise<NoteVersion[]>;
  restoreVersion(noteId: string, versionId: string): Promise<Note>;
  createNotebook(name: string, parentId?: string | null): Promise<Notebook>;
  updateNotebook(
    id: string,
    name: string,
    sortOrder: number,
    parentId?: string | null,
  ): Promise<Notebook>;
  deleteNotebook(id: string): Promise<unknown>;
}
