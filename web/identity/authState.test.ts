import { beforeEach, describe, expect, it } from 'vitest';
import { createAccountAuth } from './accountAuth';
import { createAuthState } from './authState';
import { createChainedLock } from './credentialLock';
import { AccountSessionStore } from './sessionStore';
import { AccountSignInClient } from './signInClient';
import { PROFILE_KEY, type UserProfile } from './storedProfile';
import {
  CallbackSurface,
  MemoryStorage,
  ScriptedTokenEndpoint,
  unsignedJwt,
} from './testAuthority';

const profile = (id: string): UserProfile => ({ id, email: `${id}@test`, isVerified: true });

function setup() {
  const storage = new MemoryStorage();
  const store = new AccountSessionStore(storage);
  const endpoint = new ScriptedTokenEndpoint();
  const surface = new CallbackSurface();
  const client = new AccountSignInClient({
    authority: 'https://auth.test',
    clientId: 'note-linux',
    redirectUri: 'app.korvonote://auth/callback',
    postLogoutRedirectUri: 'app.korvonote://auth/logout',
    store,
    browser: surface,
    transactionStorage: storage,
    fetchFn: endpoint.fetch,
  });
  const events: string[] = [];
  const auth = createAccountAuth({
    client,
    store,
    storage,
    tabStorage: () => new MemoryStorage(),
    lock: createChainedLock(),
    desktop: true,
    origin: 'korvo://localhost',
    reload: () => events.push('reload'),
    navigate: (url) => events.push(`navigate ${url}`),
  });
  const state = createAuthState(auth, true, () => events.push('page reload'));
  let served = profile('u1');
  state.connect({
    fetchProfile: async () => served,
    suspendSync: async () => void events.push('suspend sync'),
    clearQueryCache: () => void events.push('clear queries'),
    clearMediaCache: () => void events.push('clear media'),
  });
  endpoint.reply({ access_token: 'at', id_token: unsignedJwt({ sub: 'u1' }), refresh_token: 'rt' });
  return { auth, state, events, surface, serve: (next: UserProfile) => (served = next) };
}

beforeEach(() => localStorage.clear());

describe('authState', () => {
  it('signs in on the desktop, stores the profile with the epoch and reloads', async () => {
    const { state, events } = setup();
    await state.store.getState().login('/');
    expect(JSON.parse(localStorage.getItem(PROFILE_KEY) ?? 'null')).toEqual(profile('u1'));
    expect(events).toEqual(['page reload']);
  });

  it('refuses a profile of another account than the one signed in', async () => {
    const { state, serve, events } = setup();
    serve(profile('u2'));
    await expect(state.store.getState().login('/')).rejects.toThrow(
      'The account session changed while loading the profile.',
    );
    expect(localStorage.getItem(PROFILE_KEY)).toBeNull();
    expect(events).toEqual([]);
  });

  it('updates the user only for the epoch it was read in', async () => {
    const { auth, state } = setup();
    await auth.signIn('/');
    const stale = { ...auth.authEpoch(), generation: auth.authEpoch().generation - 1 };
    await expect(state.store.getState().updateUser(profile('u1'), stale)).rejects.toThrow(
      'The account session changed while updating the profile.',
    );
    expect(state.store.getState().user).toBeNull();

    await state.store.getState().updateUser(profile('u1'), auth.authEpoch());
    expect(state.store.getState()).toMatchObject({ user: profile('u1'), isAuthenticated: true });
  });

  it('signs out after stopping sync and emptying the caches, dropping the user', async () => {
    const { auth, state, events, surface } = setup();
    await auth.signIn('/');
    await state.store.getState().updateUser(profile('u1'), auth.authEpoch());
    await state.store.getState().logout();
    expect(events).toEqual(['suspend sync', 'clear queries', 'clear media']);
    expect(surface.logoutUrls).toHaveLength(1);
    expect(state.store.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect(localStorage.getItem(PROFILE_KEY)).toBeNull();
    expect(auth.isSigningOut()).toBe(true);
  });

  it('forgets the user and the cached queries when the session is dropped elsewhere', async () => {
    const { auth, state, events } = setup();
    await auth.signIn('/');
    await state.store.getState().updateUser(profile('u1'), auth.authEpoch());
    state.loggedOut();
    expect(state.store.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect(events).toEqual(['clear queries']);
  });
});
