// The page's sign-in state: signing in and out, the per-resource tokens, clearing a
// session, and the auth epoch every other module checks against. Every operation
// that touches credentials runs under the cross-tab credential lock.
import {
  ACCOUNT_RESOURCE,
  ACCOUNT_SCOPES,
  AUTHORITY_URL,
  CLIENT_ID,
  NOTE_RESOURCE,
  NOTE_SCOPES,
  PAGE_REDIRECTS,
  SIGN_IN_RESOURCE,
  SIGN_IN_SCOPES,
  pageOrigin,
} from './authConfig';
import { bumpAuthEpoch, readAuthEpoch, type AuthEpoch } from './authEpoch';
import { withCredentialLock, type CredentialLock } from './credentialLock';
import { DesktopSignInSurface } from './desktopSignInSurface';
import { isDesktopHost } from './hostBridge';
import { AccountSessionStore } from './sessionStore';
import { AccountSignInClient } from './signInClient';
import type { FailureStatus, SignInResult } from './signInResult';
import { RedirectSignInSurface } from './signInSurface';

export const SIGN_IN_EPOCH_KEY = 'korvo.auth.signInEpoch';
export const RETURN_TO_KEY = 'korvo.auth.returnTo';
export const REQUIRE_CONSENT_KEY = 'korvo.auth.requireConsent';
export const SESSION_INVALIDATED_KEY = 'korvo.auth.sessionInvalidated';
export const HANDOFF_TRIED_KEY = 'korvo.auth.handoffTried';

export type OnClear = () => void | Promise<void>;

/** A sign-in that ended without a session; `userCanceled` means the user closed it. */
export class SignInFailedError extends Error {
  constructor(
    message: string,
    readonly status: FailureStatus,
  ) {
    super(message);
    this.name = 'SignInFailedError';
  }
}

export interface AccountAuthDeps {
  client: AccountSignInClient;
  store: AccountSessionStore;
  storage: Storage;
  /** The tab's session storage; reading it may throw where storage is blocked. */
  tabStorage: () => Storage;
  lock: CredentialLock;
  desktop: boolean;
  origin: string;
  reload(): void;
  navigate(url: string): void;
}

export type AccountAuth = ReturnType<typeof createAccountAuth>;

