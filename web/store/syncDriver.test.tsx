import { QueryClient } from '@tanstack/react-query';
import { renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Note } from './noteRecords';
import type { SyncCallbacks } from './syncEngine';
import {
  installSyncCallbacks,
  listenForLogout,
  useSyncDriving,
  type SyncDrivingState,
} from './syncDriver';

function driver(owner: string | null) {
  const steps: string[] = [];
  const queryClient = new QueryClient();
  queryClient.setQueryData(['notes', 'all'], ['cached']);
  const deps = {
    queryClient,
    engine: {
      resumeSync: () => void steps.push('resume'),
      stopSync: () => void steps.push('stop'),
    },
    requestPersistentStorage: async () => void steps.push('persist'),
    claim: async (userId: string, onForeignDataCleared: () => void) => {
      if (owner !== null && owner !== userId) {
        steps.push('clear');
        onForeignDataCleared();
      }
      steps.push(`claim ${userId}`);
    },
  };
  return { steps, deps, queryClient };
}

const signedIn = (isVerified: boolean, id = 'u1'): SyncDrivingState => ({
  ready: true,
  isAuthenticated: true,
  user: { id, isVerified },
});

describe('sync driving', () => {
  it('an unverified account never syncs; verifying starts sync without a reload', async () => {
    const { steps, deps } = driver('u1');
    const { rerender } = renderHook((state: SyncDrivingState) => useSyncDriving(state, deps), {
      initialProps: signedIn(false),
    });
    expect(steps).toEqual([]);
    rerender(signedIn(true));
    await waitFor(() => expect(steps).toEqual(['claim u1', 'persist', 'resume']));
  });

  it("another account's database is emptied with the query cache before syncing", async () => {
    const { steps, deps, queryClient } = driver('someone-else');
    renderHook(() => useSyncDriving(signedIn(true), deps));
    await waitFor(() => expect(steps).toEqual(['clear', 'claim u1', 'persist', 'resume']));
    expect(queryClient.getQueryData(['notes', 'all'])).toBeUndefined();
  });

  it.each<[string, SyncDrivingState]>([
    ['the user signs out', { ready: true, isAuthenticated: false, user: null }],
    [
      'a deletion clean-up is pending',
      { ready: false, isAuthenticated: true, user: { id: 'u1', isVerified: true } },
    ],
    ['another user signs in', signedIn(true, 'u2')],
  ])('sync stops when %s', async (_label, next) => {
    const { steps, deps } = driver(null);
    const { rerender } = renderHook((state: SyncDrivingState) => useSyncDriving(state, deps), {
      initialProps: signedIn(true),
    });
    await waitFor(() => expect(steps).toContain('resume'));
    rerender(next);
    expect(steps[3]).toBe('stop');
  });

  it('sync stops when the root goes away, and a claim still running then starts nothing', async () => {
    const { steps, deps } = driver(null);
    const { unmount } = renderHook(() => useSyncDriving(signedIn(true), deps));
    unmount();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(steps).toEqual(['claim u1', 'stop']);
  });
});

describe('boot wiring', () => {
  it('a change refreshes every note list and note; a conflict becomes the pending one', async () => {
    let callbacks: SyncCallbacks | undefined;
    const queryClient = new QueryClient();
    const stale = [
      ['notebooks'],
      ['notes', 'all'],
      ['note', 'n1'],
      ['tags'],
      ['trash'],
      ['versions', 'n1'],
    ];
    for (const key of stale) queryClient.setQueryData(key, 'cached');
    const pending: { id: string; server: Note }[] = [];
    installSyncCallbacks(
      { setSyncCallbacks: (next) => void (callbacks = next) },
      queryClient,
      (c) => pending.push(c),
    );
    callbacks?.onChange();
    const invalidated = stale.map((key) => queryClient.getQueryState(key)?.isInvalidated);
    expect(invalidated).toEqual([true, true, true, true, true, false]);
    const server = { id: 'n1' } as Note;
    callbacks?.onConflict('n1', server);
    expect(pending).toEqual([{ id: 'n1', server }]);
  });

  it('"korvo:logout" suspends sync and empties the query and media caches', () => {
    const steps: string[] = [];
    const queryClient = new QueryClient();
    queryClient.setQueryData(['notes', 'all'], ['cached']);
    const target = new EventTarget();
    const stop = listenForLogout(
      target,
      { suspendAndWait: async () => void steps.push('suspend') },
      queryClient,
      () => void steps.push('media'),
    );
    target.dispatchEvent(new Event('korvo:logout'));
    expect(steps).toEqual(['suspend', 'media']);
    expect(queryClient.getQueryData(['notes', 'all'])).toBeUndefined();
    stop();
    target.dispatchEvent(new Event('korvo:logout'));
    expect(steps).toHaveLength(2);
  });
});
