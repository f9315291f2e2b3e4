// The one request function of the web UI. It keeps bearer tokens away from origins the
// account has not chosen, sends the bound service's requests through the Direct channel,
// refuses redirects, and on the desktop uses the host's HTTP client.

import type { RequestEnv } from './requestEnv';

export const UNBOUND_ORIGIN_MESSAGE =
  'Authenticated Note requests cannot fall back to an unbound private origin.';

export type NoteFetch = (url: string | URL, init?: RequestInit) => Promise<Response>;

type NoteFetchEnv = Pick<
  RequestEnv,
  | 'isDesktopHost'
  | 'pageUrl'
  | 'publicNoteApi'
  | 'authorityUrl'
  | 'platformFetch'
  | 'hostFetch'
  | 'directFetch'
  | 'currentUserId'
  | 'boundServiceUrl'
>;

export type NoteRoute =
  | { kind: 'refuse' }
  | { kind: 'direct'; accountId: string; token: string; boundServiceUrl: string }
  | { kind: 'send' };

export interface RouteFacts {
  userId: string | null;
  boundServiceUrl: string;
  publicNoteApi: string;
  authorityUrl: string;
}

function originOf(url: string): string | undefined {
  try {
    return new URL(url).origin;
  } catch {
    return undefined;
  }
}

/** Decides where a request may go, from its resolved target and its Authorization header. */
export function routeNoteRequest(
  target: URL,
  authorization: string | null,
  facts: RouteFacts,
): NoteRoute {
  if (authorization === null || !authorization.startsWith('Bearer ')) return { kind: 'send' };
  const boundOrigin =
    facts.userId !== null && facts.boundServiceUrl !== ''
      ? originOf(facts.boundServiceUrl)
      : undefined;
  // Opaque origins ("null", e.g. the desktop page's own scheme) never match anything.
  const origin = target.origin;
  if (origin === 'null') return { kind: 'refuse' };
  if (facts.userId !== null && boundOrigin === origin) {
    return {
      kind: 'direct',
      accountId: facts.userId,
      token: authorization.slice('Bearer '.length),
      boundServiceUrl: facts.boundServiceUrl,
    };
  }
  if (origin === originOf(facts.publicNoteApi) || origin === originOf(facts.authorityUrl)) {
    return { kind: 'send' };
  }
  return { kind: 'refuse' };
}

export function createNoteFetch(env: NoteFetchEnv): NoteFetch {
  return async (url, init = {}) => {
    const userId = env.currentUserId();
    const boundServiceUrl = userId === null ? '' : env.boundServiceUrl(userId);
    const target = new URL(url, env.pageUrl);
    const route = routeNoteRequest(target, new Headers(init.headers).get('Authorization'), {
      userId,
      boundServiceUrl,
      publicNoteApi: env.publicNoteApi,
      authorityUrl: env.authorityUrl,
    });
    if (route.kind === 'refuse') throw new Error(UNBOUND_ORIGIN_MESSAGE);
    if (route.kind === 'direct') {
      return env.directFetch(
        target.href,
        init,
        route.accountId,
        route.token,
        route.boundServiceUrl,
      );
    }
    const refusing: RequestInit = { ...init, redirect: 'error' };
    if (env.isDesktopHost) return env.hostFetch(target.href, { ...refusing, maxRedirections: 0 });
    return env.platformFetch(target.href, refusing);
  };
}
