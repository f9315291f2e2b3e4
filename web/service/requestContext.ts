// The {base, token} pair of an authenticated note request. Reading it re-checks that this
// page still belongs to the signed-in account and its service, before and after the token
// fetch, so a sign-out or a switch in another window stops the request before it is sent.

import { ApiError } from './apiError';
import { jwtSubject } from './jwt';
import type { RequestEnv } from './requestEnv';

export interface NoteRequestContext {
  base: string;
  token: string;
}

export const NOT_ATTACHED_TO_VAULT = 'This tab is not attached to the current account vault.';
export const SERVICE_CHANGED = 'The selected Note service changed in another window.';
export const ACCOUNT_CHANGED_PREPARING =
  'The signed-in account changed while preparing the request.';

/** The browser build is served by the note service itself, under this path. */
const SAME_ORIGIN_NOTE_API = '/c/api';

/** The note API base for a bound service URL ("" for the public service). */
export function noteApiBase(
  serviceUrl: string,
  env: Pick<RequestEnv, 'isDesktopHost' | 'publicNoteApi'>,
): string {
  if (serviceUrl !== '') return `${serviceUrl}/api`;
  return env.isDesktopHost ? env.publicNoteApi : SAME_ORIGIN_NOTE_API;
}

type ContextEnv = Pick<
  RequestEnv,
  | 'isDesktopHost'
  | 'publicNoteApi'
  | 'localVault'
  | 'currentUserId'
  | 'authEpoch'
  | 'storedVaultUserId'
  | 'boundServiceUrl'
  | 'getNoteAccessToken'
>;

export function createGetNoteRequestContext(env: ContextEnv): () => Promise<NoteRequestContext> {
  return async () => {
    const vault = await env.localVault();
    const userId = env.currentUserId();
    const epoch = env.authEpoch();
    const storedUserId = await env.storedVaultUserId();
    if (
      userId === null ||
      epoch.accountId !== userId ||
      vault.accountId !== userId ||
      storedUserId !== userId
    ) {
      throw new ApiError(401, NOT_ATTACHED_TO_VAULT);
    }
    if (env.boundServiceUrl(userId) !== vault.serviceUrl) {
      throw new ApiError(409, SERVICE_CHANGED);
    }

    const token = await env.getNoteAccessToken();
    const epochAfter = env.authEpoch();
    const storedAfter = await env.storedVaultUserId();
    if (
      env.currentUserId() !== userId ||
      epochAfter.generation !== epoch.generation ||
      epochAfter.accountId !== userId ||
      storedAfter !== userId ||
      token === null ||
      jwtSubject(token) !== userId ||
      env.boundServiceUrl(userId) !== vault.serviceUrl
    ) {
      throw new ApiError(401, ACCOUNT_CHANGED_PREPARING);
    }
    return { base: noteApiBase(vault.serviceUrl, env), token };
  };
}
