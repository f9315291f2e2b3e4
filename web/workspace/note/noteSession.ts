// The text of the open note between the screen and the local database: which note it belongs
// to, what was last saved, the revision it is based on, the timed save, and the saves made
// when the user leaves. Kept apart from React so its timing can be tested on its own.
import type { Note } from '../../store/noteRecords';
import type { SaveNoteInput } from '../../store/noteOperations';
import type { SaveBase } from '../../store/outboxRules';
import { autosaveDelay } from './autosave';

export const SAVED_SHOWN_MS = 2_200;

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'failed';

export interface SessionSnapshot {
  noteId: string | null;
  text: string;
  status: SaveStatus;
  /** Counts the times the text was replaced from outside (a pull, a restore, an answer). */
  replaced: number;
}

/**
 * What the screen shows around the text: the same object while only the text changes, so
 * that typing renders nothing but what shows the text.
 */
export type ScreenState = Omit<SessionSnapshot, 'text'>;

export interface NoteSessionDeps {
  /** Stores the text locally; rejects when the local database refused it. */
  save(input: SaveNoteInput): Promise<unknown>;
  requestSync(): void;
  /** Whether a conflict of the note waits for the user's answer. */
  isHeld(noteId: string): boolean;
  /** Makes the screen hand over at once a change it shows but has not reported yet. */
  writePending(): void;
  now?: () => number;
}

interface Loaded {
  id: string;
  /** What the local database holds as far as this screen knows: loaded or last saved. */
  saved: string;
  base: SaveBase;
  tagIds: string[];
}

const baseOf = (note: Note): SaveBase => ({
  commitId: note.commitId,
  contentMarkdown: note.contentMarkdown,
  title: note.title,
});

