import { describe, expect, it, vi } from 'vitest';
import {
  createAccountAuth,
  HANDOFF_TRIED_KEY,
  REQUIRE_CONSENT_KEY,
  SESSION_INVALIDATED_KEY,
  SIGN_IN_EPOCH_KEY,
} from './accountAuth';
import { EPOCH_KEY } from './authEpoch';
import { createChainedLock } from './credentialLock';
import { AccountSessionStore, SESSIONS_KEY } from './sessionStore';
import { AccountSignInClient, TRANSACTION_KEY } from './signInClient';
import { RedirectSignInSurface, type SignInSurface } from './signInSurface';
import {
  CallbackSurface,
  MemoryStorage,
  ScriptedTokenEndpoint,
  unsignedJwt,
} from './testAuthority';

const NOTE_SCOPES = 'openid profile email offline_access note.read note.write';

function tokens(accountId: string, extra: Record<string, unknown> = {}) {
  return {
    access_token: unsignedJwt({ sub: accountId, n: Math.random() }),
    expires_in: 900,
    scope: `${NOTE_SCOPES} account`,
    id_token: unsignedJwt({ sub: accountId, email: `${accountId}@test`, email_verified: true }),
    refresh_token: `rt-${accountId}`,
    ...extra,
  };
}

/** One page of the app over shared storage; `desktop` pages reload, browser pages navigate. */
function page(
  shared: { storage: MemoryStorage; endpoint: ScriptedTokenEndpoint; clock: { now: number } },
  browser: SignInSurface = new CallbackSurface(),
  desktop = true,
) {
  const { storage, endpoint, clock } = shared;
  const tab = new MemoryStorage();
  const store = new AccountSessionStore(storage);
  const client = new AccountSignInClient({
    authority: 'https://auth.test',
    clientId: 'note-web',
    redirectUri: 'https://app.test/auth/callback',
    postLogoutRedirectUri: 'https://app.test/',
    store,
    browser,
    transactionStorage: storage,
    fetchFn: endpoint.fetch,
    now: () => clock.now,
  });
  const events: string[] = [];
  const auth = createAccountAuth({
    client,
    store,
    storage,
    tabStorage: () => tab,
    lock: createChainedLock(),
    desktop,
    origin: 'https://app.test',
    reload: () => events.push('reload'),
    navigate: (url) => events.push(`navigate ${url}`),
  });
  return { auth, store, tab, browser, events };
}

function world() {
  return {
    storage: new MemoryStorage(),
    endpoint: new ScriptedTokenEndpoint(),
    clock: { now: 1_700_000_000_000 },
  };
}

async function signedIn(accountId = 'u1') {
  const shared = world();
  const app = page(shared);
  shared.endpoint.reply(tokens(accountId));
  await app.auth.signIn('/');
  return { ...shared, ...app };
}

const epochOf = (storage: Storage) => JSON.parse(storage.getItem(EPOCH_KEY) ?? 'null') as unknown;

describe('signing in', () => {
  it('stores the session, moves the epoch to the account and drops the markers', async () => {
    const shared = world();
    const { auth, store } = page(shared);
    shared.storage.setItem(SESSION_INVALIDATED_KEY, '1');
    shared.storage.setItem(EPOCH_KEY, '{"generation":4,"accountId":null}');
    shared.endpoint.reply(tokens('u1'));
    await auth.signIn('/');

    expect(store.signedInAccountId()).toBe('u1');
    expect(epochOf(shared.storage)).toEqual({ generation: 5, accountId: 'u1' });
    for (const key of [
      SESSION_INVALIDATED_KEY,
      SIGN_IN_EPOCH_KEY,
      REQUIRE_CONSENT_KEY,
      TRANSACTION_KEY,
    ]) {
      expect(shared.storage.getItem(key)).toBeNull();
    }
    expect(auth.hasSession()).toBe(true);
  });

  it('fails with the description of a cancelled sign-in and forgets the started epoch', async () => {
    const shared = world();
    const cancelled: SignInSurface = {
      authenticate: () => Promise.reject(new Error('Sign-in was cancelled.')),
      signOut: async () => {},
    };
    const { auth } = page(shared, cancelled);
    await expect(auth.signIn('/')).rejects.toThrow('Sign-in was cancelled.');
    expect(shared.storage.getItem(SIGN_IN_EPOCH_KEY)).toBeNull();
    expect(shared.storage.getItem(EPOCH_KEY)).toBeNull();
  });

  it('asks for consent once after the product data was deleted', async () => {
    const { auth, browser, endpoint, storage } = await signedIn();
    await auth.clearSessionAfterProductDeletion('u1');
    expect(storage.getItem(REQUIRE_CONSENT_KEY)).toBe('1');
    endpoint.reply(tokens('u1'), tokens('u1'));
    await auth.signIn('/');
    await auth.signIn('/');
    const prompts = (browser as CallbackSurface).authorizeUrls.map((url) =>
      new URL(url).searchParams.get('prompt'),
    );
    expect(prompts).toEqual([null, 'consent', null]);
  });
});

