// The UI root's sync driving over this page's engine and database.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { useSyncDriving, type SyncDrivingState } from './syncDriver';
import { resumeSync, stopSync } from './sync';
import { requestPersistentStorage, vault } from './vault';

const engine = { resumeSync, stopSync };
const claim = (userId: string, onForeignDataCleared: () => void) =>
  vault.claim(userId, onForeignDataCleared);

export function usePageSyncDriving(state: SyncDrivingState): void {
  const queryClient = useQueryClient();
  const deps = useMemo(
    () => ({ engine, claim, requestPersistentStorage, queryClient }),
    [queryClient],
  );
  useSyncDriving(state, deps);
}
