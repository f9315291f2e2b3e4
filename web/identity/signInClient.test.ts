import { describe, expect, it } from 'vitest';
import { AccountSessionStore } from './sessionStore';
import { AccountSignInClient, TRANSACTION_KEY } from './signInClient';
import { RedirectSignInSurface, type SignInSurface } from './signInSurface';
import {
  CallbackSurface,
  MemoryStorage,
  ScriptedTokenEndpoint,
  unsignedJwt,
} from './testAuthority';

const NOW = 1_700_000_000_000;

function setup(browser: SignInSurface = new CallbackSurface()) {
  const storage = new MemoryStorage();
  const store = new AccountSessionStore(storage);
  const endpoint = new ScriptedTokenEndpoint();
  const client = new AccountSignInClient({
    authority: 'https://auth.test//',
    clientId: 'note-web',
    redirectUri: 'https://app.test/auth/callback',
    postLogoutRedirectUri: 'https://app.test/',
    store,
    browser,
    transactionStorage: storage,
    fetchFn: endpoint.fetch,
    now: () => NOW,
  });
  return { storage, store, endpoint, client };
}

const idToken = unsignedJwt({
  sub: 'u1',
  email: 'u1@test',
  name: 'User One',
  email_verified: true,
});

describe('AccountSignInClient', () => {
  it('builds the authorize URL in its order, with the PKCE pair it exchanges later', async () => {
    const browser = new CallbackSurface();
    const { client, endpoint, storage } = setup(browser);
    endpoint.reply({ access_token: 'at', id_token: idToken });
    const result = await client.signInInteractively(
      'note-session-bootstrap',
      ['openid', 'note.read'],
      'consent',
    );

    const authorize = new URL(browser.authorizeUrls[0] ?? '');
    expect(authorize.origin + authorize.pathname).toBe('https://auth.test/connect/authorize');
    expect([...authorize.searchParams.keys()]).toEqual([
      'response_type',
      'client_id',
      'redirect_uri',
      'scope',
      'state',
      'code_challenge',
      'code_challenge_method',
      'prompt',
    ]);
    expect(authorize.search).toContain('&scope=openid%20note.read&');
    expect(authorize.search).toContain('redirect_uri=https%3A%2F%2Fapp.test%2Fauth%2Fcallback');
    expect(authorize.searchParams.get('code_challenge_method')).toBe('S256');

    const [token] = endpoint.requests;
    expect(token?.url).toBe('https://auth.test/connect/token');
    expect([...(token?.form.keys() ?? [])]).toEqual([
      'grant_type',
      'code',
      'redirect_uri',
      'client_id',
      'code_verifier',
    ]);
    expect(token?.form.get('code')).toBe('code-1');
    expect(storage.getItem(TRANSACTION_KEY)).toBeNull();
    expect(result).toMatchObject({
      status: 'succeeded',
      account: { id: 'u1', email: 'u1@test', displayName: 'User One', emailVerified: true },
      credential: { type: 'accessToken', secret: 'at', target: 'note-session-bootstrap' },
    });
  });

  it('leaves the page in a browser: the promise never settles', async () => {
    const navigations: string[] = [];
    const { client } = setup(new RedirectSignInSurface((url) => navigations.push(url)));
    const outcome = await Promise.race([
      client.signInInteractively('r', ['openid']).then(() => 'settled'),
      new Promise((resolve) => setTimeout(resolve, 20, 'pending')),
    ]);
    expect(outcome).toBe('pending');
    expect(navigations[0]).toMatch(
      /^https:\/\/auth\.test\/connect\/authorize\?response_type=code&/,
    );
  });

  it.each([
    [
      'an authority error',
      '?error=access_denied&error_description=No%20thanks',
      'userCanceled',
      'No thanks',
    ],
    [
      'a callback without a sign-in',
      '?code=c&state=s',
      'invalidRequest',
      'There is no sign-in in progress for this callback.',
    ],
  ])('answers %s without a token request', async (_label, query, status, description) => {
    const { client, endpoint, storage } = setup();
    if (query.startsWith('?error'))
      storage.setItem(TRANSACTION_KEY, '{"verifier":"v","state":"s","resource":"r"}');
    const result = await client.handleRedirectCallback(`https://app.test/auth/callback${query}`);
    expect(result).toMatchObject({ status, error: { description } });
    expect(storage.getItem(TRANSACTION_KEY)).toBeNull();
    expect(endpoint.requests).toHaveLength(0);
  });

  it('treats a URL with neither code nor error as no callback', async () => {
    const { client } = setup();
    expect(
      await client.handleRedirectCallback('https://app.test/auth/callback?state=s'),
    ).toBeNull();
  });

  it.each([
    {
      label: 'an error body',
      reply: {
        status: 400,
        body: { error: 'invalid_grant', error_description: 'Refresh token revoked.' },
      },
      expected: {
        status: 'interactionRequired',
        code: 'invalid_grant',
        description: 'Refresh token revoked.',
        retryable: false,
      },
    },
    {
      label: 'a failure without a JSON body',
      reply: { status: 503, body: '<html>' },
      expected: {
        status: 'unexpected',
        description: 'The token endpoint returned 503.',
        retryable: false,
      },
    },
    {
      label: 'a request that fails',
      reply: new TypeError(''),
      expected: {
        status: 'networkError',
        description: 'The authority is unreachable.',
        retryable: true,
      },
    },
    {
      label: 'a request that fails with a message',
      reply: new TypeError('Failed to fetch'),
      expected: { status: 'networkError', description: 'Failed to fetch', retryable: true },
    },
    {
      label: 'a success without a token',
      reply: { token_type: 'DPoP' },
      expected: {
        status: 'unexpected',
        description: 'The token endpoint returned no access token.',
        retryable: false,
      },
    },
    {
      label: 'a token without an id token',
      reply: { access_token: 'at' },
      expected: {
        status: 'unexpected',
        description: 'The authority returned no id_token, so the account is unknown.',
        retryable: false,
      },
    },
  ])('reports $label from the token endpoint', async ({ reply, expected }) => {
    const { client, endpoint, storage } = setup();
    storage.setItem(TRANSACTION_KEY, '{"verifier":"v","state":"s","resource":"r"}');
    endpoint.reply(reply);
    const result = await client.handleRedirectCallback(
      'https://app.test/auth/callback?code=c&state=s',
    );
    expect(result).toEqual({ status: expected.status, error: expected });
  });

  it('stores a token without lifetime or scope for 900 seconds with no scopes', async () => {
    const { client, endpoint, storage, store } = setup();
    storage.setItem(TRANSACTION_KEY, '{"verifier":"v","state":"s","resource":"r"}');
    endpoint.reply({ access_token: 'at', id_token: unsignedJwt({ sub: 'u1' }) });
    await client.handleRedirectCallback('https://app.test/auth/callback?code=c&state=s');
    expect(store.load().u1).toEqual({
      accountId: 'u1',
      authority: 'https://auth.test//',
      emailVerified: false,
      idToken: unsignedJwt({ sub: 'u1' }),
      accessTokens: { r: { secret: 'at', expiresAtMs: NOW + 900_000, scopes: [] } },
    });
  });

  it('merges a refresh into the session, keeping what the answer leaves out', async () => {
    const { client, endpoint, store } = setup();
    store.save({
      accountId: 'u1',
      authority: 'https://auth.test',
      email: 'u1@test',
      displayName: 'User One',
      emailVerified: true,
      refreshToken: 'rt-1',
      idToken,
      accessTokens: { account: { secret: 'acc', expiresAtMs: NOW + 600_000, scopes: ['account'] } },
    });
    endpoint.reply({
      access_token: 'note-2',
      expires_in: 60,
      scope: 'note.read  note.write',
      refresh_token: 'rt-2',
    });
    const result = await client.acquireTokenSilently('note', ['openid', 'note.read']);

    expect(endpoint.requests[0]?.form.toString()).toBe(
      'grant_type=refresh_token&refresh_token=rt-1&client_id=note-web&scope=openid+note.read',
    );
    expect(result.status).toBe('succeeded');
    expect(store.load().u1).toMatchObject({
      email: 'u1@test',
      displayName: 'User One',
      emailVerified: true,
      refreshToken: 'rt-2',
      idToken,
      accessTokens: {
        account: { secret: 'acc' },
        note: { secret: 'note-2', expiresAtMs: NOW + 60_000, scopes: ['note.read', 'note.write'] },
      },
    });
  });

  it.each([
    ['no session', {}, 'noAccountFound', 'No account is signed in in this browser.'],
    [
      'an expired token and no refresh token',
      { u1: { accountId: 'u1', authority: 'a', emailVerified: false, accessTokens: {} } },
      'interactionRequired',
      'The cached token expired and there is nothing to refresh with.',
    ],
  ])('cannot acquire silently with %s', async (_label, sessions, status, description) => {
    const { client, storage } = setup();
    storage.setItem('korvo.auth.sessions', JSON.stringify(sessions));
    expect(await client.acquireTokenSilently('note', [])).toMatchObject({
      status,
      error: { description },
    });
  });

  it('signs out with the id token hint and forgets the session', async () => {
    const browser = new CallbackSurface();
    const { client, store } = setup(browser);
    store.save({
      accountId: 'u1',
      authority: 'a',
      emailVerified: false,
      idToken: 'id.t.k',
      accessTokens: {},
    });
    await client.signOut('u1');
    expect(browser.logoutUrls).toEqual([
      'https://auth.test/connect/logout?client_id=note-web&id_token_hint=id.t.k&post_logout_redirect_uri=https%3A%2F%2Fapp.test%2F',
    ]);
    expect(store.hasAny()).toBe(false);
  });
});