describe('the browser callback', () => {
  /** Starts a browser sign-in on one page and returns the callback page over the same storage. */
  async function startBrowserSignIn() {
    const shared = world();
    const urls: string[] = [];
    void page(shared, new RedirectSignInSurface((url) => urls.push(url)), false).auth.signIn(
      '/?settings=data&account_id=u1',
    );
    await vi.waitFor(() => expect(urls).toHaveLength(1));
    const state = new URL(urls[0] ?? '').searchParams.get('state') ?? '';
    const callbackPage = page(shared, new CallbackSurface(), false);
    const callback = (query: string) =>
      callbackPage.auth.completeLogin(`https://app.test/auth/callback?${query}`);
    return { ...shared, state, callbackPage, callback };
  }

  it('completes with the stored return path and removes it', async () => {
    const { state, callback, endpoint, storage } = await startBrowserSignIn();
    endpoint.reply(tokens('u1'));
    expect(await callback(`code=c&state=${state}`)).toEqual({
      returnTo: '/?settings=data&account_id=u1',
    });
    expect(epochOf(storage)).toEqual({ generation: 1, accountId: 'u1' });
    expect(await callback(`code=c&state=${state}`).catch((error: Error) => error.message)).toBe(
      'The account session changed before sign-in completed.',
    );
  });

  it.each([
    {
      label: 'a wrong state',
      prepare: async () => {},
      query: () => 'code=c&state=forged',
      message: 'The sign-in callback did not match the request that started it.',
    },
    {
      label: 'a replayed callback',
      prepare: async (callback: (query: string) => Promise<unknown>) => {
        await callback('code=c&state=forged').catch(() => {});
      },
      query: (state: string) => `code=c&state=${state}`,
      message: 'There is no sign-in in progress for this callback.',
    },
    {
      label: 'a callback for another epoch',
      prepare: async (_callback: unknown, storage: Storage) => {
        storage.setItem(EPOCH_KEY, '{"generation":9,"accountId":null}');
      },
      query: (state: string) => `code=c&state=${state}`,
      message: 'The account session changed before sign-in completed.',
    },
  ])('refuses $label and changes nothing', async ({ prepare, query, message }) => {
    const { state, callback, endpoint, storage } = await startBrowserSignIn();
    await prepare(callback, storage);
    const before = { sessions: storage.getItem(SESSIONS_KEY), epoch: storage.getItem(EPOCH_KEY) };
    await expect(callback(query(state))).rejects.toThrow(message);
    expect({ sessions: storage.getItem(SESSIONS_KEY), epoch: storage.getItem(EPOCH_KEY) }).toEqual(
      before,
    );
    expect(endpoint.requests).toHaveLength(0);
  });
});

describe('token getters', () => {
  it.each([
    [31_000, false],
    [29_000, true],
  ])('with %i ms left before expiry refreshes: %s', async (leftMs, refreshes) => {
    const app = await signedIn();
    app.endpoint.reply(tokens('u1', { scope: NOTE_SCOPES, access_token: 'note-1' }));
    expect(await app.auth.getNoteAccessToken()).toBe('note-1');
    app.clock.now += 900_000 - leftMs;
    app.endpoint.reply(tokens('u1', { scope: NOTE_SCOPES, access_token: 'note-2' }));
    expect(await app.auth.getNoteAccessToken()).toBe(refreshes ? 'note-2' : 'note-1');
    expect(app.endpoint.requests).toHaveLength(refreshes ? 3 : 2);
  });

  it.each([
    ['a revoked grant', 'invalid_grant'],
    // Another page replaced the installation key the refresh token is bound to.
    ['a proof signed by another key', 'invalid_dpop_proof'],
  ])('drops the session and moves the epoch to no account on %s', async (_label, error) => {
    const app = await signedIn();
    app.clock.now += 900_000;
    app.endpoint.reply({ status: 400, body: { error } });
    expect(await app.auth.getAccountAccessToken()).toBeNull();
    expect(app.store.hasAny()).toBe(false);
    expect(epochOf(app.storage)).toEqual({ generation: 2, accountId: null });
    expect(await app.auth.getNoteAccessToken()).toBeNull();
    expect(app.endpoint.requests).toHaveLength(2);
  });

  it.each([
    ['a clean second token', 'note.read note.write', 'note-2'],
    ['the forbidden scope again', 'note.read account', null],
  ])(
    'asks again for a note token granted "account" and returns %s',
    async (_label, secondScope, expected) => {
      const app = await signedIn();
      app.endpoint.reply(
        tokens('u1', { scope: 'note.read account', access_token: 'note-1' }),
        tokens('u1', { scope: secondScope, access_token: 'note-2' }),
      );
      expect(await app.auth.getNoteAccessToken()).toBe(expected);
      expect(app.endpoint.requests).toHaveLength(3);
      expect(app.store.hasAny()).toBe(true);
    },
  );

  it('refuses an account token granted note scopes', async () => {
    const app = await signedIn();
    app.endpoint.reply(
      tokens('u1', { scope: 'account note.write' }),
      tokens('u1', { scope: 'account note.read' }),
    );
    expect(await app.auth.getAccountAccessToken()).toBeNull();
  });

  it.each([
    [
      'two stored sessions',
      (storage: Storage) => {
        const sessions = JSON.parse(storage.getItem(SESSIONS_KEY) ?? '{}') as Record<
          string,
          object
        >;
        storage.setItem(
          SESSIONS_KEY,
          JSON.stringify({ ...sessions, u2: { ...sessions.u1, accountId: 'u2' } }),
        );
      },
    ],
    ['the invalidated marker', (storage: Storage) => storage.setItem(SESSION_INVALIDATED_KEY, '1')],
    [
      'an epoch of another account',
      (storage: Storage) => storage.setItem(EPOCH_KEY, '{"generation":1,"accountId":"u9"}'),
    ],
  ])('yields none with %s, without asking the authority', async (_label, corrupt) => {
    const app = await signedIn();
    corrupt(app.storage);
    expect(await app.auth.getNoteAccessToken()).toBeNull();
    expect(await app.auth.getAccountAccessToken()).toBeNull();
    expect(app.endpoint.requests).toHaveLength(1);
  });
});

