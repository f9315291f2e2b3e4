import { beforeEach, describe, expect, it } from 'vitest';
import { DELETION_MARKER_KEY } from './dataDeletion';
import { cleanUpInterruptedDeletion, type CleanupEnv } from './dataDeletionCleanup';

interface World {
  signedIn: string | null;
  found: { accountId: string; databaseNames: string[] } | null;
  vault: { accountId: string | null; databaseName: string };
  failClear?: boolean;
  failRemote?: boolean;
}

function envFor(world: World) {
  const cleared: string[] = [];
  const sessionsEnded: string[] = [];
  let remoteCalls = 0;
  const env: CleanupEnv = {
    storage: localStorage,
    signedInUserId: () => world.signedIn,
    generation: () => 4,
    findAccountDatabases: async () => world.found,
    localVault: async () => world.vault,
    clearDatabase: async (name) => {
      if (world.failClear) throw new Error('blocked');
      cleared.push(name);
    },
    clearSessionAfterProductDeletion: async (accountId) => {
      sessionsEnded.push(accountId);
      if (world.signedIn === accountId) world.signedIn = null;
    },
    clearQueryCache: () => {},
    claimVault: async () => {},
    deleteRemote: async () => {
      remoteCalls += 1;
      if (world.failRemote) throw new Error('service away');
    },
  };
  return { env, cleared, sessionsEnded, remoteCalls: () => remoteCalls };
}

const stored = () => localStorage.getItem(DELETION_MARKER_KEY);
const store = (value: unknown) =>
  localStorage.setItem(
    DELETION_MARKER_KEY,
    typeof value === 'string' ? value : JSON.stringify(value),
  );

const nobody: World = {
  signedIn: null,
  found: null,
  vault: { accountId: null, databaseName: 'korvo' },
};

beforeEach(() => localStorage.clear());

describe('the start-up clean-up of an interrupted deletion', () => {
  it('empties the listed databases, ends the session and removes the marker', async () => {
    store({ accountId: 'u1', databaseName: 'korvo-old', generation: 2 });
    const run = envFor({ ...nobody, signedIn: 'u1' });
    expect(await cleanUpInterruptedDeletion(run.env)).toEqual({ completed: true });
    expect(run.cleared).toEqual(['korvo-old']);
    expect(run.sessionsEnded).toEqual(['u1']);
    expect(stored()).toBeNull();
  });

  it('a failure keeps the marker for the next attempt', async () => {
    store({ accountId: 'u1', databaseNames: ['korvo'], generation: 2 });
    const run = envFor({ ...nobody, failClear: true });
    await expect(cleanUpInterruptedDeletion(run.env)).rejects.toThrow('blocked');
    expect(stored()).not.toBeNull();
  });

  it.each([
    [
      'the one account owning databases',
      { ...nobody, found: { accountId: 'u9', databaseNames: ['korvo', 'korvo-a'] } },
      ['korvo', 'korvo-a'],
    ],
    [
      'the signed-in user’s own vault',
      { ...nobody, signedIn: 'u1', vault: { accountId: 'u1', databaseName: 'korvo-v' } },
      ['korvo-v'],
    ],
  ])('a bare "1" cleans %s', async (_case, world, databases) => {
    store('1');
    const run = envFor(world);
    expect((await cleanUpInterruptedDeletion(run.env)).completed).toBe(true);
    expect(run.cleared).toEqual(databases);
    expect(stored()).toBeNull();
  });

  it('a bare "1" with nobody signed in and no single owner cleans nothing and stays', async () => {
    store('1');
    const run = envFor(nobody);
    expect(await cleanUpInterruptedDeletion(run.env)).toEqual({ completed: false });
    expect(run.cleared).toEqual([]);
    expect(stored()).toBe('1');
  });

  it('an unreadable marker completes and is left as it is', async () => {
    store('{"what":1}');
    const run = envFor(nobody);
    expect(await cleanUpInterruptedDeletion(run.env)).toEqual({ completed: true });
    expect(stored()).toBe('{"what":1}');
  });
});

describe('a remote deletion left over', () => {
  const pending = { accountId: 'u1', databaseNames: ['korvo'], generation: 2, remotePending: true };

  it('is reported after the local part, then retried once that account signs in', async () => {
    store(pending);
    const world: World = { ...nobody, signedIn: 'u1' };
    const first = envFor(world);
    expect(await cleanUpInterruptedDeletion(first.env)).toEqual({
      completed: true,
      notice: 'remotePending',
    });
    expect(first.remoteCalls()).toBe(0);
    expect(JSON.parse(stored() ?? '')).toMatchObject({ remotePending: true, localDone: true });

    // Signed in again: the device is not emptied a second time before the retry.
    world.signedIn = 'u1';
    world.vault = { accountId: 'u1', databaseName: 'korvo' };
    world.failRemote = true;
    const failed = envFor(world);
    expect(await cleanUpInterruptedDeletion(failed.env)).toEqual({
      completed: true,
      notice: 'remoteFailed',
    });
    expect([failed.cleared, failed.sessionsEnded]).toEqual([[], []]);
    expect(stored()).not.toBeNull();

    world.failRemote = false;
    const done = envFor(world);
    expect(await cleanUpInterruptedDeletion(done.env)).toEqual({
      completed: true,
      notice: 'remoteDone',
    });
    expect(done.remoteCalls()).toBe(1);
    expect(done.cleared).toEqual(['korvo']);
    expect(stored()).toBeNull();
  });

  it('another account signed in is let in, and the marker waits for its own account', async () => {
    store({ ...pending, localDone: true });
    const run = envFor({
      ...nobody,
      signedIn: 'u2',
      vault: { accountId: 'u2', databaseName: 'k2' },
    });
    expect(await cleanUpInterruptedDeletion(run.env)).toEqual({ completed: true });
    expect(run.remoteCalls()).toBe(0);
    expect(stored()).not.toBeNull();
  });
});
