import { describe, expect, it } from 'vitest';

import {
  Browser,
  accountScopes,
  authority,
  authorizeUrl,
  claimsOf,
  desktopRedirect,
  dpopProof,
  exchangeCode,
  follow,
  newProofKey,
  noteScopes,
  pkcePair,
  postToken,
  signInScopes,
  signInThroughPages,
  uniqueEmail,
  webOrigin,
} from './oauth-client';

describe('the whole sign-in road', () => {
  it('signs up, exchanges the code, narrows on refresh, reads the profile and signs out', async () => {
    const browser = new Browser();
    const key = await newProofKey();
    const { verifier, challenge } = pkcePair();
    const email = uniqueEmail();

    const callback = await signInThroughPages(
      browser,
      { challenge, state: 'state-1' },
      { email, password: 'a long password' },
    );
    expect(`${callback.protocol}//${callback.host}${callback.pathname}`).toBe(desktopRedirect);
    expect(callback.searchParams.get('state')).toBe('state-1');
    const code = callback.searchParams.get('code') ?? '';

    const first = await exchangeCode(code, verifier, await dpopProof(key));
    expect(first.status).toBe(200);
    expect(first.body).toMatchObject({ token_type: 'DPoP', expires_in: 900, scope: signInScopes });
    const access = claimsOf(String(first.body.access_token));
    const id = claimsOf(String(first.body.id_token));
    expect(access).toMatchObject({
      iss: authority,
      aud: 'account',
      scope: signInScopes,
      cnf: { jkt: key.thumbprint },
      email_verified: true,
    });
    expect(id).toMatchObject({ sub: access.sub, aud: 'note-linux', email, email_verified: true });
    expect(id.name).toBe('Test User');

    // Narrowing to the note scopes gives a token for the note service, without "account".
    const note = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: String(first.body.refresh_token),
        client_id: 'note-linux',
        scope: noteScopes,
      },
      await dpopProof(key),
    );
    expect(note.status).toBe(200);
    expect(note.body.scope).toBe(noteScopes);
    expect(claimsOf(String(note.body.access_token))).toMatchObject({
      aud: 'note',
      scope: noteScopes,
      sub: access.sub,
      cnf: { jkt: key.thumbprint },
    });
    expect(note.body.refresh_token).not.toBe(first.body.refresh_token);

    // The rotated refresh token still carries the whole grant.
    const account = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: String(note.body.refresh_token),
        client_id: 'note-linux',
        scope: accountScopes,
      },
      await dpopProof(key),
    );
    expect(account.status).toBe(200);
    expect(claimsOf(String(account.body.access_token)).aud).toBe('account');

    const profile = await fetch(`${authority}/api/account/profile`, {
      headers: { Authorization: `Bearer ${String(account.body.access_token)}` },
    });
    expect(profile.status).toBe(200);
    expect(await profile.json()).toEqual({
      id: access.sub,
      email,
      displayName: 'Test User',
      avatarUrl: null,
      emailVerified: true,
      locale: 'en',
      fontFamily: 'sans',
    });
    const withNoteToken = await fetch(`${authority}/api/account/profile`, {
      headers: { Authorization: `Bearer ${String(note.body.access_token)}` },
    });
    expect(withNoteToken.status).toBe(401);
    expect(await withNoteToken.json()).toHaveProperty('error');

    const logout = await browser.request(
      `${authority}/connect/logout?${new URLSearchParams({
        client_id: 'note-linux',
        id_token_hint: String(first.body.id_token),
        post_logout_redirect_uri: 'app.korvonote://auth/logout',
      }).toString()}`,
    );
    expect(logout.status).toBe(302);
    expect(logout.headers.get('Location')).toBe('app.korvonote://auth/logout');
    expect(browser.hasSession()).toBe(false);

    // Signed out: the next sign-in starts at the sign-in form again.
    const again = await follow(browser, await browser.request(authorizeUrl({ challenge })));
    expect(again).not.toBeInstanceOf(URL);
    expect(await (again as Response).text()).toContain('<h1>Sign in</h1>');
  });

  it('accepts the RFC 7636 appendix B verifier and challenge', async () => {
    const browser = new Browser();
    const key = await newProofKey();
    const callback = await signInThroughPages(
      browser,
      { challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM' },
      { email: uniqueEmail(), password: 'a long password' },
    );
    const reply = await exchangeCode(
      callback.searchParams.get('code') ?? '',
      'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk',
      await dpopProof(key),
    );
    expect(reply.status).toBe(200);
  });

  it('serves the browser client with its own addresses and CORS', async () => {
    const browser = new Browser();
    const key = await newProofKey();
    const { verifier, challenge } = pkcePair();
    const callback = await signInThroughPages(
      browser,
      { clientId: 'note-web', redirectUri: `${webOrigin}/auth/callback`, challenge },
      { email: uniqueEmail(), password: 'a long password' },
    );
    expect(callback.origin + callback.pathname).toBe(`${webOrigin}/auth/callback`);

    const response = await fetch(`${authority}/connect/token`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/x-www-form-urlencoded',
        DPoP: await dpopProof(key),
        Origin: webOrigin,
      },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        code: callback.searchParams.get('code') ?? '',
        redirect_uri: `${webOrigin}/auth/callback`,
        client_id: 'note-web',
        code_verifier: verifier,
      }).toString(),
    });
    expect(response.status).toBe(200);
    expect(response.headers.get('Access-Control-Allow-Origin')).toBe(webOrigin);

    const preflight = (origin: string) =>
      fetch(`${authority}/api/account/profile`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'GET' },
      });
    const allowed = await preflight(webOrigin);
    expect(allowed.headers.get('Access-Control-Allow-Origin')).toBe(webOrigin);
    expect(allowed.headers.get('Access-Control-Allow-Headers')).toContain('Authorization');
    const foreign = await preflight('https://elsewhere.example');
    expect(foreign.headers.get('Access-Control-Allow-Origin')).toBeNull();
  });
});
