// The Direct channel: bearer requests for a Direct-bound account travel only through an
// end-to-end encrypted session to the instance, never as plain HTTPS to it.

import { createDpopProof } from '../identity/dpopProof';
import { hostFetch, hostInvoke, isDesktopHost } from '../identity/hostBridge';
import { getInstallationKey } from '../identity/installationKey';
import type { DirectFetch, FetchLike } from './requestEnv';
import { PUBLIC_NOTE_API } from './serviceUrl';

/** Control requests to the public service: never redirected, and outside the origin guard. */
export const directControlFetch: FetchLike = (url, init = {}) =>
  isDesktopHost
    ? hostFetch(url, { ...init, redirect: 'error', maxRedirections: 0 })
    : fetch(url, { ...init, redirect: 'error' });

// The desktop's webview checks a WebSocket's certificate against the system's store alone; the
// host allows the NAS's certificate first when the local services' CA vouches for it. When it
// does not, the socket is opened all the same and fails (or succeeds) on its own merits, so the
// host's answer only matters through the socket's.
async function openSocket(url: string): Promise<WebSocket> {
  if (isDesktopHost) await hostInvoke('trust_local_certificate', { url }).catch(() => undefined);
  return new WebSocket(url);
}

// The session code loads with the first Direct request: most accounts never make one, and it
// is a sizeable part of the page's script. A failed load is tried again on the next request.
let channel: Promise<DirectFetch> | undefined;

function loadChannel(): Promise<DirectFetch> {
  channel ??= Promise.all([import('./direct/directSession'), import('./direct/statusKeys')]).then(
    ([session, keys]) =>
      session.createDirectFetch({
        publicNoteApi: PUBLIC_NOTE_API,
        controlFetch: directControlFetch,
        // One key set for the page, shared by every request.
        statusKeys: keys.createStatusKeySet(directControlFetch, PUBLIC_NOTE_API),
        installationKey: getInstallationKey,
        createDpopProof,
        openSocket,
      }),
    (error: unknown) => {
      channel = undefined;
      throw error;
    },
  );
  return channel;
}

export const directFetch: DirectFetch = async (...args) => (await loadChannel())(...args);