export function createNoteSession(deps: NoteSessionDeps) {
  const now = deps.now ?? Date.now;
  const listeners = new Set<() => void>();
  let loaded: Loaded | null = null;
  let text = '';
  let firstChangeAt: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let savedTimer: ReturnType<typeof setTimeout> | null = null;
  let running = 0;
  let status: SaveStatus = 'idle';
  let replaced = 0;
  // Saves the database refused, newest per note: shown until a later save of that note or a
  // retry goes through, and brought back into the screen when the note is opened again.
  const failures = new Map<string, SaveNoteInput>();
  const newest = new Map<string, SaveNoteInput>();
  let snapshot: SessionSnapshot = { noteId: null, text, status, replaced };
  let screen: ScreenState = { noteId: null, status, replaced };

  function emit(): void {
    const noteId = loaded?.id ?? null;
    snapshot = { noteId, text, status, replaced };
    if (screen.noteId !== noteId || screen.status !== status || screen.replaced !== replaced)
      screen = { noteId, status, replaced };
    for (const listener of [...listeners]) listener();
  }

  function setStatus(next: SaveStatus): void {
    if (savedTimer !== null) clearTimeout(savedTimer);
    savedTimer = null;
    status = failures.size > 0 && next !== 'saving' ? 'failed' : next;
    if (status === 'saved') {
      savedTimer = setTimeout(() => {
        savedTimer = null;
        setStatus('idle');
        emit();
      }, SAVED_SHOWN_MS);
    }
  }

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function store(input: SaveNoteInput): Promise<void> {
    // Saves of one note go through in order; only the newest one's outcome says whether the
    // note's text is in the database.
    newest.set(input.id, input);
    running += 1;
    setStatus('saving');
    emit();
    const settle = (stored: boolean) => {
      if (newest.get(input.id) === input) {
        newest.delete(input.id);
        if (stored) failures.delete(input.id);
        else failures.set(input.id, input);
      }
      running -= 1;
      setStatus(running > 0 ? 'saving' : stored ? 'saved' : 'failed');
      emit();
    };
    return deps.save(input).then(
      () => settle(true),
      () => settle(false),
    );
  }

  function saveText(force = false): Promise<void> | null {
    if (loaded === null || (!force && text === loaded.saved)) return null;
    cancelTimer();
    firstChangeAt = null;
    loaded.saved = text;
    return store({
      id: loaded.id,
      contentMarkdown: text,
      tagIds: loaded.tagIds,
      base: loaded.base,
    });
  }

  function schedule(): void {
    if (loaded === null) return;
    if (text === loaded.saved) {
      firstChangeAt = null;
      cancelTimer();
      return;
    }
    if (deps.isHeld(loaded.id)) {
      cancelTimer();
      return;
    }
    firstChangeAt ??= now();
    cancelTimer();
    timer = setTimeout(
      () => {
        timer = null;
        void saveText();
      },
      autosaveDelay(text.length, firstChangeAt, now()),
    );
  }

  /** The run must find the save's outbox entry, so it is asked for once the save is stored. */
  function syncAfter(saving: Promise<void> | null): void {
    if (saving === null) deps.requestSync();
    else void saving.then(deps.requestSync);
  }

  function load(note: Note): void {
    const failed = failures.get(note.id);
    loaded = { id: note.id, saved: note.contentMarkdown, base: baseOf(note), tagIds: note.tagIds };
    text = failed?.contentMarkdown ?? note.contentMarkdown;
    firstChangeAt = null;
    cancelTimer();
  }

  /** The same note came again from the query: after a save of ours, a push or a pull. */
  function refresh(current: Loaded, note: Note): boolean {
    if (note.contentMarkdown === current.saved) {
      // Our own text, possibly on a newer revision that a push made of it.
      current.base = baseOf(note);
      current.tagIds = note.tagIds;
      return false;
    }
    // A stale read of the record before our save reached it carries no new revision.
    if (note.commitId === current.base.commitId || deps.isHeld(current.id)) return false;
    if (text !== current.saved) return false; // unsaved text: its save is based on current.base
    text = note.contentMarkdown;
    current.saved = note.contentMarkdown;
    current.base = baseOf(note);
    current.tagIds = note.tagIds;
    replaced += 1;
    return true;
  }

  return {
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: (): SessionSnapshot => snapshot,
    getScreen: (): ScreenState => screen,

    /**
     * The query's note for the selection (null: nothing selected or unreadable). A different
     * note than the loaded one is loaded; the loaded one is left first.
     */
    receive(note: Note | null): void {
      deps.writePending();
      if (loaded !== null && note !== null && note.id === loaded.id) {
        if (refresh(loaded, note)) emit();
        return;
      }
      if (loaded !== null) this.leave();
      if (note === null) {
        loaded = null;
        text = '';
      } else {
        load(note);
      }
      emit();
    },

    setText(next: string): void {
      if (next === text) return;
      text = next;
      schedule();
      emit();
    },

    /** Leaving the note (another note, the back action): unsaved text is saved, then synced. */
    leave(): void {
      syncAfter(saveText());
    },

    /** The page is hidden or unloaded: save unless the note waits for a conflict answer. */
    hide(): Promise<void> | null {
      const saving = loaded !== null && !deps.isHeld(loaded.id) ? saveText() : null;
      syncAfter(saving);
      return saving;
    },

    /** The text is replaced by a version of the note the database already holds. */
    replace(note: Note): void {
      if (loaded === null || loaded.id !== note.id) return;
      cancelTimer();
      firstChangeAt = null;
      loaded.saved = note.contentMarkdown;
      loaded.base = baseOf(note);
      loaded.tagIds = note.tagIds;
      text = note.contentMarkdown;
      replaced += 1;
      emit();
    },

    /** "Keep mine": the screen's text goes over the service's version, based on it. */
    keepMine(server: Note): Promise<void> | null {
      if (loaded === null || loaded.id !== server.id) return null;
      loaded.base = baseOf(server);
      loaded.tagIds = server.tagIds;
      return saveText(true);
    },

    /** Saves the loaded note's text now when it differs (for example before a restore). */
    flush(): Promise<void> | null {
      deps.writePending();
      return saveText();
    },

    /** Stores a change of a note that is no longer on screen (an upload that ended late). */
    saveElsewhere: (input: SaveNoteInput): Promise<void> => store(input),

    retry(): void {
      for (const input of [...failures.values()]) void store(input);
    },

    /** The text the screen shows for the note, when it is loaded. */
    textOf(noteId: string): string | null {
      deps.writePending();
      return loaded?.id === noteId ? text : null;
    },
  };
}

export type NoteSession = ReturnType<typeof createNoteSession>;
