// The public service's status signing keys, kept for the page's lifetime and shared by every
// Direct request. One fetch at a time; a failed fetch is forgotten so that the next need
// fetches again instead of failing for the rest of the page.
import type { FetchLike } from '../requestEnv';
import { DirectMessage } from './protocol';
import type { P256Jwk } from './primitives';

export type StatusKeys = ReadonlyMap<string, P256Jwk>;

export interface StatusKeySet {
  /** The key named `kid`; when it is unknown, the set is fetched again once. */
  find(kid: string): Promise<P256Jwk | undefined>;
}

function parseKeys(body: unknown): StatusKeys {
  const keys = (body as { keys?: unknown } | null)?.keys;
  if (!Array.isArray(keys)) throw new Error(DirectMessage.jwksInvalid);
  const found = new Map<string, P256Jwk>();
  for (const key of keys as unknown[]) {
    if (typeof key !== 'object' || key === null) continue;
    const { kid, kty, crv, x, y } = key as Record<string, unknown>;
    if (typeof kid === 'string' && kty === 'EC' && crv === 'P-256')
      if (typeof x === 'string' && typeof y === 'string') found.set(kid, { x, y });
  }
  return found;
}

export function createStatusKeySet(fetch: FetchLike, publicNoteApi: string): StatusKeySet {
  let current: Promise<StatusKeys> | undefined;

  const load = (): Promise<StatusKeys> => {
    const loading = (async () => {
      const response = await fetch(`${publicNoteApi}/direct/status-jwks`, {
        credentials: 'omit',
        redirect: 'error',
      });
      if (!response.ok) throw new Error(DirectMessage.jwksFailed);
      let body: unknown;
      try {
        body = await response.json();
      } catch {
        throw new Error(DirectMessage.jwksInvalid);
      }
      return parseKeys(body);
    })();
    current = loading;
    loading.catch(() => {
      if (current === loading) current = undefined;
    });
    return loading;
  };

  return {
    async find(kid) {
      const before = current ?? load();
      const key = (await before).get(kid);
      if (key) return key;
      // Concurrent requests that miss on the same set share one forced fetch.
      const forced = current === before ? load() : (current ?? load());
      return (await forced).get(kid);
    },
  };
}
