// What the settings panel reaches outside the workspace, bound to this page.
import { accountAuth } from '../../identity/accountAuth';
import { readStoredProfile } from '../../identity/storedProfile';
import { discoverDirectInstances, type DirectInstance } from '../../service/directInstances';
import { probeService } from '../../service/probeService';
import { getNoteRequestContext, noteFetch } from '../../service/requests';
import { switchNoteService, type ServiceSwitch } from '../../service/switchNoteService';
import { allowSync, suspendAndWait } from '../../store/sync';

const currentUserId = () => readStoredProfile()?.id ?? null;

export function discoverInstances(accountId: string): Promise<DirectInstance[]> {
  return discoverDirectInstances(
    (url, init) => noteFetch(url, init),
    accountId,
    () => accountAuth.getNoteAccessToken(),
    currentUserId,
  );
}

export type SheetSide = Pick<ServiceSwitch, 'closeSheet' | 'markWorking' | 'showFailure'>;

export function switchService(
  target: string,
  userId: string,
  listedInstances: readonly DirectInstance[],
  side: SheetSide,
): Promise<void> {
  return switchNoteService(target, {
    ...side,
    userId,
    listedInstances,
    currentUserId,
    probeService: (url) => probeService(url, (address, init) => noteFetch(address, init)),
    suspendAndWait,
    allowSync,
    getNoteRequestContext,
    reload: () => window.location.reload(),
  });
}
