// The data-management dialog's steps, bound to this page: its sync engine, local database,
// session and note service.
import { accountAuth } from '../../identity/accountAuth';
import { authState } from '../../identity/authState';
import { removeStoredProfile } from '../../identity/storedProfile';
import {
  removeDeletionMarker,
  runDataDeletion,
  writeDeletionMarker,
} from '../../service/dataDeletion';
import {
  downloadThroughLink,
  exportEverything,
  type SaveFilePicker,
} from '../../service/dataExport';
import { noteApi } from '../../service/requests';
import { getLocalVault } from '../../store/localVault';
import { resumeSync, suspendAndWait } from '../../store/sync';
import { vault } from '../../store/vault';

declare global {
  interface Window {
    showSaveFilePicker?: SaveFilePicker;
  }
}

export function exportFromPage(): Promise<void> {
  const picker = window.showSaveFilePicker?.bind(window);
  return exportEverything({
    picker,
    exportVaultTo: (writable) => noteApi.exportVaultTo(writable),
    exportVault: () => noteApi.exportVault(),
    download: downloadThroughLink,
    now: () => new Date(),
  });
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
