// The Direct channel: bearer requests for a Direct-bound account travel only through an
// end-to-end encrypted session to the instance, never as plain HTTPS to it.

import { createDpopProof } from '../identity/dpopProof';
import { hostFetch, isDesktopHost } from '../identity/hostBridge';
import { getInstallationKey } from '../identity/installationKey';
import { createDirectFetch } from './direct/directSession';
import { createStatusKeySet } from './direct/statusKeys';
import type { DirectFetch, FetchLike } from './requestEnv';
import { PUBLIC_NOTE_API } from './serviceUrl';

/** Control requests to the public service: never redirected, and outside the origin guard. */
export const directControlFetch: FetchLike = (url, init = {}) =>
  isDesktopHost
    ? hostFetch(url, { ...init, redirect: 'error', maxRedirections: 0 })
    : fetch(url, { ...init, redirect: 'error' });

export const directFetch: DirectFetch = createDirectFetch({
  publicNoteApi: PUBLIC_NOTE_API,
  controlFetch: directControlFetch,
  // One key set for the page, shared by every request.
  statusKeys: createStatusKeySet(directControlFetch, PUBLIC_NOTE_API),
  installationKey: getInstallationKey,
  createDpopProof,
  openSocket: (url) => new WebSocket(url),
});
