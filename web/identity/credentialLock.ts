// All credential operations of all tabs run one at a time: no two tabs refresh, sign
// in or clear at once. Without Web Locks, this page's operations are at least chained.

export const CREDENTIAL_LOCK = 'korvo-auth-credential-lifecycle';

export type CredentialLock = <T>(action: () => Promise<T>) => Promise<T>;

/** Runs each action after the previous one has settled; a failure does not break the chain. */
export function createChainedLock(): CredentialLock {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(action: () => Promise<T>) => {
    const run = tail.then(action);
    tail = run.catch(() => {});
    return run;
  };
}

const pageChain = createChainedLock();

export function withCredentialLock<T>(action: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (!locks) return pageChain(action);
  return locks.request(CREDENTIAL_LOCK, { mode: 'exclusive' }, action) as Promise<T>;
}
