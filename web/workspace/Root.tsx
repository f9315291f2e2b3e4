// The root component: decides which screen the user sees and drives what depends on who is
// signed in (sync, profile refresh, preferences from the profile, the data-management link).
import { useEffect } from 'react';
import { authEpoch } from '../identity/accountAuth';
import { AuthCallbackScreen } from '../identity/AuthCallbackScreen';
import { useAuthState } from '../identity/authState';
import { SignInScreen } from '../identity/SignInScreen';
import { seedPreferencesFromProfile } from '../prefs/profile-seed';
import { useUiFlags } from '../prefs/ui-flags';
import { noteApi } from '../service/requests';
import { usePageSyncDriving } from '../store/usePageSyncDriving';
import { readDataManagementLink } from './dataManagementLink';
import { ConfirmHost, ToastHost } from './kit';
import { useDeletionCleanup } from './pendingDeletionCleanup';
import { AUTH_CALLBACK_PATH, chooseRoute } from './routeChoice';
import { useWideLayout } from './useWideLayout';
import { DeletionCleanupFailed } from './settings/DeletionCleanupFailed';
import { DeletionNoticeHost } from './settings/DeletionNoticeHost';
import { DataManagementDialog } from './settings/DataManagementDialog';
import { SettingsPanel } from './settings/SettingsPanel';
import { OutdatedDatabaseNotice } from './sync/OutdatedDatabaseNotice';
import { TrashDialog } from './trash/TrashDialog';
import { Workspace } from './Workspace';

export function Root() {
  const { user, isAuthenticated, updateUser, logout } = useAuthState();
  const wide = useWideLayout();
  const path = window.location.pathname;
  const userId = user?.id ?? null;
  // An interrupted account deletion is finished before anything else is shown.
  const cleanup = useDeletionCleanup(userId);
  const { ready } = cleanup;

  useEffect(() => {
    if (user) seedPreferencesFromProfile(user);
    // Only a change of user re-applies the profile; later choices in settings hold.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  usePageSyncDriving({ ready, isAuthenticated, user });

  useEffect(() => {
    if (!ready || !isAuthenticated) return;
    let cancelled = false;
    const epoch = authEpoch();
    noteApi
      .me()
      .then((profile) => (cancelled ? undefined : updateUser(profile, epoch)))
      .catch(() => {
        // The stored profile stays as it is.
      });
    return () => {
      cancelled = true;
    };
  }, [ready, isAuthenticated, updateUser]);

  useEffect(() => {
    if (!isAuthenticated || userId === null || path === AUTH_CALLBACK_PATH) return;
    const link = readDataManagementLink(window.location.href, userId);
    if (link.cleanedUrl === null) return;
    window.history.replaceState(window.history.state, '', link.cleanedUrl);
    if (link.open) useUiFlags.getState().setDataManagementOpen(true);
  }, [path, isAuthenticated, userId]);

  switch (chooseRoute(path, ready, isAuthenticated)) {
    case 'callback':
      return (
        <>
          <AuthCallbackScreen />
          <ToastHost />
        </>
      );
    case 'busy':
      return cleanup.failed ? (
        <DeletionCleanupFailed
          onRetry={cleanup.retry}
          onSignOut={isAuthenticated ? () => void logout() : undefined}
        />
      ) : (
        <div className="min-h-dvh bg-canvas" aria-busy="true" />
      );
    case 'workspace':
      return (
        <>
          <Workspace wide={wide} />
          <ToastHost />
          <ConfirmHost />
          <SettingsPanel />
          <DataManagementDialog />
          <TrashDialog />
          <DeletionNoticeHost />
          <OutdatedDatabaseNotice />
        </>
      );
    case 'signIn':
      return (
        <>
          <SignInScreen />
          <ToastHost />
          <ConfirmHost />
          <DeletionNoticeHost />
        </>
      );
  }
}
