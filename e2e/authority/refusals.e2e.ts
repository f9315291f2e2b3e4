import { beforeAll, describe, expect, it } from 'vitest';

import {
  Browser,
  authority,
  authorizeUrl,
  desktopRedirect,
  dpopProof,
  exchangeCode,
  newProofKey,
  noteScopes,
  pkcePair,
  postToken,
  signInThroughPages,
  uniqueEmail,
  type ProofKey,
  type ProofOverrides,
} from './oauth-client';

const account: { email: string; password: string; existing?: boolean } = {
  email: uniqueEmail(),
  password: 'a long password',
};
let browser: Browser;
let key: ProofKey;

/** A fresh code from the signed-in browser (consent is remembered after the first). */
async function freshCode(): Promise<{ code: string; verifier: string }> {
  const { verifier, challenge } = pkcePair();
  const callback = await signInThroughPages(browser, { challenge }, account);
  return { code: callback.searchParams.get('code') ?? '', verifier };
}

beforeAll(async () => {
  browser = new Browser();
  key = await newProofKey();
  await freshCode();
  account.existing = true;
});

describe('the token endpoint refuses', () => {
  it('a wrong verifier', async () => {
    const { code } = await freshCode();
    const reply = await exchangeCode(code, pkcePair().verifier, await dpopProof(key));
    expect(reply).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });

  it('a code used twice, and revokes what the first use got', async () => {
    const { code, verifier } = await freshCode();
    const first = await exchangeCode(code, verifier, await dpopProof(key));
    expect(first.status).toBe(200);
    const second = await exchangeCode(code, verifier, await dpopProof(key));
    expect(second).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
    const refresh = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: String(first.body.refresh_token),
        client_id: 'note-linux',
      },
      await dpopProof(key),
    );
    expect(refresh).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });

  const now = () => Math.floor(Date.now() / 1000);
  it.each<[string, (key: ProofKey) => ProofOverrides]>([
    ['another htu', () => ({ claims: { htu: `${authority}/connect/other` } })],
    ['another method', () => ({ claims: { htm: 'GET' } })],
    ['an old iat', () => ({ claims: { iat: now() - 600 } })],
    ['a future iat', () => ({ claims: { iat: now() + 600 } })],
    ['no jti', () => ({ claims: { jti: undefined } })],
    ['another typ', () => ({ header: { typ: 'JWT' } })],
    ['another alg', () => ({ header: { alg: 'ES384' } })],
    ['a private key member', (k) => ({ header: { jwk: { ...k.jwk, d: 'secret' } } })],
    ['no key', () => ({ header: { jwk: undefined } })],
  ])('a DPoP proof with %s', async (_label, overrides) => {
    const { code, verifier } = await freshCode();
    const reply = await exchangeCode(code, verifier, await dpopProof(key, overrides(key)));
    expect(reply).toMatchObject({ status: 400, body: { error: 'invalid_dpop_proof' } });
  });

  it('a missing DPoP proof and one signed by a key other than its jwk', async () => {
    const { code, verifier } = await freshCode();
    expect((await exchangeCode(code, verifier, '')).body.error).toBe('invalid_dpop_proof');
    const other = await newProofKey();
    const forged = await dpopProof({ ...other, jwk: key.jwk });
    expect((await exchangeCode(code, verifier, forged)).body.error).toBe('invalid_dpop_proof');
  });

  it('a replayed DPoP proof', async () => {
    const proof = await dpopProof(key);
    const first = await freshCode();
    expect((await exchangeCode(first.code, first.verifier, proof)).status).toBe(200);
    const second = await freshCode();
    const replay = await exchangeCode(second.code, second.verifier, proof);
    expect(replay).toMatchObject({ status: 400, body: { error: 'invalid_dpop_proof' } });
  });

  it('a refresh proved by another key than the token is bound to, and a spent refresh token', async () => {
    const { code, verifier } = await freshCode();
    const tokens = await exchangeCode(code, verifier, await dpopProof(key));
    const refresh = async (refresh_token: string, proofKey: ProofKey, scope = noteScopes) =>
      postToken(
        { grant_type: 'refresh_token', refresh_token, client_id: 'note-linux', scope },
        await dpopProof(proofKey),
      );
    const stolen = await refresh(String(tokens.body.refresh_token), await newProofKey());
    expect(stolen).toMatchObject({ status: 400, body: { error: 'invalid_dpop_proof' } });

    const widened = await refresh(String(tokens.body.refresh_token), key, `${noteScopes} bogus`);
    expect(widened).toMatchObject({ status: 400, body: { error: 'invalid_scope' } });

    const first = String(tokens.body.refresh_token);
    const lost = await refresh(first, key);
    expect(lost.status).toBe(200);
    // The device never got that answer (it left the page mid-refresh) and asks again with the
    // token it spent: answered anew, and the successor it never stored stops working.
    const again = await refresh(first, key);
    expect(again.status).toBe(200);
    expect(again.body.refresh_token).not.toBe(lost.body.refresh_token);
    const kept = await refresh(String(again.body.refresh_token), key);
    expect(kept.status).toBe(200);

    // Once the successor has been used, the spent token coming back has leaked: the grant ends,
    // and with it the token in use.
    const replayed = await refresh(first, key);
    expect(replayed).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
    const current = await refresh(String(kept.body.refresh_token), key);
    expect(current).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });

  it('a spent refresh token from another key than its own ends the grant', async () => {
    const { code, verifier } = await freshCode();
    const tokens = await exchangeCode(code, verifier, await dpopProof(key));
    const refresh = async (refresh_token: string, proofKey: ProofKey) =>
      postToken(
        { grant_type: 'refresh_token', refresh_token, client_id: 'note-linux', scope: noteScopes },
        await dpopProof(proofKey),
      );
    const rotated = await refresh(String(tokens.body.refresh_token), key);
    expect(rotated.status).toBe(200);
    const stolen = await refresh(String(tokens.body.refresh_token), await newProofKey());
    expect(stolen).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
    const successor = await refresh(String(rotated.body.refresh_token), key);
    expect(successor).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });

  it('an unknown client and grant type', async () => {
    const proof = await dpopProof(key);
    expect(
      await postToken(
        { grant_type: 'refresh_token', refresh_token: 'x', client_id: 'other' },
        proof,
      ),
    ).toMatchObject({ status: 401, body: { error: 'invalid_client' } });
    expect(
      await postToken({ grant_type: 'password', client_id: 'note-linux' }, await dpopProof(key)),
    ).toMatchObject({ status: 400, body: { error: 'unsupported_grant_type' } });
  });
});

