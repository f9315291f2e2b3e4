import { beforeEach, describe, expect, it } from 'vitest';
import { fnv1aHex, isNoteCacheDatabaseName } from '../service/cacheDatabaseName';
import { SERVICE_URL_STORAGE_KEY } from '../service/serviceUrl';
import { readDatabaseOwner, findAccountDatabases } from './databaseOwner';
import { resolveLocalVault } from './localVault';
import { createNoteCache } from './noteCache';
import { createForeignDatabase, deleteDatabase, inspectDatabase, setOwner } from './testDatabases';

// These tests own the note-cache names of this origin, so they live in one file and run in
// order: the account-database search sees every database of the origin. Databases of other
// parts of the app are never deleted here, since their tests may share the browser's origin.

const SERVICE = 'https://notes.example.com';
const direct = `korvo-direct-${fnv1aHex(SERVICE)}`;
const alicesOwn = `korvo-account-${fnv1aHex('alice')}`;
const bobsOwn = `korvo-account-${fnv1aHex('bob')}`;
const directAlice = `${direct}-account-${fnv1aHex('alice')}`;

async function deleteNoteCaches(): Promise<void> {
  const names = (await indexedDB.databases()).map((info) => info.name ?? '');
  await Promise.all(names.filter(isNoteCacheDatabaseName).map(deleteDatabase));
}

beforeEach(async () => {
  localStorage.clear();
  await deleteNoteCaches();
});

const signIn = (id: string) => localStorage.setItem('korvonote.user', JSON.stringify({ id }));
const storeBinding = (value: unknown) =>
  localStorage.setItem(SERVICE_URL_STORAGE_KEY, JSON.stringify(value));

describe('resolving the local vault', () => {
  it.each([
    ['nobody signed in', () => {}, { accountId: null, serviceUrl: '', databaseName: 'korvo' }],
    [
      'a profile without an id is nobody',
      () => localStorage.setItem('korvonote.user', JSON.stringify({ email: 'a@b.c' })),
      { accountId: null, serviceUrl: '', databaseName: 'korvo' },
    ],
    [
      'the first account gets the unclaimed public database',
      () => signIn('alice'),
      { accountId: 'alice', serviceUrl: '', databaseName: 'korvo' },
    ],
    [
      'its owner keeps it',
      async () => {
        signIn('alice');
        await setOwner('korvo', 'alice');
      },
      { accountId: 'alice', serviceUrl: '', databaseName: 'korvo' },
    ],
    [
      'a second account gets its own database',
      async () => {
        signIn('bob');
        await setOwner('korvo', 'alice');
      },
      { accountId: 'bob', serviceUrl: '', databaseName: bobsOwn },
    ],
    [
      'a bound account on an unclaimed service database',
      () => {
        signIn('alice');
        storeBinding({ version: 1, byAccount: { alice: SERVICE } });
      },
      { accountId: 'alice', serviceUrl: SERVICE, databaseName: direct },
    ],
    [
      'a bound account whose service database another account claimed',
      async () => {
        signIn('bob');
        storeBinding({ version: 1, byAccount: { bob: SERVICE, alice: SERVICE } });
        await setOwner(direct, 'alice');
      },
      {
        accountId: 'bob',
        serviceUrl: SERVICE,
        databaseName: `${direct}-account-${fnv1aHex('bob')}`,
      },
    ],
    [
      'the older bare setting is kept for the owner of its database',
      async () => {
        signIn('alice');
        storeBinding(`${SERVICE}/`);
        await setOwner(direct, 'alice');
      },
      { accountId: 'alice', serviceUrl: SERVICE, databaseName: direct },
    ],
    [
      'the older bare setting of another account is not used',
      async () => {
        signIn('bob');
        storeBinding(SERVICE);
        await setOwner(direct, 'alice');
      },
      { accountId: 'bob', serviceUrl: '', databaseName: bobsOwn },
    ],
    [
      'the older bare setting of an unclaimed database is not used',
      () => {
        signIn('alice');
        storeBinding(SERVICE);
      },
      { accountId: 'alice', serviceUrl: '', databaseName: alicesOwn },
    ],
  ])('%s', async (_label, arrange, expected) => {
    await arrange();
    expect(await resolveLocalVault()).toEqual(expected);
  });

  it('carries the older bare setting over to the account that owns its database', async () => {
    signIn('bob');
    storeBinding(SERVICE);
    await setOwner(direct, 'alice');
    await resolveLocalVault();
    expect(JSON.parse(localStorage.getItem(SERVICE_URL_STORAGE_KEY) ?? '')).toEqual({
      version: 1,
      byAccount: { alice: SERVICE },
    });
  });

  it('lets the first account claim "korvo" and sends the next one to its own', async () => {
    signIn('alice');
    const first = await resolveLocalVault();
    await createNoteCache({ databaseName: first.databaseName, indexedDB }).claim('alice', () => {});
    signIn('bob');
    expect(first.databaseName).toBe('korvo');
    expect((await resolveLocalVault()).databaseName).toBe(bobsOwn);
  });

  it('creates a missing database with its stores when reading its owner', async () => {
    expect(await readDatabaseOwner('korvo', indexedDB)).toBeNull();
    expect((await inspectDatabase('korvo')).stores).toHaveLength(6);
  });

  it('resolves to nobody without web storage or IndexedDB', async () => {
    signIn('alice');
    expect(await resolveLocalVault(null)).toEqual({
      accountId: null,
      serviceUrl: '',
      databaseName: 'korvo',
    });
    expect(await resolveLocalVault(localStorage, null)).toEqual({
      accountId: 'alice',
      serviceUrl: '',
      databaseName: 'korvo',
    });
  });
});

describe('finding the account databases', () => {
  // The key and media databases share the prefix; opening them at the note-cache version
  // would upgrade them under their owners.
  const foreign = [
    ['korvo-note-security', 'dpop-keys'],
    ['korvo-media', 'images'],
  ] as const;

  beforeEach(async () => {
    const existing = (await indexedDB.databases()).map((info) => info.name);
    for (const [name, store] of foreign) {
      if (!existing.includes(name)) await createForeignDatabase(name, 1, [store]);
    }
  });

  it('yields the one owning account and its databases, opening only note caches', async () => {
    const before = await Promise.all(foreign.map(([name]) => inspectDatabase(name)));
    await setOwner('korvo', 'alice');
    await setOwner(directAlice, 'alice');
    await setOwner(direct, 'alice');
    await readDatabaseOwner(bobsOwn, indexedDB); // exists, owned by nobody

    const found = await findAccountDatabases(indexedDB);
    expect(found?.accountId).toBe('alice');
    expect(found?.databaseNames.sort()).toEqual(['korvo', direct, directAlice].sort());
    expect(await Promise.all(foreign.map(([name]) => inspectDatabase(name)))).toEqual(before);
  });

  it.each([
    ['no database has an owner', async () => readDatabaseOwner('korvo', indexedDB)],
    [
      'two accounts own databases',
      async () => {
        await setOwner('korvo', 'alice');
        await setOwner(bobsOwn, 'bob');
      },
    ],
  ])('yields null when %s', async (_label, arrange) => {
    await arrange();
    expect(await findAccountDatabases(indexedDB)).toBeNull();
  });
});
