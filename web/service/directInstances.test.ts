import { describe, expect, it } from 'vitest';
import { discoverDirectInstances, parseDirectInstance } from './directInstances';

const key = (crv = 'P-256') => ({ kty: 'EC', crv, x: 'xx', y: 'yy' });

function instance(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: '0f8fad5b-d9cb-469f-a165-70867728950e',
    displayName: ' Home server ',
    hostname: ' home.example.net ',
    baseUrl: 'https://Home.Example.net/',
    status: 'ready',
    verifiedAddressFamilies: ['ipv6', 'smtp', 'ipv4', 'ipv6'],
    updatedAt: '2026-04-01T12:00:00.000Z',
    epoch: 3,
    protocolVersion: 2,
    identity: {
      keyVersion: 1,
      signingKeyId: 'sig-1',
      agreementKeyId: 'agr-1',
      signingKey: key(),
      agreementKey: key(),
    },
    instanceStatus: 'status.token',
    ...fields,
  };
}

const identityWith = (fields: Record<string, unknown>) => ({
  ...(instance().identity as Record<string, unknown>),
  ...fields,
});

describe('DirectInstance validation', () => {
  it('keeps a complete entry, trimmed and normalised', () => {
    expect(parseDirectInstance(instance())).toEqual({
      ...instance(),
      displayName: 'Home server',
      hostname: 'home.example.net',
      baseUrl: 'https://home.example.net',
      verifiedAddressFamilies: ['ipv6', 'ipv4'],
    });
  });

  it.each([
    ['an upper-case UUID', { id: '0F8FAD5B-D9CB-469F-A165-70867728950E' }],
    ['no address families', { verifiedAddressFamilies: undefined }],
    ['a status other than ready (kept, not offered)', { status: 'offline' }],
    ['a negative epoch', { epoch: -4 }],
  ])('accepts %s', (_label, fields) => {
    expect(parseDirectInstance(instance(fields))).toBeDefined();
  });

  it.each([
    ['a non-UUID id', { id: 'home-1' }],
    ['a UUID with extra text', { id: '0f8fad5b-d9cb-469f-a165-70867728950e0' }],
    ['a blank display name', { displayName: '   ' }],
    ['a blank host name', { hostname: '' }],
    ['an http base URL', { baseUrl: 'http://home.example.net' }],
    ['an empty base URL', { baseUrl: '' }],
    ['a base URL with a query', { baseUrl: 'https://home.example.net/?x=1' }],
    ['a missing status', { status: undefined }],
    ['an unparsable date', { updatedAt: 'yesterday' }],
    ['a non-integer epoch', { epoch: 1.5 }],
    ['an epoch beyond 2^53-1', { epoch: 2 ** 53 }],
    ['a protocol version as text', { protocolVersion: '2' }],
    ['a missing status token', { instanceStatus: undefined }],
    ['no identity', { identity: null }],
    ['a key on another curve', { identity: identityWith({ signingKey: key('P-384') }) }],
    [
      'a key of another type',
      { identity: identityWith({ agreementKey: { ...key(), kty: 'OKP' } }) },
    ],
    [
      'a key without y',
      { identity: identityWith({ agreementKey: { kty: 'EC', crv: 'P-256', x: 'x' } }) },
    ],
    ['a fractional key version', { identity: identityWith({ keyVersion: 1.1 }) }],
    ['a missing key id', { identity: identityWith({ signingKeyId: undefined }) }],
  ])('drops an entry with %s', (_label, fields) => {
    expect(parseDirectInstance(instance(fields))).toBeUndefined();
  });
});

// A token whose payload names the subject; the signature is not read here.
const tokenFor = (sub: string) => `h.${btoa(JSON.stringify({ sub })).replace(/=+$/, '')}.s`;

function respond(status: number, body: string): typeof fetch {
  return async () => new Response(body, { status });
}

describe('discoverDirectInstances', () => {
  const signedInAs = (id: string | null) => () => id;

  it.each([
    ['a bare array', JSON.stringify([instance(), { id: 'broken' }]), 1],
    ['the instances member', JSON.stringify({ instances: [instance()] }), 1],
    ['the first array among items and data', JSON.stringify({ items: 'x', data: [instance()] }), 1],
    ['an object without a list', JSON.stringify({ count: 1 }), 0],
    ['a body that is not JSON', 'oops', 0],
  ])('reads %s', async (_label, body, count) => {
    const found = await discoverDirectInstances(
      respond(200, body),
      'alice',
      async () => tokenFor('alice'),
      signedInAs('alice'),
    );
    expect(found).toHaveLength(count);
  });

  it('sends the bearer token to the public API without following redirects', async () => {
    let seen: [string, RequestInit | undefined] | undefined;
    const fetch: typeof globalThis.fetch = async (url, init) => {
      seen = [String(url), init];
      return new Response('[]');
    };
    await discoverDirectInstances(
      fetch,
      'alice',
      async () => tokenFor('alice'),
      signedInAs('alice'),
    );
    expect(seen?.[0]).toBe('https://localhost:7444/c/api/direct/instances');
    expect(seen?.[1]).toMatchObject({
      redirect: 'error',
      headers: { Authorization: `Bearer ${tokenFor('alice')}` },
    });
  });

  it.each([
    ['no token', async () => null, signedInAs('alice')],
    ['a token of another account', async () => tokenFor('bob'), signedInAs('alice')],
    ['another signed-in user', async () => tokenFor('alice'), signedInAs('bob')],
  ])('refuses before sending with %s', async (_label, getToken, current) => {
    let sent = false;
    const fetch: typeof globalThis.fetch = async () => {
      sent = true;
      return new Response('[]');
    };
    await expect(discoverDirectInstances(fetch, 'alice', getToken, current)).rejects.toThrow(
      'The signed-in Korvo account changed.',
    );
    expect(sent).toBe(false);
  });

  it('refuses the answer when the user changed while it was in flight', async () => {
    let user = 'alice';
    const fetch: typeof globalThis.fetch = async () => {
      user = 'bob';
      return new Response(JSON.stringify([instance()]));
    };
    await expect(
      discoverDirectInstances(
        fetch,
        'alice',
        async () => tokenFor('alice'),
        () => user,
      ),
    ).rejects.toThrow('The signed-in Korvo account changed.');
  });

  it('reports a failed listing with its status', async () => {
    await expect(
      discoverDirectInstances(
        respond(503, ''),
        'alice',
        async () => tokenFor('alice'),
        signedInAs('alice'),
      ),
    ).rejects.toThrow('Direct discovery failed (503).');
  });
});