describe('the authorize endpoint', () => {
  it('shows an error page, never a redirect, for an unregistered redirect URI or client', async () => {
    const { challenge } = pkcePair();
    for (const url of [
      authorizeUrl({ challenge, redirectUri: 'https://evil.example/callback' }),
      authorizeUrl({ challenge, clientId: 'note-web', redirectUri: desktopRedirect }),
      authorizeUrl({ challenge, clientId: 'unknown' }),
    ]) {
      const response = await new Browser().request(url);
      expect(response.status).toBe(400);
      expect(response.headers.get('Location')).toBeNull();
      expect(response.headers.get('Content-Type')).toContain('text/html');
    }
  });

  it.each([
    ['no PKCE method', { code_challenge_method: 'plain' }, 'invalid_request'],
    ['a malformed challenge', { code_challenge: 'short' }, 'invalid_request'],
    ['an unknown scope', { scope: 'openid admin' }, 'invalid_scope'],
    ['another response type', { response_type: 'token' }, 'unsupported_response_type'],
  ])('sends %s back to the client as an error', async (_label, change, error) => {
    const url = new URL(authorizeUrl({ challenge: pkcePair().challenge, state: 's1' }));
    for (const [name, value] of Object.entries(change)) url.searchParams.set(name, value);
    const response = await new Browser().request(url.toString());
    expect(response.status).toBe(302);
    const location = new URL(response.headers.get('Location') ?? '');
    expect(location.searchParams.get('error')).toBe(error);
    expect(location.searchParams.get('state')).toBe('s1');
  });

  it('returns access_denied with the state when the user cancels', async () => {
    const fresh = new Browser();
    const page = await fresh.request(
      authorizeUrl({ challenge: pkcePair().challenge, state: 'c1' }),
    );
    const cancelled = await fresh.submit(await page.text(), { action: 'cancel' });
    const location = new URL(cancelled.headers.get('Location') ?? '');
    expect(location.protocol).toBe('app.korvonote:');
    expect(location.searchParams.get('error')).toBe('access_denied');
    expect(location.searchParams.get('state')).toBe('c1');
  });

  it('asks for consent again with prompt=consent', async () => {
    const page = await browser.request(
      authorizeUrl({ challenge: pkcePair().challenge, prompt: 'consent' }),
    );
    expect(page.status).toBe(200);
    expect(await page.text()).toContain('Allow KorvoNote?');
  });

  it('refuses a form posted without its CSRF token or from another origin', async () => {
    const fresh = new Browser();
    const html = await (
      await fresh.request(authorizeUrl({ challenge: pkcePair().challenge }))
    ).text();
    const withoutCsrf = await fresh.submit(html, {
      csrf: 'forged',
      email: account.email,
      password: account.password,
    });
    expect(withoutCsrf.status).toBe(403);
    const crossSite = await fresh.submit(
      html,
      { email: account.email, password: account.password },
      'https://evil.example',
    );
    expect(crossSite.status).toBe(403);
  });

  it('says nothing about which half of a wrong sign-in was wrong', async () => {
    const fresh = new Browser();
    const html = await (
      await fresh.request(authorizeUrl({ challenge: pkcePair().challenge }))
    ).text();
    for (const attempt of [
      { email: account.email, password: 'wrong password' },
      { email: uniqueEmail(), password: account.password },
    ]) {
      const response = await fresh.submit(html, attempt);
      expect(response.status).toBe(401);
      expect(await response.text()).toContain('The email address or password is incorrect.');
    }
  });
});
