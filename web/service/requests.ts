// The page's request functions, bound to this page's session, vault and service binding.
// Screens, the sync engine and the media loader import from here; tests build their own
// with createRequestLayer.

import { AUTHORITY_URL } from '../identity/authConfig';
import { accountAuth } from '../identity/accountAuth';
import { hostFetch, isDesktopHost } from '../identity/hostBridge';
import { readStoredProfile, removeStoredProfile } from '../identity/storedProfile';
import { getLocalVault } from '../store/localVault';
import { vault } from '../store/vault';
import { directFetch } from './directChannel';
import { accountApiBase } from './request';
import type { RequestEnv } from './requestEnv';
import { createRequestLayer } from './requestLayer';
import { PUBLIC_NOTE_API, readAuthenticatedServiceUrl } from './serviceUrl';

export const ACCOUNT_API = accountApiBase(AUTHORITY_URL);

// Relative URLs resolve against the root of the page's own address. On the desktop that
// is the host's private scheme, whose origin matches no service, so a bearer request to a
// relative path is refused there.
const pageUrl =
  typeof location === 'undefined' ? 'korvo://localhost/' : new URL('/', location.href).href;

export const pageRequestEnv: RequestEnv = {
  isDesktopHost,
  pageUrl,
  publicNoteApi: PUBLIC_NOTE_API,
  authorityUrl: AUTHORITY_URL,
  platformFetch: (url, init) => fetch(url, init),
  hostFetch,
  directFetch,
  currentUserId: () => {
    const id = readStoredProfile()?.id;
    return id ? id : null;
  },
  authEpoch: () => accountAuth.authEpoch(),
  boundServiceUrl: (accountId) => readAuthenticatedServiceUrl(accountId),
  localVault: getLocalVault,
  storedVaultUserId: () => vault.readStoredUserId(),
  getNoteAccessToken: () => accountAuth.getNoteAccessToken(),
  getAccountAccessToken: () => accountAuth.getAccountAccessToken(),
  clearSession: (accountId) => accountAuth.clearSession(accountId, () => removeStoredProfile()),
  announceLogout: () => window.dispatchEvent(new Event('korvo:logout')),
};

export const {
  noteFetch,
  getNoteRequestContext,
  requestJson,
  noteRequest,
  accountRequest,
  noteApi,
  noteApiBase,
} = createRequestLayer(pageRequestEnv);
