import { describe, expect, it } from 'vitest';
import type { InstallationKey } from '../../identity/installationKey';
import type { DirectInstance } from '../directInstances';
import { base64urlFromBytes, utf8 } from './bytes';
import { DirectMessage } from './protocol';
import { exchangeDirectToken } from './tokenExchange';

const API = 'https://public.example/c/api';
const key = { thumbprint: 'thumb' } as InstallationKey;
const instance = { id: 'instance-1' } as DirectInstance;
const token = (claims: unknown) => `h.${base64urlFromBytes(utf8(JSON.stringify(claims)))}.s`;

function service(nonce: Response, exchange: Response) {
  const calls: { url: string; init: RequestInit | undefined }[] = [];
  const fetch = async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    return url.endsWith('/nonce') ? nonce : exchange;
  };
  return { fetch, calls };
}

const exchangeOf = (fetch: (url: string, init?: RequestInit) => Promise<Response>) =>
  exchangeDirectToken(
    fetch,
    API,
    async (method, url, options) =>
      `proof:${method}:${url}:${options.nonce}:${options.accessToken}`,
    instance,
    'account-1',
    'note-token',
    key,
  );

describe('exchangeDirectToken', () => {
  it('asks for a nonce, then exchanges with a DPoP proof bound to it and the note token', async () => {
    const accessToken = token({ sub: 'account-1', jti: 'j' });
    const { fetch, calls } = service(
      Response.json({ nonce: 'n-1' }),
      Response.json({ accessToken, tokenType: 'DPoP', instanceStatus: 'status' }),
    );
    await expect(exchangeOf(fetch)).resolves.toEqual({
      accessToken,
      tokenType: 'DPoP',
      instanceStatus: 'status',
    });
    expect(calls.map((call) => [call.url, call.init?.redirect])).toEqual([
      [`${API}/direct/token/nonce`, 'error'],
      [`${API}/direct/token`, 'error'],
    ]);
    expect(JSON.parse(String(calls[0]?.init?.body))).toEqual({ dpopJkt: 'thumb' });
    expect(calls[1]?.init?.headers).toMatchObject({
      Authorization: 'Bearer note-token',
      DPoP: `proof:POST:${API}/direct/token:n-1:note-token`,
    });
    expect(JSON.parse(String(calls[1]?.init?.body))).toEqual({
      instanceId: 'instance-1',
      scopes: ['note.read', 'note.write'],
      dpopJkt: 'thumb',
    });
  });

  const good = () => Response.json({ nonce: 'n' });
  const exchanged = (body: unknown) => Response.json(body);
  it.each<[string, Response, Response, string]>([
    [
      'a failed nonce request',
      new Response(null, { status: 500 }),
      exchanged({}),
      DirectMessage.nonceFailed,
    ],
    [
      'a nonce that is not text',
      Response.json({ nonce: 5 }),
      exchanged({}),
      DirectMessage.nonceInvalid,
    ],
    [
      'a refused exchange',
      good(),
      new Response(null, { status: 403 }),
      'Direct token exchange failed (403).',
    ],
    [
      'a token type other than DPoP',
      good(),
      exchanged({
        accessToken: token({ sub: 'account-1' }),
        tokenType: 'Bearer',
        instanceStatus: 's',
      }),
      DirectMessage.exchangeInvalid,
    ],
    [
      'a missing status',
      good(),
      exchanged({ accessToken: 'a.b.c', tokenType: 'DPoP' }),
      DirectMessage.exchangeInvalid,
    ],
    [
      'a token without payload',
      good(),
      exchanged({ accessToken: 'opaque', tokenType: 'DPoP', instanceStatus: 's' }),
      DirectMessage.tokenMalformed,
    ],
    [
      'a token for another account',
      good(),
      exchanged({
        accessToken: token({ sub: 'account-2' }),
        tokenType: 'DPoP',
        instanceStatus: 's',
      }),
      DirectMessage.tokenOtherAccount,
    ],
  ])('refuses %s', async (_, nonce, exchange, message) => {
    await expect(exchangeOf(service(nonce, exchange).fetch)).rejects.toThrow(message);
  });
});
