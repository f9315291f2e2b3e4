import { describe, expect, it } from 'vitest';
import { base64urlDecodeText, sha256Base64url } from './base64url';
import { createDpopProof, rawEcdsaSignature } from './dpopProof';
import { getInstallationKey, jwkThumbprint } from './installationKey';

function decodeProof(proof: string) {
  const [header = '', claims = '', signature = ''] = proof.split('.');
  return {
    headerText: base64urlDecodeText(header),
    claimsText: base64urlDecodeText(claims),
    claims: JSON.parse(base64urlDecodeText(claims)) as Record<string, unknown>,
    signingInput: `${header}.${claims}`,
    signature,
  };
}

describe('RFC 9449 examples', () => {
  it('gives the example key its thumbprint and the example token its ath', async () => {
    const key = {
      x: 'l8tFrhx-34tV3hRICRDY9zCkDlpBhF42UQUfWVAWBFs',
      y: '9VE4jf_Ok_o64zbTTlcuNJajHmt6v9TDVrU0CdvGRDA',
    };
    expect(await jwkThumbprint(key)).toBe('0ZcOCORZNYy-DWpqq30jZyJGHTN0d2HglBV3uiguA4I');
    expect(await sha256Base64url('Kz~8mXK1EalYznwH-LC-1fBAo.4Ljp~zsPE_NeO.gxU')).toBe(
      'fUHyO2r2Z3DZ53EsNrWBb0xWXoaNy59IiKCAqksmQEo',
    );
  });
});

describe('createDpopProof', () => {
  it('writes the header and claims in their order and signs them with the installation key', async () => {
    const { publicJwk } = await getInstallationKey();
    const before = Math.floor(Date.now() / 1000);
    const proof = decodeProof(
      await createDpopProof('post', 'HTTPS://Auth.Example:8443/connect/token?x=1#frag'),
    );

    expect(proof.headerText).toBe(
      JSON.stringify({ typ: 'dpop+jwt', alg: 'ES256', jwk: publicJwk }),
    );
    expect(Object.keys(proof.claims)).toEqual(['jti', 'htm', 'htu', 'iat']);
    expect(proof.claims.jti).toMatch(/^[0-9a-f]{32}$/);
    expect(proof.claims.htm).toBe('POST');
    expect(proof.claims.htu).toBe('https://auth.example:8443/connect/token');
    expect(proof.claims.iat).toBeGreaterThanOrEqual(before);
    expect(proof.claims.iat).toBeLessThanOrEqual(Math.floor(Date.now() / 1000));

    const verifier = await crypto.subtle.importKey(
      'jwk',
      publicJwk,
      { name: 'ECDSA', namedCurve: 'P-256' },
      false,
      ['verify'],
    );
    const signature = Uint8Array.from(
      atob(proof.signature.replace(/-/g, '+').replace(/_/g, '/')),
      (c) => c.charCodeAt(0),
    );
    expect(signature).toHaveLength(64);
    const valid = await crypto.subtle.verify(
      { name: 'ECDSA', hash: 'SHA-256' },
      verifier,
      signature,
      new TextEncoder().encode(proof.signingInput),
    );
    expect(valid).toBe(true);
  });

  it.each([
    ['a nonce only', { nonce: 'n-1' }, ['jti', 'htm', 'htu', 'iat', 'nonce']],
    ['an access token only', { accessToken: 'token' }, ['jti', 'htm', 'htu', 'iat', 'ath']],
    ['both', { nonce: 'n-1', accessToken: 'token' }, ['jti', 'htm', 'htu', 'iat', 'nonce', 'ath']],
  ])('adds the optional claims for %s', async (_label, options, members) => {
    const { claims } = decodeProof(await createDpopProof('GET', 'https://x.test/s', options));
    expect(Object.keys(claims)).toEqual(members);
    if ('accessToken' in options) expect(claims.ath).toBe(await sha256Base64url('token'));
    if ('nonce' in options) expect(claims.nonce).toBe('n-1');
  });

  it('never repeats a jti, even within one second', async () => {
    const first = decodeProof(await createDpopProof('GET', 'https://x.test/')).claims;
    const second = decodeProof(await createDpopProof('GET', 'https://x.test/')).claims;
    expect(first.jti).not.toBe(second.jti);
  });
});

function der(r: number[], s: number[], longForm = false): Uint8Array {
  const body = [0x02, r.length, ...r, 0x02, s.length, ...s];
  return new Uint8Array([0x30, ...(longForm ? [0x81, body.length] : [body.length]), ...body]);
}

const ones = (count: number, first = 0x11) => [first, ...Array<number>(count - 1).fill(0x22)];

describe('rawEcdsaSignature', () => {
  it.each([
    {
      label: 'r of 33 bytes with a leading zero, s of 31 bytes',
      input: der([0x00, ...ones(32, 0x81)], ones(31)),
      r: ones(32, 0x81),
      s: [0x00, ...ones(31)],
    },
    { label: 'a long-form length', input: der(ones(32), ones(32), true), r: ones(32), s: ones(32) },
    {
      label: 'an over-long integer keeps its last 32 bytes',
      input: der([0x01, 0x02, ...ones(32)], ones(32)),
      r: ones(32),
      s: ones(32),
    },
  ])('converts DER with $label', ({ input, r, s }) => {
    expect([...rawEcdsaSignature(input)]).toEqual([...r, ...s]);
  });

  it('passes a 64-byte signature through unchanged', () => {
    const raw = new Uint8Array(64).map((_, index) => index);
    expect(rawEcdsaSignature(raw)).toBe(raw);
  });

  it.each([
    ['a first byte other than SEQUENCE', new Uint8Array([0x31, 6, 0x02, 1, 1, 0x02, 1, 1])],
    ['an element that is not an INTEGER', new Uint8Array([0x30, 6, 0x02, 1, 1, 0x04, 1, 1])],
    ['a truncated integer', new Uint8Array([0x30, 6, 0x02, 1, 1, 0x02, 9, 1])],
  ])('refuses %s', (_label, input) => {
    expect(() => rawEcdsaSignature(input)).toThrow('Invalid ECDSA signature.');
  });
});
