// The sign-in client's fetch: a DPoP proof on token requests, redirects refused, and
// on the desktop the host's HTTP client instead of the webview's.
import { createDpopProof } from './dpopProof';
import { hostFetch, isDesktopHost } from './hostBridge';

export type TokenFetch = (url: string, init: RequestInit) => Promise<Response>;

export async function accountTokenFetch(url: string, init: RequestInit): Promise<Response> {
  const headers = new Headers(init.headers);
  if (new URL(url).pathname === '/connect/token') {
    headers.set('DPoP', await createDpopProof('POST', url));
  }
  const request: RequestInit = { ...init, headers, redirect: 'error' };
  return isDesktopHost ? hostFetch(url, { ...request, maxRedirections: 0 }) : fetch(url, request);
}