export function createAccountAuth(deps: AccountAuthDeps) {
  const { client, store, storage, lock } = deps;
  let signingOut = false;

  const authEpoch = (): AuthEpoch => readAuthEpoch(storage, store);
  const invalidated = () => storage.getItem(SESSION_INVALIDATED_KEY) !== null;

  function markSignedIn(accountId: string): void {
    bumpAuthEpoch(storage, store, accountId);
    storage.removeItem(REQUIRE_CONSENT_KEY);
    storage.removeItem(SESSION_INVALIDATED_KEY);
    storage.removeItem(SIGN_IN_EPOCH_KEY);
  }

  function failedSignIn(result: SignInResult | null): SignInFailedError {
    const failed = result && result.status !== 'succeeded' ? result.error : undefined;
    return new SignInFailedError(
      failed?.description || 'Sign-in did not complete.',
      failed?.status ?? 'unexpected',
    );
  }

  async function signIn(returnTo = '/'): Promise<void> {
    storage.setItem(RETURN_TO_KEY, returnTo);
    const requireConsent = storage.getItem(REQUIRE_CONSENT_KEY) !== null;
    await lock(async () => {
      const generation = authEpoch().generation;
      storage.setItem(SIGN_IN_EPOCH_KEY, String(generation));
      const result = await client.signInInteractively(
        SIGN_IN_RESOURCE,
        SIGN_IN_SCOPES,
        requireConsent ? 'consent' : undefined,
      );
      if (result.status !== 'succeeded') {
        storage.removeItem(SIGN_IN_EPOCH_KEY);
        throw failedSignIn(result);
      }
      if (authEpoch().generation !== generation) {
        throw new Error('The account session changed while signing in.');
      }
      const accountId = store.signedInAccountId();
      if (accountId === null) throw new Error('Sign-in did not produce one account session.');
      markSignedIn(accountId);
    });
  }

  async function completeLogin(callbackUrl: string): Promise<{ returnTo: string }> {
    await lock(async () => {
      const started = storage.getItem(SIGN_IN_EPOCH_KEY);
      const generation = started === null || started.trim() === '' ? Number.NaN : Number(started);
      if (!Number.isSafeInteger(generation) || generation !== authEpoch().generation) {
        throw new Error('The account session changed before sign-in completed.');
      }
      const result = await client.handleRedirectCallback(callbackUrl);
      if (!result || result.status !== 'succeeded') throw failedSignIn(result);
      const accountId = store.signedInAccountId();
      if (accountId === null) throw new Error('Sign-in did not produce one account session.');
      markSignedIn(accountId);
    });
    const returnTo = storage.getItem(RETURN_TO_KEY) || '/';
    storage.removeItem(RETURN_TO_KEY);
    return { returnTo };
  }

  /** Never throws for authority or network failures: those read as "no token". */
  function tokenFor(
    resource: string,
    scopes: string[],
    forbidden: string[],
  ): Promise<string | null> {
    return lock(async () => {
      if (invalidated()) return null;
      const epoch = authEpoch();
      const accountId = store.signedInAccountId();
      if (accountId === null || (epoch.accountId !== null && epoch.accountId !== accountId))
        return null;

      const checked = (result: SignInResult): SignInResult | null => {
        if (invalidated() || authEpoch().generation !== epoch.generation) {
          store.remove(accountId);
          return null;
        }
        if (result.status === 'interactionRequired') {
          store.remove(accountId);
          bumpAuthEpoch(storage, store, null);
        }
        return result.status === 'succeeded' ? result : null;
      };
      const grantsForbidden = (result: SignInResult) =>
        result.status === 'succeeded' &&
        result.credential.scopes.some((scope) => forbidden.includes(scope));

      let result = checked(await client.acquireTokenSilently(resource, scopes));
      if (result && grantsForbidden(result)) {
        dropCachedTokens(resource);
        result = checked(await client.acquireTokenSilently(resource, scopes));
      }
      if (!result || result.status !== 'succeeded' || grantsForbidden(result)) return null;
      return result.credential.secret;
    });
  }

  function dropCachedTokens(resource: string): void {
    for (const session of Object.values(store.load())) {
      const kept = Object.entries(session.accessTokens).filter(([name]) => name !== resource);
      store.save({ ...session, accessTokens: Object.fromEntries(kept) });
    }
  }

  async function clear(
    accountId: string | null | undefined,
    onClear: OnClear | undefined,
    consent: boolean,
  ) {
    return lock(async () => {
      if (accountId != null && accountId !== store.signedInAccountId()) return false;
      await onClear?.();
      storage.setItem(SESSION_INVALIDATED_KEY, '1');
      if (consent) storage.setItem(REQUIRE_CONSENT_KEY, '1');
      bumpAuthEpoch(storage, store, null);
      store.clear();
      storage.removeItem(RETURN_TO_KEY);
      return true;
    });
  }

  async function signOut(accountId?: string | null, onClear?: OnClear): Promise<void> {
    signingOut = true;
    try {
      deps.tabStorage().removeItem(HANDOFF_TRIED_KEY);
    } catch {
      // Blocked session storage only means the next visit shows the card.
    }
    await lock(async () => {
      if (accountId != null && accountId !== store.signedInAccountId()) {
        deps.reload();
        return;
      }
      await onClear?.();
      storage.setItem(SESSION_INVALIDATED_KEY, '1');
      bumpAuthEpoch(storage, store, null);
      const first = Object.values(store.load())[0];
      if (first) {
        try {
          await client.signOut(first.accountId);
          return;
        } catch {
          // The logout page could not open (the host refused it): the session is already
          // dropped here, so finish locally rather than leave "Signing out…" up for good.
        }
      }
      store.clear();
      if (deps.desktop) deps.reload();
      else deps.navigate(`${deps.origin}/`);
    });
  }

  return {
    signIn,
    completeLogin,
    getNoteAccessToken: () => tokenFor(NOTE_RESOURCE, NOTE_SCOPES, ['account']),
    getAccountAccessToken: () =>
      tokenFor(ACCOUNT_RESOURCE, ACCOUNT_SCOPES, ['note.read', 'note.write']),
    hasSession: () => !invalidated() && store.hasAny(),
    signedInAccountId: () => store.signedInAccountId(),
    handoffTried(): boolean {
      try {
        return deps.tabStorage().getItem(HANDOFF_TRIED_KEY) !== null;
      } catch {
        return true;
      }
    },
    markHandoffTried(): void {
      try {
        deps.tabStorage().setItem(HANDOFF_TRIED_KEY, '1');
      } catch {
        // Without session storage the hand-off simply counts as tried.
      }
    },
    isSigningOut: () => signingOut,
    clearSession: (accountId?: string | null, onClear?: OnClear) =>
      clear(accountId, onClear, false),
    clearSessionAfterProductDeletion: (accountId?: string | null, onClear?: OnClear) =>
      clear(accountId, onClear, true),
    signOut,
    authEpoch,
    async commitAccountState(
      epoch: AuthEpoch,
      accountId: string,
      apply: () => void | Promise<void>,
    ) {
      return lock(async () => {
        const current = authEpoch();
        if (current.generation !== epoch.generation || current.accountId !== epoch.accountId)
          return false;
        if (store.signedInAccountId() !== accountId) return false;
        await apply();
        return true;
      });
    },
  };
}

function pageAccountAuth(): AccountAuth {
  const store = new AccountSessionStore(localStorage);
  const browser = isDesktopHost ? new DesktopSignInSurface() : new RedirectSignInSurface();
  const client = new AccountSignInClient({
    authority: AUTHORITY_URL,
    clientId: CLIENT_ID,
    ...PAGE_REDIRECTS,
    store,
    browser,
  });
  return createAccountAuth({
    client,
    store,
    storage: localStorage,
    tabStorage: () => sessionStorage,
    lock: withCredentialLock,
    desktop: isDesktopHost,
    origin: pageOrigin(),
    reload: () => window.location.reload(),
    navigate: (url) => window.location.assign(url),
  });
}

/** The one sign-in state object of the page. */
export const accountAuth: AccountAuth = pageAccountAuth();

export const {
  signIn,
  completeLogin,
  getNoteAccessToken,
  getAccountAccessToken,
  hasSession,
  signedInAccountId,
  handoffTried,
  markHandoffTried,
  isSigningOut,
  clearSession,
  clearSessionAfterProductDeletion,
  signOut,
  authEpoch,
  commitAccountState,
} = accountAuth;
