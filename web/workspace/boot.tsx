// The page's start, in a fixed order: the vault resolution and the service binding come
// first, the caches and the sync wiring next, and nothing is drawn before the page knows
// which local database it works on; a signed-in page also reads its notes list first.
import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { authState, connectAuthState } from '../identity/authState';
import { isDesktopHost } from '../identity/hostBridge';
import { readStoredProfile } from '../identity/storedProfile';
import { installAppEffects } from '../prefs/app-effects';
import { clearMediaCache } from '../service/media';
import { startServiceSelection } from '../service/pageStart';
import { getNoteRequestContext, noteApi, noteApiBase, noteFetch } from '../service/requests';
import { readAuthenticatedServiceUrl, webStorage } from '../service/serviceUrl';
import { getLocalVault } from '../store/localVault';
import { noteSummaries } from '../store/summariesPage';
import { setSyncCallbacks, suspendAndWait } from '../store/sync';
import { installSyncCallbacks, listenForLogout } from '../store/syncDriver';
import { noteQueries } from '../store/useNoteOperations';
import { DesktopFrame } from './chrome/DesktopFrame';
import { ErrorBoundary } from './ErrorBoundary';
import { loadNarrowExplorer } from './explorer/narrowExplorerCode';
import { readFirstList } from './firstList';
import { deletionPendingAtLoad } from './pendingDeletionCleanup';
import { createAppQueryClient } from './queryClient';
import { Root } from './Root';
import { chooseRoute } from './routeChoice';
import { drawStartSnapshot, localDay } from './startSnapshot';
import { useUiStore } from './uiStore';
import { WIDE_LAYOUT_QUERY } from './useWideLayout';

export async function boot(container: HTMLElement): Promise<void> {
  const localVault = getLocalVault();

  const vaultPublished = startServiceSelection(window, {
    noteApiBase,
    boundServiceUrl: () => readAuthenticatedServiceUrl(readStoredProfile()?.id ?? null),
    localVault,
    getNoteRequestContext,
    noteFetch,
    suspendAndWait,
  });

  const queryClient = createAppQueryClient();
  installSyncCallbacks({ setSyncCallbacks }, queryClient, (conflict) =>
    useUiStore.getState().setPendingConflict(conflict),
  );
  listenForLogout(window, { suspendAndWait }, queryClient, clearMediaCache);
  connectAuthState({
    fetchProfile: () => noteApi.me(),
    suspendSync: suspendAndWait,
    clearQueryCache: () => queryClient.clear(),
    clearMediaCache,
  });
  // Theme, language and note font follow their preferences from now on.
  installAppEffects(document);

  // Only the desktop host keeps the copy, to fill its window's first frame; a browser tab keeps
  // its start card.
  const storage = isDesktopHost ? webStorage() : null;
  const routeNow = () =>
    chooseRoute(
      window.location.pathname,
      !deletionPendingAtLoad(webStorage()),
      authState.getState().isAuthenticated,
    );
  const account = authState.getState().user?.id;
  if (storage && account !== undefined && routeNow() === 'workspace') {
    drawStartSnapshot(container, storage, {
      account,
      day: localDay(new Date()),
      lang: document.documentElement.lang,
      width: window.innerWidth,
      height: window.innerHeight,
    });
  }

  await vaultPublished;
  const route = routeNow();
  if (route === 'workspace') {
    await readFirstList({
      notes: () => noteSummaries.load(),
      notebooks: () => queryClient.prefetchQuery(noteQueries.notebooks()),
      ...(window.matchMedia(WIDE_LAYOUT_QUERY).matches ? {} : { code: loadNarrowExplorer }),
    });
  }
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <ErrorBoundary>
          {isDesktopHost ? (
            <DesktopFrame>
              <Root />
            </DesktopFrame>
          ) : (
            <Root />
          )}
        </ErrorBoundary>
      </QueryClientProvider>
    </StrictMode>,
  );
  if (storage) keepStartSnapshotAfterPaint(container, storage);
}

function keepStartSnapshotAfterPaint(container: HTMLElement, storage: Storage): void {
  requestAnimationFrame(() =>
    setTimeout(() => {
      import('./startSnapshotKeep')
        .then(({ keepPageStartSnapshot }) => keepPageStartSnapshot(container, storage))
        // Without it the next start shows its start card, as before: nothing to tell the user.
        .catch(() => undefined);
    }),
  );
}
