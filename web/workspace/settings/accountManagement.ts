// Opening Korvo Account from the settings panel: a page navigation in a browser, the account
// window of the desktop host, which may hand back a request to open data management.
import { accountCenterAvailable, openAccountCenter } from '../../identity/accountCenter';
import { AUTHORITY_URL } from '../../identity/authConfig';
import { useUiFlags } from '../../prefs/ui-flags';
import { translate } from '../../prefs/translate';
import { showToast } from '../kit';

export { accountCenterAvailable };

export function manageAccount(accountId: string): void {
  openAccountCenter(AUTHORITY_URL, accountId, {
    openDataManagement: () => {
      const flags = useUiFlags.getState();
      flags.setSettingsOpen(false);
      flags.setDataManagementOpen(true);
    },
  }).catch(() => showToast(translate('profile.accountCenterError')));
}
