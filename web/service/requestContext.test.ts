import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import {
  ACCOUNT_CHANGED_PREPARING,
  NOT_ATTACHED_TO_VAULT,
  SERVICE_CHANGED,
  createGetNoteRequestContext,
} from './requestContext';
import {
  BOUND_SERVICE,
  PUBLIC_API,
  createTestEnv,
  signedIn,
  tokenFor,
  type TestSession,
} from './testRequestEnv';

type Change = (session: TestSession) => void;

// Changes made before the request starts.
const before: [string, Change, number, string][] = [
  ['nobody signed in', (s) => void (s.userId = null), 401, NOT_ATTACHED_TO_VAULT],
  [
    'the epoch names another account',
    (s) => void (s.epoch = { generation: 3, accountId: 'user-2' }),
    401,
    NOT_ATTACHED_TO_VAULT,
  ],
  [
    'the page vault is another account',
    (s) => void (s.vault = { accountId: 'user-2', serviceUrl: '' }),
    401,
    NOT_ATTACHED_TO_VAULT,
  ],
  [
    'the database belongs to another account',
    (s) => void (s.storedUserId = 'user-2'),
    401,
    NOT_ATTACHED_TO_VAULT,
  ],
  [
    'the database has no owner yet',
    (s) => void (s.storedUserId = null),
    401,
    NOT_ATTACHED_TO_VAULT,
  ],
  [
    'another window bound a service',
    (s) => void (s.bound['user-1'] = BOUND_SERVICE),
    409,
    SERVICE_CHANGED,
  ],
];

// Changes made while the token is being fetched.
const during: [string, Change][] = [
  ['the user signed out', (s) => void (s.userId = null)],
  ['the epoch moved on', (s) => void (s.epoch = { generation: 4, accountId: 'user-1' })],
  ['the database was claimed by another account', (s) => void (s.storedUserId = 'user-2')],
  ['the binding changed', (s) => void (s.bound['user-1'] = BOUND_SERVICE)],
  ['no token came back', (s) => void (s.noteToken = null)],
  ["the token is another account's", (s) => void (s.noteToken = tokenFor('user-2'))],
  ['the token has no subject', (s) => void (s.noteToken = 'not-a-jwt')],
];

describe('getNoteRequestContext', () => {
  it('yields the base of the page vault and the note token', async () => {
    const session = signedIn();
    const { env } = createTestEnv(session);
    expect(await createGetNoteRequestContext(env)()).toEqual({
      base: PUBLIC_API,
      token: session.noteToken,
    });

    const bound = signedIn();
    bound.bound['user-1'] = BOUND_SERVICE;
    bound.vault.serviceUrl = BOUND_SERVICE;
    const browser = createTestEnv(bound, { isDesktopHost: false }).env;
    expect((await createGetNoteRequestContext(browser)()).base).toBe(`${BOUND_SERVICE}/api`);
    const publicBrowser = createTestEnv(signedIn(), { isDesktopHost: false }).env;
    expect((await createGetNoteRequestContext(publicBrowser)()).base).toBe('/c/api');
  });

  it.each(before)('refuses when %s', async (_label, change, status, message) => {
    const session = signedIn();
    change(session);
    let tokenAsked = false;
    const { env } = createTestEnv(session, {
      getNoteAccessToken: async () => {
        tokenAsked = true;
        return session.noteToken;
      },
    });
    const error = await createGetNoteRequestContext(env)().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, message });
    expect(tokenAsked).toBe(false);
  });

  it.each(during)('refuses when, during the token fetch, %s', async (_label, change) => {
    const session = signedIn();
    const { env } = createTestEnv(session, {
      getNoteAccessToken: async () => {
        change(session);
        return session.noteToken;
      },
    });
    await expect(createGetNoteRequestContext(env)()).rejects.toMatchObject({
      name: 'ApiError',
      status: 401,
      message: ACCOUNT_CHANGED_PREPARING,
    });
  });
});