describe('ending a session', () => {
  it('clears only the signed-in account', async () => {
    const app = await signedIn();
    const cleared: string[] = [];
    expect(await app.auth.clearSession('u9', () => void cleared.push('u9'))).toBe(false);
    expect(app.store.hasAny()).toBe(true);
    expect(await app.auth.clearSession('u1', () => void cleared.push('u1'))).toBe(true);
    expect(cleared).toEqual(['u1']);
    expect(app.store.hasAny()).toBe(false);
    expect(app.storage.getItem(SESSION_INVALIDATED_KEY)).toBe('1');
    expect(app.storage.getItem(REQUIRE_CONSENT_KEY)).toBeNull();
    expect(epochOf(app.storage)).toEqual({ generation: 2, accountId: null });
  });

  it('signs out at the authority and forgets the hand-off', async () => {
    const app = await signedIn();
    app.tab.setItem(HANDOFF_TRIED_KEY, '1');
    await app.auth.signOut('u1', () => {});
    expect(app.auth.isSigningOut()).toBe(true);
    expect(app.tab.getItem(HANDOFF_TRIED_KEY)).toBeNull();
    expect((app.browser as CallbackSurface).logoutUrls[0]).toMatch(
      /^https:\/\/auth\.test\/connect\/logout\?client_id=note-web&id_token_hint=[^&]+&post_logout_redirect_uri=/,
    );
    expect(app.auth.hasSession()).toBe(false);
    expect(app.events).toEqual([]);
  });

  it.each([
    [true, 'reload'],
    [false, 'navigate https://app.test/'],
  ])('without a stored session (desktop %s) goes to %s', async (desktop, event) => {
    const app = page(world(), new CallbackSurface(), desktop);
    await app.auth.signOut(null, () => {});
    expect(app.events).toEqual([event]);
  });

  it('finishes locally and reloads when the host refuses the logout page', async () => {
    const refusing: SignInSurface = {
      authenticate: (url) => new CallbackSurface().authenticate(url),
      signOut: () => Promise.reject(new Error('main window is unavailable')),
    };
    const shared = world();
    const app = page(shared, refusing);
    shared.endpoint.reply(tokens('u1'));
    await app.auth.signIn('/');
    await app.auth.signOut('u1', () => {});
    expect(app.events).toEqual(['reload']);
    expect(app.auth.hasSession()).toBe(false);
    expect(app.store.hasAny()).toBe(false);
  });

  it('reloads when asked to sign out another account', async () => {
    const app = await signedIn();
    await app.auth.signOut('u9', () => {});
    expect(app.events).toEqual(['reload']);
    expect(app.store.hasAny()).toBe(true);
  });
});

describe('commitAccountState', () => {
  it.each([
    {
      label: 'the same epoch and account',
      epoch: { generation: 1, accountId: 'u1' },
      accountId: 'u1',
      applies: true,
    },
    {
      label: 'an older generation',
      epoch: { generation: 0, accountId: 'u1' },
      accountId: 'u1',
      applies: false,
    },
    {
      label: 'another epoch account',
      epoch: { generation: 1, accountId: 'u2' },
      accountId: 'u1',
      applies: false,
    },
    {
      label: 'another account',
      epoch: { generation: 1, accountId: 'u1' },
      accountId: 'u2',
      applies: false,
    },
  ])('with $label applies: $applies', async ({ epoch, accountId, applies }) => {
    const app = await signedIn();
    let applied = false;
    expect(await app.auth.commitAccountState(epoch, accountId, () => void (applied = true))).toBe(
      applies,
    );
    expect(applied).toBe(applies);
  });
});
