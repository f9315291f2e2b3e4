// The page's one sync engine, over this page's local database and request layer.
import { noteApi } from '../service/requests';
import { createDatabaseTurn } from './databaseTurn';
import { createSerialLock } from './serialLock';
import { createSyncEngine } from './syncEngine';
import { vault, vaultDatabaseName } from './vault';

/** Shared by the note operations and the engine of this page. */
export const noteChangeLock = createSerialLock();
/** Shared by the note operations and the engine of every page of this database. */
export const noteSyncTurn = createDatabaseTurn(vaultDatabaseName);

const engine = createSyncEngine({
  store: vault,
  api: noteApi,
  lock: noteChangeLock,
  turn: noteSyncTurn,
  events: typeof window === 'undefined' ? undefined : window,
});

export const {
  requestSync,
  resumeSync,
  suspendAndWait,
  allowSync,
  stopSync,
  setSyncCallbacks,
  clearConflict,
} = engine;
