import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import { ACCOUNT_CHANGED_PREPARING } from './requestContext';
import { createRequestLayer } from './requestLayer';
import { ACCOUNT_CHANGED_COMPLETING, NOT_ATTACHED_TO_ACCOUNT, SESSION_EXPIRED } from './request';
import {
  AUTHORITY,
  PUBLIC_API,
  createTestEnv,
  json,
  signedIn,
  tokenFor,
  type TestSession,
} from './testRequestEnv';

describe('requestJson failure shapes', () => {
  it.each<[string, () => Response, Record<string, unknown>]>([
    [
      'a body that is not JSON',
      () => new Response('<h1>Service Unavailable</h1>', { status: 503 }),
      { status: 503, message: 'Request failed (503)' },
    ],
    [
      'an empty error body',
      () => new Response(null, { status: 500 }),
      { status: 500, message: 'Request failed (500)' },
    ],
    [
      'the service message and its fields',
      () =>
        json(
          { error: 'Verify your email first.', code: 'EMAIL_UNVERIFIED', needVerify: true },
          403,
        ),
      {
        status: 403,
        message: 'Verify your email first.',
        code: 'EMAIL_UNVERIFIED',
        needVerify: true,
      },
    ],
    [
      'a 409 with the service note',
      () => json({ id: 'n1', commitId: 'c2', error: 'Conflict' }, 409),
      {
        status: 409,
        message: 'Conflict',
        conflict: { id: 'n1', commitId: 'c2', error: 'Conflict' },
      },
    ],
    [
      'a 409 without an id',
      () => json({ error: 'Conflict' }, 409),
      { status: 409, message: 'Conflict', conflict: undefined },
    ],
    [
      'a 400 whose body has an id',
      () => json({ id: 'n1' }, 400),
      { status: 400, message: 'Request failed (400)', conflict: undefined },
    ],
  ])('%s', async (_label, response, expected) => {
    const { env, reply } = createTestEnv(signedIn());
    reply(response);
    const error = await createRequestLayer(env)
      .noteRequest('GET', '/notes/n1')
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: 'ApiError', ...expected });
  });

  it('yields nothing for 204 and fails while parsing an empty 200', async () => {
    const { env, reply } = createTestEnv(signedIn());
    const { noteRequest } = createRequestLayer(env);
    reply(() => new Response(null, { status: 204 }));
    expect(await noteRequest('DELETE', '/notes/n1')).toBeUndefined();
    reply(() => new Response('', { status: 200 }));
    const error = await noteRequest('GET', '/notes/n1').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });

  it('sends the token and a JSON body to the base of the context', async () => {
    const session = signedIn();
    const { env, sent } = createTestEnv(session);
    await createRequestLayer(env).noteRequest('PATCH', '/notes/n1', { title: 'A' });
    expect(sent[0]?.url).toBe(`${PUBLIC_API}/notes/n1`);
    const headers = new Headers(sent[0]?.init.headers);
    expect(headers.get('Authorization')).toBe(`Bearer ${session.noteToken}`);
    expect(headers.get('Content-Type')).toBe('application/json');
    expect(sent[0]?.init.body).toBe('{"title":"A"}');
  });

  it('keeps the session on a 401 from the note service', async () => {
    const { env, reply, cleared, logouts } = createTestEnv(signedIn());
    reply(() => json({ error: 'Token revoked.' }, 401));
    await expect(createRequestLayer(env).noteRequest('GET', '/sync')).rejects.toMatchObject({
      status: 401,
      message: 'Token revoked.',
    });
    expect(cleared).toEqual([]);
    expect(logouts()).toBe(0);
  });

  it('sends nothing when the request context is refused', async () => {
    const session = signedIn();
    session.userId = null;
    const { env, sent } = createTestEnv(session);
    await expect(createRequestLayer(env).noteApi.getNote('n1')).rejects.toMatchObject({
      status: 401,
    });
    expect(sent).toEqual([]);
  });
});

describe('accountRequest', () => {
  it('ends the session on a 401 from the account API', async () => {
    const { env, reply, sent, cleared, logouts } = createTestEnv(signedIn());
    reply(() => json({ error: 'invalid_token' }, 401));
    await expect(createRequestLayer(env).accountRequest('GET', '/profile')).rejects.toMatchObject({
      status: 401,
      message: SESSION_EXPIRED,
    });
    expect(sent[0]?.url).toBe(`${AUTHORITY}/api/account/profile`);
    expect(cleared).toEqual(['user-1']);
    expect(logouts()).toBe(1);
  });

  it('gives the profile with isVerified copied from emailVerified, also before a profile is stored', async () => {
    const session = signedIn();
    session.userId = null; // signing in: the profile is written after this request
    const { env, reply } = createTestEnv(session);
    reply(() => json({ id: 'user-1', email: 'a@b.example', emailVerified: false, locale: 'zh' }));
    expect(await createRequestLayer(env).noteApi.me()).toEqual({
      id: 'user-1',
      email: 'a@b.example',
      emailVerified: false,
      locale: 'zh',
      isVerified: false,
    });
  });

  type Case = [string, (s: TestSession) => void, 'before' | 'token' | 'response', string];
  it.each<Case>([
    [
      'no epoch account',
      (s) => void (s.epoch = { generation: 3, accountId: null }),
      'before',
      NOT_ATTACHED_TO_ACCOUNT,
    ],
    [
      'a stored profile of another account',
      (s) => void (s.userId = 'user-2'),
      'before',
      NOT_ATTACHED_TO_ACCOUNT,
    ],
    ['no account token', (s) => void (s.accountToken = null), 'token', ACCOUNT_CHANGED_PREPARING],
    [
      "another account's token",
      (s) => void (s.accountToken = tokenFor('user-2')),
      'token',
      ACCOUNT_CHANGED_PREPARING,
    ],
    [
      'an epoch bump during the token fetch',
      (s) => void (s.epoch = { generation: 4, accountId: 'user-1' }),
      'token',
      ACCOUNT_CHANGED_PREPARING,
    ],
    [
      'an epoch bump during the request',
      (s) => void (s.epoch = { generation: 4, accountId: 'user-1' }),
      'response',
      ACCOUNT_CHANGED_COMPLETING,
    ],
    [
      'another profile stored during the request',
      (s) => void (s.userId = 'user-2'),
      'response',
      ACCOUNT_CHANGED_COMPLETING,
    ],
  ])('refuses with %s', async (_label, change, when, message) => {
    const session = signedIn();
    if (when === 'before') change(session);
    const { env, sent } = createTestEnv(session, {
      getAccountAccessToken: async () => {
        if (when === 'token') change(session);
        return session.accountToken;
      },
      hostFetch: async (url) => {
        sent.push({ via: 'host', url, init: {} });
        if (when === 'response') change(session);
        return json({ id: 'user-1' });
      },
    });
    await expect(createRequestLayer(env).accountRequest('GET', '/profile')).rejects.toMatchObject({
      status: 401,
      message,
    });
    expect(sent.length).toBe(when === 'response' ? 1 : 0);
  });
});
