// One client of the note service as the web UI builds it, in node: the local note cache
// over its own fake-indexeddb factory (a separate "browser"), the real request layer
// sending through node's fetch, the sync engine and the note operations.
import { QueryClient } from '@tanstack/react-query';
import { IDBFactory } from 'fake-indexeddb';
import type { NoteApi } from '../../web/service/noteApi';
import { createRequestLayer } from '../../web/service/requestLayer';
import type { RequestEnv } from '../../web/service/requestEnv';
import { LocalWriteError } from '../../web/store/localWriteError';
import { createNoteCache, type NoteCache } from '../../web/store/noteCache';
import type { Note } from '../../web/store/noteRecords';
import { createNoteOperations, type NoteOperations } from '../../web/store/noteOperations';
import { createChainedLock } from '../../web/identity/credentialLock';
import type { DatabaseTurn } from '../../web/store/databaseTurn';
import { createSerialLock, type SerialLock } from '../../web/store/serialLock';
import { createSyncEngine, type SyncEngine } from '../../web/store/syncEngine';
import type { TestAccount } from './services';

export interface SyncClient {
  store: NoteCache;
  /** The client's "browser": another page of it opens the same database through this. */
  indexedDB: IDBFactory;
  /** While set, every local change fails as on a full disk. */
  disk: { full: boolean };
  api: NoteApi;
  lock: SerialLock;
  /** The turn the sync runs of this client's database take; held, no run stores anything. */
  turn: DatabaseTurn;
  engine: SyncEngine;
  ops: NoteOperations;
  conflicts: { id: string; server: Note }[];
}

function requestEnv(account: TestAccount, apiBase: string, store: NoteCache): RequestEnv {
  const unused = () => Promise.reject(new Error('not used by the sync client'));
  return {
    isDesktopHost: false,
    pageUrl: new URL('/', apiBase).href,
    publicNoteApi: apiBase,
    authorityUrl: 'https://localhost:7443',
    platformFetch: (url, init) => fetch(url, init),
    hostFetch: unused,
    directFetch: unused,
    currentUserId: () => account.userId,
    authEpoch: () => ({ generation: 1, accountId: account.userId }),
    boundServiceUrl: () => '',
    localVault: async () => ({ accountId: account.userId, serviceUrl: '' }),
    storedVaultUserId: () => store.readStoredUserId(),
    getNoteAccessToken: async () => account.token,
    getAccountAccessToken: async () => null,
    clearSession: async () => {},
    announceLogout: () => {},
  };
}

/** A browser's pages share its Web Locks: the sync runs of one database take turns. */
const turns = new WeakMap<IDBFactory, DatabaseTurn>();
function turnOf(indexedDB: IDBFactory): DatabaseTurn {
  const turn = turns.get(indexedDB) ?? createChainedLock();
  turns.set(indexedDB, turn);
  return turn;
}

/**
 * `serviceUrl` is the service's base (e.g. a fault proxy's url); requests go to it + "/api".
 * With `autoSync` every change asks for a run, as on a page; otherwise the test runs syncs.
 * Given `indexedDB`, the client is a second page on that browser's database.
 */
export async function createSyncClient(
  account: TestAccount,
  serviceUrl: string,
  { autoSync = false, indexedDB = new IDBFactory() as IDBFactory } = {},
): Promise<SyncClient> {
  const disk = { full: false };
  const cache = createNoteCache({ databaseName: 'korvo', indexedDB });
  const store: NoteCache = {
    ...cache,
    changeNote: (noteId, decide) =>
      disk.full
        ? Promise.reject(new LocalWriteError(new Error('QuotaExceededError')))
        : cache.changeNote(noteId, decide),
  };
  await store.claim(account.userId, () => {});
  const { noteApi } = createRequestLayer(requestEnv(account, `${serviceUrl}/api`, store));
  const lock = createSerialLock();
  const turn = turnOf(indexedDB);
  const engine = createSyncEngine({ store, api: noteApi, lock, turn });
  const conflicts: SyncClient['conflicts'] = [];
  engine.setSyncCallbacks({
    onChange: () => {},
    onConflict: (id, server) => conflicts.push({ id, server }),
  });
  const requestSync = autoSync ? engine.requestSync : async () => {};
  const ops = createNoteOperations({
    store,
    api: noteApi,
    queryClient: new QueryClient(),
    requestSync,
    lock,
    turn,
  });
  return { store, indexedDB, disk, api: noteApi, lock, turn, engine, ops, conflicts };
}
