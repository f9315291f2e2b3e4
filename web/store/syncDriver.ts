// How the UI root drives the sync engine: the callbacks installed at boot, the logout
// listener, and the effect that claims the database and runs sync while the user may sync.
import type { QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { Note } from './noteRecords';
import { queryKeys } from './queryKeys';
import type { SyncEngine } from './syncEngine';

const CHANGED_KEYS = [
  queryKeys.notebooks,
  queryKeys.notes,
  queryKeys.notePrefix,
  queryKeys.tags,
  queryKeys.trash,
  queryKeys.refused,
];

/** Boot: every change the engine reports refreshes the lists; a conflict goes to the note screen. */
export function installSyncCallbacks(
  engine: Pick<SyncEngine, 'setSyncCallbacks'>,
  queryClient: QueryClient,
  setPendingConflict: (conflict: { id: string; server: Note }) => void,
): void {
  engine.setSyncCallbacks({
    onChange: () => {
      for (const queryKey of CHANGED_KEYS) void queryClient.invalidateQueries({ queryKey });
    },
    onConflict: (id, server) => setPendingConflict({ id, server }),
  });
}

/** Boot: a dropped session stops sync and empties the caches; the local database stays. */
export function listenForLogout(
  target: EventTarget,
  engine: Pick<SyncEngine, 'suspendAndWait'>,
  queryClient: QueryClient,
  clearMediaCache: () => void | Promise<void>,
): () => void {
  const onLogout = () => {
    void engine.suspendAndWait();
    void clearMediaCache();
    queryClient.clear();
  };
  target.addEventListener('korvo:logout', onLogout);
  return () => target.removeEventListener('korvo:logout', onLogout);
}

export interface SyncDrivingState {
  ready: boolean;
  isAuthenticated: boolean;
  user: { id: string; isVerified?: boolean } | null;
}

export interface SyncDrivingDeps {
  engine: Pick<SyncEngine, 'resumeSync' | 'stopSync'>;
  /** Empties a database another account owns (calling `onForeignDataCleared`), then stores the user. */
  claim(userId: string, onForeignDataCleared: () => void): Promise<void>;
  requestPersistentStorage(): Promise<void>;
  queryClient: QueryClient;
}

/** The user id that may sync now, or null: signed in, verified, and no deletion clean-up pending. */
export function syncingUserId({ ready, isAuthenticated, user }: SyncDrivingState): string | null {
  if (!ready || !isAuthenticated || user?.isVerified !== true || user.id === '') return null;
  return user.id;
}

export function useSyncDriving(state: SyncDrivingState, deps: SyncDrivingDeps): void {
  const userId = syncingUserId(state);
  const { engine, claim, requestPersistentStorage, queryClient } = deps;
  useEffect(() => {
    if (userId === null) return;
    let cancelled = false;
    void (async () => {
      try {
        await claim(userId, () => queryClient.clear());
      } catch {
        // Another account's data could not be cleared: never sync into it.
        return;
      }
      if (cancelled) return;
      void requestPersistentStorage();
      engine.resumeSync();
    })();
    return () => {
      cancelled = true;
      engine.stopSync();
    };
  }, [userId, engine, claim, requestPersistentStorage, queryClient]);
}
