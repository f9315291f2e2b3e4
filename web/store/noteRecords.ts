// Record shapes of the local note cache, shared by the whole web UI. The note service speaks the
// same field names, and records that come from it are stored as received (extra fields kept).

export type NoteFormat = 'txt' | 'md';

export interface Note {
  id: string;
  /** null: the note sits at the root, outside any notebook. */
  notebookId: string | null;
  title: string;
  /** true when the user chose the title; false when it is derived from the content. */
  titleManual: boolean;
  format: NoteFormat;
  contentMarkdown: string;
  contentHtml: string | null;
  tagIds: string[];
  /** ISO 8601 UTC with milliseconds (24 characters); lists order by comparing these strings. */
  updatedAt: string;
  isDeleted: boolean;
  /** The service's revision id; "" until the service has assigned one. */
  commitId: string;
}

/** What lists show of a note; derived from a Note, never stored. */
export interface NoteSummary {
  id: string;
  notebookId: string | null;
  title: string;
  format: NoteFormat;
  preview: string;
  tagIds: string[];
  updatedAt: string;
  isDeleted: boolean;
}

export interface Notebook {
  id: string;
  name: string;
  parentId: string | null;
  sortOrder: number;
  updatedAt: string;
  isDeleted: boolean;
}

export interface Tag {
  id: string;
  name: string;
}

/** Why the service turned an entry down for good; the entry waits for the user's choice. */
export interface Refusal {
  status: number;
  message: string;
}

interface OutboxEntryBase {
  opId: string;
  noteId: string;
  /** Milliseconds since the epoch when queued: the push order. */
  at: number;
  /** Set when the service refused the entry in a way retrying cannot change; never sent again as is. */
  refused?: Refusal;
}

export type OutboxEntry = OutboxEntryBase &
  (
    | {
        kind: 'note-create';
        notebookId: string | null;
        title: string;
        contentMarkdown: string;
        format: NoteFormat;
        /** Set before the entry is first sent: from then on the service may have the note. */
        sent?: boolean;
      }
    | {
        kind: 'note-edit';
        title: string;
        titleManual: boolean;
        contentMarkdown: string;
        tagIds: string[];
        /** Left out when the local note had no commit id yet. */
        baseCommitId?: string;
        /**
         * The text and title the note had at `baseCommitId`; kept locally, never sent. They let
         * the sync engine tell a revision made by this client's own move, rename or restore
         * from someone else's change.
         */
        baseContent?: string;
        baseTitle?: string;
      }
    | { kind: 'note-move'; notebookId: string | null }
    | { kind: 'note-format'; format: NoteFormat }
    | { kind: 'note-rename'; title: string }
    | { kind: 'note-delete' | 'note-restore' | 'note-purge' }
    /**
     * Not a change of the user's: the service's current copy is to be fetched and stored, since
     * the one stored here may be behind (it stood in while the service could not be reached).
     */
    | { kind: 'note-refetch' }
  );

export type OutboxKind = OutboxEntry['kind'];

/** Nothing in the app writes drafts yet; the store is only kept and cleared. */
export type NoteDraft = unknown;

/** The body of GET /sync. */
export interface SyncResponse {
  notebooks: Notebook[];
  tags: Tag[];
  notes: Note[];
  serverTime: string;
}

/** A fresh outbox id: a random UUID, or time and randomness where UUIDs are unavailable. */
export function createOpId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}
