// Rebinding the signed-in account to another note service. The page never switches in place:
// once the new service has answered and sync has stopped, the binding is written and the page
// reloads onto the new service's database and API origin.

import type { DirectInstance } from './directInstances';
import {
  normalizeServiceUrl,
  persistServiceUrl,
  PUBLIC_SERVICE_URL,
  readServiceUrl,
} from './serviceUrl';

export interface ServiceSwitch {
  /** The account the service sheet was opened for. */
  userId: string;
  /** The instances the sheet listed; only ready ones may be chosen. */
  listedInstances: readonly DirectInstance[];
  currentUserId(): string | null;
  probeService(url: string): Promise<void>;
  suspendAndWait(): Promise<void>;
  allowSync(): void;
  /** Re-checks that the page belongs to the signed-in account and yields its token. */
  getNoteRequestContext(): Promise<{ token: string | null | undefined }>;
  reload(): void;
  /** The sheet's side: close it, mark the working row ("" for public; null to clear), fail. */
  closeSheet(): void;
  markWorking(row: string | null): void;
  showFailure(): void;
}

/** A switcher that ignores a second switch while one runs (or while its page reloads). */
export function createSwitchNoteService() {
  let switching = false;

  return async function switchNoteService(target: string, sheet: ServiceSwitch): Promise<void> {
    const normalized = normalizeServiceUrl(target);
    if (normalized === undefined || switching) return;
    if (normalized === readServiceUrl(sheet.userId)) {
      sheet.closeSheet();
      return;
    }

    switching = true;
    sheet.markWorking(normalized);
    let suspended = false;
    try {
      await sheet.probeService(normalized === '' ? PUBLIC_SERVICE_URL : normalized);
      await sheet.suspendAndWait();
      suspended = true;
      const { token } = await sheet.getNoteRequestContext();
      const offered = sheet.listedInstances.some(
        (instance) => instance.status === 'ready' && instance.baseUrl === normalized,
      );
      if (sheet.currentUserId() !== sheet.userId || !token || (normalized !== '' && !offered)) {
        throw new Error('The service switch is no longer valid.');
      }
      persistServiceUrl(normalized, sheet.userId);
      sheet.reload();
    } catch {
      if (suspended) sheet.allowSync();
      sheet.markWorking(null);
      sheet.showFailure();
      switching = false;
    }
  };
}

/** The page's switcher, used by the service sheet of the settings panel. */
export const switchNoteService = createSwitchNoteService();
