// The account state screens read: the profile, whether the user counts as signed in,
// and the sign-in, sign-out and profile-update actions. The root connects the
// profile request and the caches that a sign-out must empty.
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { accountAuth as pageAccountAuth, type AccountAuth } from './accountAuth';
import type { AuthEpoch } from './authEpoch';
import { isDesktopHost } from './hostBridge';
import {
  readStoredProfile,
  removeStoredProfile,
  writeStoredProfile,
  type UserProfile,
} from './storedProfile';

export const LOGOUT_EVENT = 'korvo:logout';

export interface AuthStateConnections {
  /** `me` of the account API. */
  fetchProfile(): Promise<UserProfile>;
  /** Stops sync after the run in flight. */
  suspendSync(): Promise<void>;
  clearQueryCache(): void;
  clearMediaCache(): void | Promise<void>;
}

export interface AuthStateValue {
  user: UserProfile | null;
  isAuthenticated: boolean;
  login(returnTo?: string): Promise<void>;
  logout(): Promise<void>;
  updateUser(profile: UserProfile, epoch: AuthEpoch): Promise<void>;
}

const unconnected: AuthStateConnections = {
  fetchProfile: () => Promise.reject(new Error('The profile request is not connected.')),
  suspendSync: async () => {},
  clearQueryCache: () => {},
  clearMediaCache: () => {},
};

export function createAuthState(auth: AccountAuth, desktop: boolean, reload: () => void) {
  let connections = unconnected;

  const store = createStore<AuthStateValue>()((set, get) => {
    const withUser = (user: UserProfile | null) => ({
      user,
      isAuthenticated: user !== null && auth.hasSession(),
    });

    return {
      ...withUser(readStoredProfile()),

      async login(returnTo = '/') {
        await auth.signIn(returnTo);
        const epoch = auth.authEpoch();
        const profile = await connections.fetchProfile();
        const committed = await auth.commitAccountState(epoch, profile.id, () =>
          writeStoredProfile(profile),
        );
        if (!committed) throw new Error('The account session changed while loading the profile.');
        if (desktop) reload();
        else set(withUser(profile));
      },

      async logout() {
        // Emptying caches must not keep the user signed in when one of them fails.
        await connections.suspendSync().catch(() => {});
        connections.clearQueryCache();
        await Promise.resolve(connections.clearMediaCache()).catch(() => {});
        // Dropping the user shows the sign-in screen's signing-out state meanwhile.
        await auth.signOut(get().user?.id ?? null, () => {
          removeStoredProfile();
          set(withUser(null));
        });
      },

      async updateUser(profile, epoch) {
        const committed = await auth.commitAccountState(epoch, profile.id, () => {
          writeStoredProfile(profile);
          set(withUser(profile));
        });
        if (!committed) throw new Error('The account session changed while updating the profile.');
      },
    };
  });

  return {
    store,
    connect(next: AuthStateConnections) {
      connections = next;
    },
    fetchProfile: () => connections.fetchProfile(),
    /** The session was dropped elsewhere: forget the user and the cached queries. */
    loggedOut() {
      store.setState({ user: null, isAuthenticated: false });
      connections.clearQueryCache();
    },
  };
}

const pageAuthState = createAuthState(pageAccountAuth, isDesktopHost, () =>
  window.location.reload(),
);

if (typeof window !== 'undefined') {
  window.addEventListener(LOGOUT_EVENT, () => pageAuthState.loggedOut());
}

/** The page's account state; `authState.getState()` outside React. */
export const authState = pageAuthState.store;

/** Connects what the account state needs from the rest of the page; the root calls it once at boot. */
export const connectAuthState = pageAuthState.connect;

export function useAuthState(): AuthStateValue {
  return useStore(authState);
}

/** The profile request connected at boot, for the callback screen. */
export function fetchConnectedProfile(): Promise<UserProfile> {
  return pageAuthState.fetchProfile();
}
