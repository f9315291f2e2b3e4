import { describe, expect, it } from 'vitest';
import { bumpAuthEpoch, EPOCH_KEY, readAuthEpoch } from './authEpoch';
import { AccountSessionStore, SESSIONS_KEY } from './sessionStore';
import { MemoryStorage } from './testAuthority';

const session = (accountId: string) => ({
  accountId,
  authority: 'a',
  emailVerified: false,
  accessTokens: {},
});

describe('auth epoch', () => {
  it.each([
    ['a stored epoch', '{"generation":7,"accountId":"u1"}', { generation: 7, accountId: 'u1' }],
    [
      'a stored signed-out epoch',
      '{"generation":3,"accountId":null}',
      { generation: 3, accountId: null },
    ],
    ['no value', null, { generation: 0, accountId: 'only' }],
    ['text that is not JSON', '{gen', { generation: 0, accountId: 'only' }],
    [
      'a fractional generation',
      '{"generation":1.5,"accountId":"u1"}',
      { generation: 0, accountId: 'only' },
    ],
    [
      'an unsafe generation',
      '{"generation":9007199254740992,"accountId":null}',
      { generation: 0, accountId: 'only' },
    ],
    [
      'a generation as text',
      '{"generation":"4","accountId":null}',
      { generation: 0, accountId: 'only' },
    ],
    [
      'a numeric account id',
      '{"generation":2,"accountId":5}',
      { generation: 0, accountId: 'only' },
    ],
    ['a missing account id', '{"generation":2}', { generation: 0, accountId: 'only' }],
    ['JSON null', 'null', { generation: 0, accountId: 'only' }],
  ])('reads %s', (_label, stored, expected) => {
    const storage = new MemoryStorage();
    storage.setItem(SESSIONS_KEY, JSON.stringify({ only: session('only') }));
    if (stored !== null) storage.setItem(EPOCH_KEY, stored);
    expect(readAuthEpoch(storage, new AccountSessionStore(storage))).toEqual(expected);
  });

  it.each([
    ['no sessions', {}],
    ['two sessions', { a: session('a'), b: session('b') }],
    ['a corrupt session store', '[['],
  ])('falls back to no account with %s', (_label, sessions) => {
    const storage = new MemoryStorage();
    storage.setItem(
      SESSIONS_KEY,
      typeof sessions === 'string' ? sessions : JSON.stringify(sessions),
    );
    expect(readAuthEpoch(storage, new AccountSessionStore(storage))).toEqual({
      generation: 0,
      accountId: null,
    });
  });

  it('moves the generation on from a corrupt value', () => {
    const storage = new MemoryStorage();
    storage.setItem(EPOCH_KEY, 'corrupt');
    const store = new AccountSessionStore(storage);
    expect(bumpAuthEpoch(storage, store, 'u2')).toEqual({ generation: 1, accountId: 'u2' });
    expect(bumpAuthEpoch(storage, store, null)).toEqual({ generation: 2, accountId: null });
    expect(JSON.parse(storage.getItem(EPOCH_KEY) ?? '')).toEqual({
      generation: 2,
      accountId: null,
    });
  });
});
