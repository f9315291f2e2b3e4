// Sync runs of all the pages on one database take turns. A page's push moves the queued
// edits of a note onto the revision its answer brings only once that answer is stored; had
// another page sent one of those edits meanwhile, it went out on the older base and the
// service refused the user's own change as a conflict.
import { createChainedLock } from '../identity/credentialLock';

/** Runs one sync run when no other page of the same database is in one. */
export type DatabaseTurn = <T>(run: () => Promise<T>) => Promise<T>;

/**
 * Through Web Locks, shared by every page of the browser; without them only this page's runs
 * take turns, which the engine does anyway.
 */
export function createDatabaseTurn(
  databaseName: Promise<string>,
  locks: LockManager | undefined = typeof navigator === 'undefined' ? undefined : navigator.locks,
): DatabaseTurn {
  const chained = createChainedLock();
  if (!locks) return chained;
  return async <T>(run: () => Promise<T>): Promise<T> => {
    const name = `korvo-sync-run:${await databaseName}`;
    return locks.request(name, { mode: 'exclusive' }, run) as Promise<T>;
  };
}
