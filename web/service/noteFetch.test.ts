import { describe, expect, it } from 'vitest';
import { UNBOUND_ORIGIN_MESSAGE, createNoteFetch } from './noteFetch';
import {
  AUTHORITY,
  BOUND_SERVICE,
  PUBLIC_API,
  createTestEnv,
  signedIn,
  type SentRequest,
  type TestSession,
} from './testRequestEnv';

const BEARER = { Authorization: 'Bearer tok' };

function boundSession(): TestSession {
  const session = signedIn('user-1');
  session.bound['user-1'] = BOUND_SERVICE;
  return session;
}

describe('noteFetch origin guard', () => {
  it.each<[string, TestSession, boolean, string, HeadersInit, SentRequest['via'] | 'refused']>([
    ['bearer to the public API', signedIn(), true, `${PUBLIC_API}/notes`, BEARER, 'host'],
    [
      'bearer to the authority',
      signedIn(),
      true,
      `${AUTHORITY}/api/account/profile`,
      BEARER,
      'host',
    ],
    [
      'bearer to the bound service',
      boundSession(),
      true,
      `${BOUND_SERVICE}/api/sync`,
      BEARER,
      'direct',
    ],
    [
      'bearer to a relative path on the desktop',
      signedIn(),
      true,
      '/c/api/notes',
      BEARER,
      'refused',
    ],
    ['bearer to another origin', signedIn(), true, 'https://evil.example/c/api', BEARER, 'refused'],
    [
      'bearer to a service this account is not bound to',
      signedIn(),
      true,
      `${BOUND_SERVICE}/api`,
      BEARER,
      'refused',
    ],
    [
      'bearer to the bound origin once signed out',
      { ...boundSession(), userId: null },
      true,
      `${BOUND_SERVICE}/api`,
      BEARER,
      'refused',
    ],
    [
      'no Authorization to another origin',
      signedIn(),
      true,
      'https://img.example/a.png',
      {},
      'host',
    ],
    [
      'no Authorization to the bound service',
      boundSession(),
      true,
      `${BOUND_SERVICE}/api/health`,
      {},
      'host',
    ],
    [
      'Basic credentials to another origin',
      signedIn(),
      true,
      'https://img.example/a.png',
      { Authorization: 'Basic eDp5' },
      'host',
    ],
    [
      'bearer to a relative path in the browser',
      signedIn(),
      false,
      '/c/api/notes',
      BEARER,
      'platform',
    ],
    [
      'no Authorization in the browser',
      signedIn(),
      false,
      'https://img.example/a.png',
      {},
      'platform',
    ],
  ])('%s', async (_label, session, desktop, url, headers, expected) => {
    const pageUrl = desktop ? 'korvo://localhost/' : 'https://notes.example/';
    const { env, sent } = createTestEnv(session, { isDesktopHost: desktop, pageUrl });
    const request = createNoteFetch(env)(url, { method: 'GET', headers });
    if (expected === 'refused') {
      await expect(request).rejects.toThrow(UNBOUND_ORIGIN_MESSAGE);
      expect(sent).toEqual([]);
      return;
    }
    await request;
    expect(sent.map((r) => r.via)).toEqual([expected]);
  });
});

describe('noteFetch transport', () => {
  it('refuses redirects on both paths and caps the host client at zero redirections', async () => {
    for (const desktop of [true, false]) {
      const { env, sent } = createTestEnv(signedIn(), { isDesktopHost: desktop });
      await createNoteFetch(env)(`${PUBLIC_API}/sync`, { headers: BEARER });
      const init = sent[0]?.init as RequestInit & { maxRedirections?: number };
      expect(init.redirect).toBe('error');
      expect(init.maxRedirections).toBe(desktop ? 0 : undefined);
    }
  });

  it('hands the bound service request to the Direct channel with account, token and binding', async () => {
    const calls: unknown[][] = [];
    const { env, sent } = createTestEnv(boundSession(), {
      directFetch: async (...args) => {
        calls.push(args);
        return new Response(null, { status: 204 });
      },
    });
    const init = { method: 'PUT', headers: { Authorization: 'Bearer abc.def' }, body: '{}' };
    const response = await createNoteFetch(env)(`${BOUND_SERVICE}/api/notes/n1`, init);
    expect(response.status).toBe(204);
    expect(sent).toEqual([]);
    expect(calls).toEqual([
      [`${BOUND_SERVICE}/api/notes/n1`, init, 'user-1', 'abc.def', BOUND_SERVICE],
    ]);
  });

  it('passes transport failures through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    const { env } = createTestEnv(signedIn(), { hostFetch: () => Promise.reject(failure) });
    await expect(createNoteFetch(env)(`${PUBLIC_API}/sync`)).rejects.toBe(failure);
  });
});
