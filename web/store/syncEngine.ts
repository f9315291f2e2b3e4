// Reconciles the local database with the note service: push the outbox, then pull by
// cursor. One run at a time; requests during a run fold into one follow-up run; failed
// runs are retried after 2, 4, 8, 16, 32, then every 60 seconds.
import type { DatabaseTurn } from './databaseTurn';
import type { Note } from './noteRecords';
import type { NoteServiceApi, NoteStore } from './ports';
import { pushOutbox } from './push';
import type { SerialLock } from './serialLock';

export const FIRST_RETRY_MS = 2_000;
export const MAX_RETRY_MS = 60_000;
export const INTERVAL_MS = 600_000;

export interface SyncCallbacks {
  onChange: () => void;
  onConflict: (noteId: string, serverNote: Note) => void;
}

export interface SyncEngineDeps {
  store: NoteStore;
  api: NoteServiceApi;
  /** The lock the note operations hold while they change notes and the outbox. */
  lock: SerialLock;
  /** Taken around each run, so that the pages of one database push and pull in turn. */
  turn?: DatabaseTurn | undefined;
  /** Where the "online" event comes from; absent outside a browser. */
  events?: EventTarget | undefined;
}

export interface SyncEngine {
  requestSync(): Promise<void>;
  resumeSync(): void;
  suspendAndWait(): Promise<void>;
  allowSync(): void;
  stopSync(): void;
  setSyncCallbacks(callbacks: SyncCallbacks): void;
  clearConflict(noteId: string): void;
}

export function createSyncEngine({
  store,
  api,
  lock,
  turn = (run) => run(),
  events,
}: SyncEngineDeps): SyncEngine {
  let inFlight: Promise<void> | null = null;
  let followUp = false;
  let stopped = false;
  let retryDelay = 0;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let intervalTimer: ReturnType<typeof setInterval> | null = null;
  const conflicted = new Set<string>();
  let callbacks: SyncCallbacks = { onChange: () => {}, onConflict: () => {} };

  const onOnline = () => void requestSync();

  async function push(): Promise<boolean> {
    try {
      const result = await pushOutbox({
        store,
        api,
        lock,
        conflicted,
        onConflict: (noteId, serverNote) => callbacks.onConflict(noteId, serverNote),
      });
      if (result.changed) callbacks.onChange();
      return result.ok;
    } catch {
      return false;
    }
  }

  async function pull(): Promise<boolean> {
    try {
      const cursor = await store.readCursor();
      const response = await api.sync(cursor ?? undefined);
      await lock.run(() => store.applySyncResponse(response));
    } catch {
      return false;
    }
    callbacks.onChange();
    return true;
  }

  function scheduleRetry(): void {
    if (retryTimer !== null || stopped) return;
    retryDelay = retryDelay === 0 ? FIRST_RETRY_MS : Math.min(retryDelay * 2, MAX_RETRY_MS);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      if (!stopped) void requestSync();
    }, retryDelay);
  }

  async function run(): Promise<void> {
    const ran = await turn(async () => [await push(), await pull()]).catch(() => [false]);
    if (ran.every(Boolean)) retryDelay = 0;
    else scheduleRetry();
  }

  function requestSync(): Promise<void> {
    if (stopped) return Promise.resolve();
    if (inFlight !== null) {
      followUp = true;
      return inFlight;
    }
    const current: Promise<void> = run().then(() => {
      if (inFlight === current) inFlight = null;
      if (followUp && !stopped) {
        followUp = false;
        void requestSync();
      }
    });
    inFlight = current;
    return current;
  }

  function halt(): void {
    stopped = true;
    followUp = false;
    if (retryTimer !== null) clearTimeout(retryTimer);
    if (intervalTimer !== null) clearInterval(intervalTimer);
    retryTimer = null;
    intervalTimer = null;
    events?.removeEventListener('online', onOnline);
  }

  return {
    requestSync,
    resumeSync() {
      stopped = false;
      void requestSync();
      events?.addEventListener('online', onOnline);
      intervalTimer ??= setInterval(() => void requestSync(), INTERVAL_MS);
    },
    async suspendAndWait() {
      halt();
      await inFlight;
    },
    allowSync() {
      stopped = false;
    },
    stopSync() {
      halt();
      conflicted.clear();
      retryDelay = 0;
    },
    setSyncCallbacks(next) {
      callbacks = next;
    },
    clearConflict(noteId) {
      conflicted.delete(noteId);
    },
  };
}
