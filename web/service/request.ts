// Authenticated JSON requests: `requestJson` does the sending and the shaping of failures;
// `noteRequest` and `accountRequest` add the checks that tie a request to the account.

import { ApiError, apiErrorFromResponse } from './apiError';
import { jwtSubject } from './jwt';
import type { NoteFetch } from './noteFetch';
import { ACCOUNT_CHANGED_PREPARING, type NoteRequestContext } from './requestContext';
import type { RequestEnv } from './requestEnv';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
export type TokenGetter = () => Promise<string | null> | string | null;
export type JsonRequest = (method: HttpMethod, path: string, body?: unknown) => Promise<unknown>;

export const SESSION_EXPIRED = 'Your session has expired. Please sign in again.';
export const NOT_ATTACHED_TO_ACCOUNT = 'This window is not attached to the current account.';
export const ACCOUNT_CHANGED_COMPLETING =
  'The signed-in account changed while completing the request.';

export type RequestJson = (
  base: string,
  method: HttpMethod,
  path: string,
  body: unknown,
  getToken: TokenGetter | undefined,
  accountId?: string,
) => Promise<unknown>;

export function createRequestJson(
  env: Pick<RequestEnv, 'clearSession' | 'announceLogout'>,
  noteFetch: NoteFetch,
): RequestJson {
  return async (base, method, path, body, getToken, accountId) => {
    const headers = new Headers();
    const token = getToken ? await getToken() : null;
    if (token) headers.set('Authorization', `Bearer ${token}`);
    const init: RequestInit = { method, headers };
    if (body !== undefined) {
      headers.set('Content-Type', 'application/json');
      init.body = JSON.stringify(body);
    }
    const response = await noteFetch(base + path, init);

    // Only the account API's 401 ends the session: the note service may reject a token
    // for reasons of its own without the account being signed out.
    if (response.status === 401 && accountId !== undefined) {
      await env.clearSession(accountId);
      env.announceLogout();
      throw new ApiError(401, SESSION_EXPIRED);
    }
    if (!response.ok) {
      throw await apiErrorFromResponse(response, `Request failed (${response.status})`);
    }
    if (response.status === 204) return undefined;
    return response.json();
  };
}

export function createNoteRequest(
  getNoteRequestContext: () => Promise<NoteRequestContext>,
  requestJson: RequestJson,
): JsonRequest {
  return async (method, path, body) => {
    const { base, token } = await getNoteRequestContext();
    return requestJson(base, method, path, body, () => token);
  };
}

/** The account API lives under the authority: its base URL followed by "/api/account". */
export function accountApiBase(authorityUrl: string): string {
  return `${authorityUrl.replace(/\/+$/, '')}/api/account`;
}

export function createAccountRequest(
  env: Pick<RequestEnv, 'authorityUrl' | 'currentUserId' | 'authEpoch' | 'getAccountAccessToken'>,
  requestJson: RequestJson,
): JsonRequest {
  // A signed-in user other than the account is a mismatch; no stored profile yet (while
  // signing in, before the profile is first written) is not.
  const otherUser = (accountId: string): boolean => {
    const userId = env.currentUserId();
    return userId !== null && userId !== accountId;
  };
  return async (method, path, body) => {
    const epoch = env.authEpoch();
    const accountId = epoch.accountId;
    if (accountId === null || otherUser(accountId)) {
      throw new ApiError(401, NOT_ATTACHED_TO_ACCOUNT);
    }
    const token = await env.getAccountAccessToken();
    const before = env.authEpoch();
    if (
      token === null ||
      jwtSubject(token) !== accountId ||
      before.generation !== epoch.generation ||
      before.accountId !== accountId ||
      otherUser(accountId)
    ) {
      throw new ApiError(401, ACCOUNT_CHANGED_PREPARING);
    }
    const result = await requestJson(
      accountApiBase(env.authorityUrl),
      method,
      path,
      body,
      () => token,
      accountId,
    );
    const after = env.authEpoch();
    if (
      after.generation !== epoch.generation ||
      after.accountId !== accountId ||
      otherUser(accountId)
    ) {
      throw new ApiError(401, ACCOUNT_CHANGED_COMPLETING);
    }
    return result;
  };
}
