// A desktop page's request environment for one signed-in account on the public service,
// with the real local services behind it. Node's fetch stands in for the host's client.

import type { RequestEnv } from '../../web/service/requestEnv';
import { AUTHORITY_URL, SERVICE_URL, type TestAccount } from './serviceAccounts';

export function desktopPage(account: TestAccount, accountToken = account.token('account')) {
  const noteToken = account.token();
  const id = account.accountId;
  /** Every URL the page sent, in order. */
  const sent: string[] = [];
  const cleared: string[] = [];
  let logouts = 0;
  const env: RequestEnv = {
    isDesktopHost: true,
    pageUrl: 'korvo://localhost/',
    publicNoteApi: `${SERVICE_URL}/api`,
    authorityUrl: AUTHORITY_URL,
    platformFetch: (url, init) => fetch(url, init),
    // Node's fetch with redirect "error" stands in for the host client at zero redirections.
    hostFetch: (url, init) => {
      sent.push(url);
      return fetch(url, init);
    },
    // The account is bound to the public service, so nothing goes the Direct way.
    directFetch: () => Promise.reject(new Error('This account is not bound to a Direct instance.')),
    currentUserId: () => id,
    authEpoch: () => ({ generation: 1, accountId: id }),
    boundServiceUrl: () => '',
    localVault: async () => ({ accountId: id, serviceUrl: '' }),
    storedVaultUserId: async () => id,
    getNoteAccessToken: async () => noteToken,
    getAccountAccessToken: async () => accountToken,
    clearSession: async (accountId) => {
      cleared.push(accountId);
    },
    announceLogout: () => {
      logouts += 1;
    },
  };
  return { env, sent, cleared, logouts: () => logouts };
}
