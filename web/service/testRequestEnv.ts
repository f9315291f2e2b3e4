// A scripted request environment for unit tests: mutable session state and a fetch that
// records every request and answers from a queue.

import type { AuthEpochState, RequestEnv, VaultBinding } from './requestEnv';

export const PUBLIC_API = 'https://notes.example/c/api';
export const AUTHORITY = 'https://account.example';
export const BOUND_SERVICE = 'https://nas.example:8443/korvo';

export function tokenFor(sub: string): string {
  const payload = btoa(JSON.stringify({ sub })).replace(/=+$/, '');
  return `header.${payload.replace(/\+/g, '-').replace(/\//g, '_')}.signature`;
}

export interface SentRequest {
  via: 'platform' | 'host' | 'direct';
  url: string;
  init: RequestInit;
}

export interface TestSession {
  userId: string | null;
  epoch: AuthEpochState;
  vault: VaultBinding;
  storedUserId: string | null;
  bound: Record<string, string>;
  noteToken: string | null;
  accountToken: string | null;
}

export function signedIn(userId = 'user-1'): TestSession {
  return {
    userId,
    epoch: { generation: 3, accountId: userId },
    vault: { accountId: userId, serviceUrl: '' },
    storedUserId: userId,
    bound: {},
    noteToken: tokenFor(userId),
    accountToken: tokenFor(userId),
  };
}

export function createTestEnv(session: TestSession, overrides: Partial<RequestEnv> = {}) {
  const sent: SentRequest[] = [];
  const replies: (() => Response)[] = [];
  const cleared: string[] = [];
  let logouts = 0;
  const answer = (via: SentRequest['via'], url: string, init: RequestInit = {}) => {
    sent.push({ via, url, init });
    const reply = replies.shift();
    return Promise.resolve(reply ? reply() : new Response('{}', { status: 200 }));
  };
  const env: RequestEnv = {
    isDesktopHost: true,
    pageUrl: 'korvo://localhost/',
    publicNoteApi: PUBLIC_API,
    authorityUrl: AUTHORITY,
    platformFetch: (url, init) => answer('platform', url, init),
    hostFetch: (url, init) => answer('host', url, init),
    directFetch: (url, init) => answer('direct', url, init),
    currentUserId: () => session.userId,
    authEpoch: () => session.epoch,
    boundServiceUrl: (accountId) => session.bound[accountId] ?? '',
    localVault: async () => session.vault,
    storedVaultUserId: async () => session.storedUserId,
    getNoteAccessToken: async () => session.noteToken,
    getAccountAccessToken: async () => session.accountToken,
    clearSession: async (accountId) => {
      cleared.push(accountId);
    },
    announceLogout: () => {
      logouts += 1;
    },
    ...overrides,
  };
  return {
    env,
    sent,
    cleared,
    logouts: () => logouts,
    /** Queues the next response; each request takes one. */
    reply: (make: () => Response) => replies.push(make),
  };
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}
