// The data-management dialog's steps, bound to this page: its sync engine, local database,
// session and note service.
import { accountAuth } from '../../identity/accountAuth';
import { authState } from '../../identity/authState';
import { hostInvoke, hostListen, isDesktopHost } from '../../identity/hostBridge';
import { removeStoredProfile } from '../../identity/storedProfile';
import {
  removeDeletionMarker,
  runDataDeletion,
  writeDeletionMarker,
} from '../../service/dataDeletion';
import {
  downloadThroughLink,
  exportEverything,
  exportFileName,
  type SaveFilePicker,
} from '../../service/dataExport';
import {
  cancelHostExport,
  exportThroughHost,
  streamArchiveThroughHost,
  type ExportProgress,
} from '../../service/dataExportHost';
import { getNoteRequestContext, noteApi } from '../../service/requests';
import { readAuthenticatedServiceUrl } from '../../service/serviceUrl';
import { getLocalVault } from '../../store/localVault';
import { resumeSync, suspendAndWait } from '../../store/sync';
import { vault } from '../../store/vault';

declare global {
  interface Window {
    showSaveFilePicker?: SaveFilePicker;
  }
}

/**
 * The desktop host streams the archive into the file itself; a Direct-bound account's
 * requests go through the encrypted channel instead, which only the page speaks.
 */
function hostCanExport(): boolean {
  const userId = authState.getState().user?.id ?? null;
  return isDesktopHost && userId !== null && readAuthenticatedServiceUrl(userId) === '';
}

/** The cancel of a running export the page streams to the host itself. */
let pageStreamedExport: AbortController | null = null;

export async function exportFromPage(onProgress: (progress: ExportProgress) => void) {
  if (hostCanExport()) {
    const context = await getNoteRequestContext();
    const headers: [string, string][] = context.token
      ? [['Authorization', `Bearer ${context.token}`]]
      : [];
    // Nothing received yet, but the export is under way and may be cancelled.
    onProgress({ received: 0, total: null });
    await exportThroughHost(
      { invoke: hostInvoke, listen: hostListen },
      { url: `${context.base}/export`, headers },
      exportFileName(),
      onProgress,
    );
    return;
  }
  if (isDesktopHost) {
    // The webview has neither a save-file picker nor download handling: the page fetches the
    // archive through its channel and hands it to the host as it arrives, which saves it where
    // the user chooses.
    const controller = new AbortController();
    pageStreamedExport = controller;
    try {
      await streamArchiveThroughHost(
        { invoke: hostInvoke },
        exportFileName(),
        (writable, signal) => noteApi.exportVaultTo(writable, signal),
        onProgress,
        controller.signal,
      );
    } finally {
      if (pageStreamedExport === controller) pageStreamedExport = null;
    }
    return;
  }
  const picker = window.showSaveFilePicker?.bind(window);
  await exportEverything({
    picker,
    exportVaultTo: (writable) => noteApi.exportVaultTo(writable),
    exportVault: () => noteApi.exportVault(),
    download: downloadThroughLink,
    now: () => new Date(),
  });
}

/** Ends an export the desktop host is saving; the browser's paths have their own controls. */
export async function cancelExportFromPage(): Promise<void> {
  if (hostCanExport()) await cancelHostExport({ invoke: hostInvoke });
  else pageStreamedExport?.abort();
}

export async function deleteEverythingFromPage(): Promise<void> {
  const user = authState.getState().user;
  const generation = accountAuth.authEpoch().generation;
  const localVault = await getLocalVault();
  await runDataDeletion(
    {
      suspendAndWait,
      resumeSync,
      deleteRemote: () => noteApi.deleteAppData(),
      clearLocalData: () => vault.clearLocalData(),
      clearAuth: async (accountId) => {
        await accountAuth.clearSessionAfterProductDeletion(accountId, () => removeStoredProfile());
      },
      markDeletionPending: (marker) => writeDeletionMarker(localStorage, marker),
      completeDeletionCleanup: () => removeDeletionMarker(localStorage),
    },
    { userId: user?.id ?? null, vault: localVault, generation },
  );
}
