// What the request layer reads from the rest of the page. Everything is read at the moment
// a request is made, never cached here, so that a change in another window is noticed.
// The page's own wiring lives in pageRequestEnv.ts; tests pass their own.

/** A fetch with the interface of the platform's (absolute URL). */
export type FetchLike = (url: string, init?: RequestInit) => Promise<Response>;

/** The desktop host's HTTP client: the platform's fetch plus a redirection limit. */
export type HostFetch = (
  url: string,
  init: RequestInit & { maxRedirections: number },
) => Promise<Response>;

/** The Direct channel's entry point for bearer requests to the bound service. */
export type DirectFetch = (
  url: string,
  init: RequestInit,
  accountId: string,
  noteAccessToken: string,
  boundServiceUrl: string,
) => Promise<Response>;

export interface AuthEpochState {
  generation: number;
  accountId: string | null;
}

/** The part of the page's local vault that requests depend on. */
export interface VaultBinding {
  accountId: string | null;
  serviceUrl: string;
}

export interface RequestEnv {
  /** True inside the desktop host, where requests go through the host's HTTP client. */
  isDesktopHost: boolean;
  /** The page's own address; relative request URLs resolve against it. */
  pageUrl: string;
  /** The public note service's API base, `PUBLIC_NOTE_API`. */
  publicNoteApi: string;
  /** The account authority's base URL. */
  authorityUrl: string;
  platformFetch: FetchLike;
  hostFetch: HostFetch;
  directFetch: DirectFetch;
  /** The signed-in user's id from the stored profile, or null. */
  currentUserId(): string | null;
  authEpoch(): AuthEpochState;
  /** The account's bound service URL as stored now; "" for the public service. */
  boundServiceUrl(accountId: string): string;
  localVault(): Promise<VaultBinding>;
  /** The account id that the local database records as its owner, or null. */
  storedVaultUserId(): Promise<string | null>;
  getNoteAccessToken(): Promise<string | null>;
  getAccountAccessToken(): Promise<string | null>;
  /** Ends the account's session and removes the stored profile. */
  clearSession(accountId: string): Promise<unknown>;
  /** Tells the page that the session was dropped ("korvo:logout"). */
  announceLogout(): void;
}
