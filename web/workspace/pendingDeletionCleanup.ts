// The page's start-up clean-up of an interrupted account deletion, run by the root while the
// deletion marker is present, and again when the signed-in user changes.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { accountAuth } from '../identity/accountAuth';
import { authState } from '../identity/authState';
import { removeStoredProfile } from '../identity/storedProfile';
import { DELETION_MARKER_KEY } from '../service/dataDeletion';
import { cleanUpInterruptedDeletion, type CleanupOutcome } from '../service/dataDeletionCleanup';
import { noteApi } from '../service/requests';
import { webStorage } from '../service/serviceUrl';
import { getLocalVault } from '../store/localVault';
import { findAccountDatabases, vault } from '../store/vault';
import { AUTH_CALLBACK_PATH } from './routeChoice';
import { showDeletionNotice } from './settings/deletionNotice';

export { DELETION_MARKER_KEY };
export type { CleanupOutcome, DeletionNotice } from '../service/dataDeletionCleanup';

/** Whether a deletion marker is present; its mere presence marks a deletion as pending. */
export function deletionPendingAtLoad(storage: Storage | null): boolean {
  try {
    return storage?.getItem(DELETION_MARKER_KEY) != null;
  } catch {
    return false;
  }
}

let running: Promise<CleanupOutcome> | null = null;

/** One clean-up at a time: a second caller (a re-run effect) shares the one in flight. */
export function resumeInterruptedDeletion(clearQueryCache: () => void): Promise<CleanupOutcome> {
  running ??= runCleanup(clearQueryCache).finally(() => {
    running = null;
  });
  return running;
}

function runCleanup(clearQueryCache: () => void): Promise<CleanupOutcome> {
  return cleanUpInterruptedDeletion({
    storage: webStorage(),
    signedInUserId: () => {
      const { user, isAuthenticated } = authState.getState();
      return isAuthenticated && user ? user.id : null;
    },
    generation: () => accountAuth.authEpoch().generation,
    findAccountDatabases,
    localVault: getLocalVault,
    clearDatabase: (name) => vault.clearNamedDatabase(name),
    clearSessionAfterProductDeletion: async (accountId) => {
      await accountAuth.clearSessionAfterProductDeletion(accountId, () => removeStoredProfile());
      // The profile belonged to the deleted account; the root shows the sign-in screen.
      if (authState.getState().user?.id === accountId) {
        authState.setState({ user: null, isAuthenticated: false });
      }
    },
    clearQueryCache,
    claimVault: (accountId) => vault.claim(accountId, clearQueryCache),
    deleteRemote: () => noteApi.deleteAppData(),
  });
}

export interface DeletionCleanupState {
  /** False while an interrupted deletion holds the workspace back. */
  ready: boolean;
  /** The last attempt failed; the user may try again or sign out. */
  failed: boolean;
  retry(): void;
}

/**
 * The root's gate: runs the clean-up while a marker is present, at start and again when the
 * signed-in user changes (the account of a remote deletion left over may just have signed in).
 */
export function useDeletionCleanup(userId: string | null): DeletionCleanupState {
  const queryClient = useQueryClient();
  const [ready, setReady] = useState(() => !deletionPendingAtLoad(webStorage()));
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [seenUser, setSeenUser] = useState(userId);
  if (seenUser !== userId) {
    setSeenUser(userId);
    if (ready && deletionPendingAtLoad(webStorage())) setReady(false);
  }

  useEffect(() => {
    // The callback page is finishing a sign-in; the page it leads to runs the clean-up.
    if (ready || window.location.pathname === AUTH_CALLBACK_PATH) return undefined;
    let cancelled = false;
    resumeInterruptedDeletion(() => queryClient.clear()).then(
      (outcome) => {
        if (cancelled) return;
        if (outcome.notice) showDeletionNotice(outcome.notice);
        setFailed(!outcome.completed);
        if (outcome.completed) setReady(true);
      },
      () => {
        if (!cancelled) setFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [ready, userId, attempt, queryClient]);

  return {
    ready,
    failed,
    retry: () => {
      setFailed(false);
      setAttempt((count) => count + 1);
    },
  };
}
