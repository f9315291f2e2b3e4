// The notes list kept in memory: one read of the local notes at first use, then only the notes
// the store reports as changed are read again. Lists, buckets and search all work from here,
// with the lower-cased title and preview computed once per note rather than per keystroke.
import { toSummary } from './derive';
import type { NoteChange } from './noteChanges';
import type { Note, NoteSummary } from './noteRecords';

export interface ListedNote extends NoteSummary {
  readonly titleLower: string;
  readonly previewLower: string;
  /** `updatedAt` in milliseconds; NaN when it cannot be read. */
  readonly time: number;
}

export interface SummarySnapshot {
  /** False until the first read has finished. */
  readonly loaded: boolean;
  /** Notes not in the trash, newest `updatedAt` first, ties by ascending id. */
  readonly notes: readonly ListedNote[];
  /** When the notes were last read (milliseconds): the "now" of the date buckets. */
  readonly readAt: number;
}

export interface SummaryCacheDeps {
  listNotes(): Promise<Note[]>;
  getNote(id: string): Promise<Note | null>;
  subscribe(listener: (change: NoteChange) => void): () => void;
  now?: () => number;
}

/** Past this many changed notes (a large pull) one full read is cheaper than reading each. */
const FULL_READ_THRESHOLD = 200;

export function toListedNote(note: Note): ListedNote {
  const summary = toSummary(note);
  return {
    ...summary,
    titleLower: (summary.title ?? '').toLowerCase(),
    previewLower: summary.preview.toLowerCase(),
    time: Date.parse(summary.updatedAt),
  };
}

function newestFirst(a: ListedNote, b: ListedNote): number {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt < b.updatedAt ? 1 : -1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** Where `note` goes in notes ordered by `newestFirst` (ids are unique, so there is one place). */
function insertionPoint(notes: readonly ListedNote[], note: ListedNote): number {
  let low = 0;
  let high = notes.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    const other = notes[middle];
    if (other !== undefined && newestFirst(other, note) < 0) low = middle + 1;
    else high = middle;
  }
  return low;
}

export function createSummaryCache(deps: SummaryCacheDeps) {
  const now = deps.now ?? Date.now;
  const byId = new Map<string, ListedNote>();
  const listeners = new Set<() => void>();
  let snapshot: SummarySnapshot = { loaded: false, notes: [], readAt: now() };
  let started = false;
  let pending: Set<string> | 'all' | null = null;
  let draining: Promise<void> | null = null;

  // After a full read the notes are sorted; after a few changed notes (a save while typing) only
  // those leave and re-enter the ordered list, instead of sorting ten thousand again.
  function publish(loaded: boolean, changed: readonly string[] | null): void {
    let notes: ListedNote[];
    if (changed === null) notes = [...byId.values()].sort(newestFirst);
    else {
      const ids = new Set(changed);
      notes = snapshot.notes.filter((listed) => !ids.has(listed.id));
      for (const id of ids) {
        const listed = byId.get(id);
        if (listed !== undefined) notes.splice(insertionPoint(notes, listed), 0, listed);
      }
    }
    snapshot = { loaded, notes, readAt: now() };
    for (const listener of [...listeners]) listener();
  }

  async function readAll(): Promise<void> {
    const notes = await deps.listNotes();
    byId.clear();
    for (const note of notes) if (!note.isDeleted) byId.set(note.id, toListedNote(note));
  }

  async function readSome(ids: readonly string[]): Promise<void> {
    const notes = await Promise.all(ids.map((id) => deps.getNote(id)));
    ids.forEach((id, index) => {
      const note = notes[index];
      if (note && !note.isDeleted) byId.set(id, toListedNote(note));
      else byId.delete(id);
    });
  }

  // Reads run one after another; a change reported while a read runs is read after it, so a
  // read that began before a write can never leave the older copy in place.
  async function run(): Promise<void> {
    try {
      while (pending !== null) {
        const work = pending;
        pending = null;
        if (work === 'all' || work.size > FULL_READ_THRESHOLD) {
          await readAll();
          publish(true, null);
        } else {
          const ids = [...work];
          await readSome(ids);
          publish(true, ids);
        }
      }
    } finally {
      draining = null;
    }
  }

  function drain(): Promise<void> {
    if (draining === null && pending !== null) draining = run();
    return draining ?? Promise.resolve();
  }

  function note(change: NoteChange): void {
    if (!started) return;
    if (change === 'all' || pending === 'all') pending = 'all';
    else {
      pending ??= new Set();
      for (const id of change) pending.add(id);
    }
    void drain();
  }

  deps.subscribe(note);

  function start(): Promise<void> {
    if (!started) {
      started = true;
      pending = 'all';
    }
    return drain();
  }

  return {
    getSnapshot: (): SummarySnapshot => snapshot,
    /** The first subscriber starts the one full read. */
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      void start();
      return () => {
        listeners.delete(listener);
      };
    },
    /** Starts the one full read before anything subscribes, so that a list shown at once has
     *  its notes in its first render; settles once the reads in flight are applied. */
    load: start,
    /** Reads every note again (pull to refresh); settles once the read is applied. */
    reload(): Promise<void> {
      started = true;
      pending = 'all';
      return drain();
    },
  };
}

export type SummaryCache = ReturnType<typeof createSummaryCache>;
