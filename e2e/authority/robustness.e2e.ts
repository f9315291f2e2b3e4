import { afterEach, describe, expect, it } from 'vitest';

import { authority, base64url, dpopProof, newProofKey, tokenUrl } from './oauth-client';

// After every hostile request the server must still be there and answering.
afterEach(async () => {
  const alive = await fetch(`${authority}/.well-known/openid-configuration`);
  expect(alive.status).toBe(200);
});

const form = { 'Content-Type': 'application/x-www-form-urlencoded' };
const garbageJwt = (header: string, payload: string) =>
  `${base64url(Buffer.from(header))}.${base64url(Buffer.from(payload))}.c2ln`;

describe('malformed input gets a clear error', () => {
  it.each<[string, RequestInit, number, string]>([
    ['a bad percent escape', { headers: form, body: 'grant_type=%zz' }, 400, 'invalid_request'],
    [
      'a repeated parameter',
      { headers: form, body: 'client_id=a&client_id=b' },
      400,
      'invalid_request',
    ],
    [
      'a JSON body',
      { headers: { 'Content-Type': 'application/json' }, body: '{"a":1}' },
      400,
      'invalid_request',
    ],
    ['no body at all', { headers: form }, 401, 'invalid_client'],
  ])('token endpoint: %s', async (_label, init, status, error) => {
    const response = await fetch(tokenUrl, { method: 'POST', ...init });
    expect(response.status).toBe(status);
    expect(await response.json()).toMatchObject({ error });
  });

  it('token endpoint: a huge body', async () => {
    const response = await fetch(tokenUrl, {
      method: 'POST',
      headers: form,
      body: `client_id=${'a'.repeat(2 * 1024 * 1024)}`,
    }).catch((error: unknown) => error);
    // The server may answer 413 or close the connection; it must not go down.
    if (response instanceof Response) expect(response.status).toBe(413);
  });

  it.each([
    ['not a JWT', 'not-a-jwt'],
    ['bad JSON in the header', garbageJwt('{"typ":', '{}')],
    ['a JSON array header', garbageJwt('[1,2]', '{}')],
    ['a jwk that is a string', garbageJwt('{"typ":"dpop+jwt","alg":"ES256","jwk":"x"}', '{}')],
    [
      'a point off the curve',
      garbageJwt(
        `{"typ":"dpop+jwt","alg":"ES256","jwk":{"kty":"EC","crv":"P-256","x":"${'A'.repeat(43)}","y":"${'A'.repeat(43)}"}}`,
        '{}',
      ),
    ],
    ['a huge proof', 'a'.repeat(10_000)],
  ])('DPoP proof: %s', async (_label, proof) => {
    const response = await fetch(tokenUrl, {
      method: 'POST',
      headers: { ...form, DPoP: proof },
      body: 'grant_type=refresh_token&refresh_token=x&client_id=note-linux',
    });
    expect(response.status).toBe(400);
    expect(await response.json()).toMatchObject({ error: 'invalid_dpop_proof' });
  });

  it('DPoP proof: numbers where strings belong', async () => {
    const key = await newProofKey();
    const proof = await dpopProof(key, { claims: { jti: 7, htu: 5, htm: null, iat: 'now' } });
    const response = await fetch(tokenUrl, {
      method: 'POST',
      headers: { ...form, DPoP: proof },
      body: 'grant_type=refresh_token&refresh_token=x&client_id=note-linux',
    });
    expect(response.status).toBe(400);
  });

  it.each([
    ['no header', undefined],
    ['another scheme', 'Basic dXNlcjpwYXNz'],
    ['an empty token', 'Bearer '],
    ['not a JWT', 'Bearer abc.def'],
    [
      'a forged JWT',
      `Bearer ${garbageJwt('{"alg":"ES256","typ":"at+jwt"}', '{"sub":"x","aud":"account"}')}`,
    ],
    ['an unsigned JWT', `Bearer ${garbageJwt('{"alg":"none"}', '{"sub":"x"}').slice(0, -4)}`],
  ])('profile: %s gives 401 with a JSON error', async (_label, authorization) => {
    const response = await fetch(`${authority}/api/account/profile`, {
      headers: authorization === undefined ? {} : { Authorization: authorization },
    });
    expect(response.status).toBe(401);
    expect(await response.json()).toHaveProperty('error');
  });

  it.each([
    ['/connect/authorize?%zz', 400],
    ['/connect/authorize?client_id=note-linux&client_id=note-web', 400],
    [
      '/connect/logout?client_id=note-linux&post_logout_redirect_uri=https%3A%2F%2Fevil.example',
      400,
    ],
    ['/connect/logout?client_id=note-linux&id_token_hint=abc', 400],
    ['/app/account?client_id=unknown', 400],
    ['/connect/signup?return_to=https%3A%2F%2Fevil.example', 400],
    ['/nowhere', 404],
  ])('page %s', async (path, status) => {
    const response = await fetch(`${authority}${path}`, { redirect: 'manual' });
    expect(response.status).toBe(status);
    expect(response.headers.get('Location')).toBeNull();
  });

  it('sign-in form: malformed bodies', async () => {
    for (const body of [
      '%',
      'return_to=%2Fconnect%2Fauthorize%3F&csrf=x',
      'return_to=//evil.example',
    ]) {
      const response = await fetch(`${authority}/connect/signin`, {
        method: 'POST',
        headers: form,
        body,
        redirect: 'manual',
      });
      expect([400, 403]).toContain(response.status);
      expect(response.headers.get('Location')).toBeNull();
    }
  });
});
