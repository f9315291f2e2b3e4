import { describe, expect, it } from 'vitest';

import {
  Browser,
  admin,
  authority,
  claimsOf,
  dpopProof,
  exchangeCode,
  newProofKey,
  pkcePair,
  signInThroughPages,
  uniqueEmail,
  webOrigin,
} from './oauth-client';

function profileWith(token: string) {
  return fetch(`${authority}/api/account/profile`, {
    headers: { Authorization: `Bearer ${token}` },
  });
}

describe('account administration from the command line', () => {
  it('creates an unverified account that signs in and reports itself unverified', async () => {
    const email = uniqueEmail();
    const id = admin(
      'user',
      'create',
      '--email',
      email,
      '--password',
      'a long password',
      '--name',
      'Ada',
      '--unverified',
    );
    const browser = new Browser();
    const key = await newProofKey();
    const { verifier, challenge } = pkcePair();
    const callback = await signInThroughPages(
      browser,
      { challenge },
      {
        email: email.toUpperCase(),
        password: 'a long password',
        existing: true,
      },
    );
    const tokens = await exchangeCode(
      callback.searchParams.get('code') ?? '',
      verifier,
      await dpopProof(key),
    );
    expect(claimsOf(String(tokens.body.id_token))).toMatchObject({
      sub: id,
      email,
      name: 'Ada',
      email_verified: false,
    });

    admin('user', 'verify', '--email', email);
    admin('user', 'set', '--email', email, '--locale', 'zh', '--font', 'mono');
    const profile = await profileWith(String(tokens.body.access_token));
    expect(await profile.json()).toMatchObject({
      id,
      emailVerified: true,
      locale: 'zh',
      fontFamily: 'mono',
    });
  });

  it('mints tokens for tests, and the profile refuses them once expired or for the note service', async () => {
    const email = uniqueEmail();
    admin('user', 'create', '--email', email, '--password', 'a long password');
    const account = admin('token', 'issue', '--email', email, '--scope', 'openid account');
    const note = admin(
      'token',
      'issue',
      '--email',
      email,
      '--scope',
      'note.read note.write',
      '--jkt',
      'abc',
    );
    const expired = admin('token', 'issue', '--email', email, '--scope', 'account', '--ttl', '-10');
    expect(claimsOf(note)).toMatchObject({
      aud: 'note',
      cnf: { jkt: 'abc' },
      email_verified: true,
    });
    expect((await profileWith(account)).status).toBe(200);
    expect((await profileWith(note)).status).toBe(401);
    expect((await profileWith(expired)).status).toBe(401);
  });

  it('refuses bad commands with a usage message', () => {
    expect(() => admin('user', 'set', '--email', uniqueEmail(), '--locale', 'fr')).toThrow();
    expect(() =>
      admin('user', 'create', '--email', 'not-an-email', '--password', 'a long password'),
    ).toThrow();
  });
});

describe('the account centre', () => {
  it('offers data management through the app address on the desktop and the web origin in a browser', async () => {
    const browser = new Browser();
    await signInThroughPages(
      browser,
      { challenge: pkcePair().challenge },
      {
        email: uniqueEmail(),
        password: 'a long password',
      },
    );
    const page = async (clientId: string) =>
      (await browser.request(`/app/account?client_id=${clientId}`)).text();
    const desktop = await page('note-linux');
    const id = /account_id=([0-9a-f-]+)/.exec(desktop)?.[1] ?? '';
    expect(desktop).toContain(`href='app.korvonote://data?account_id=${id}'`);
    expect(desktop).toContain('Email address verified');
    expect(await page('note-web')).toContain(
      `href='${webOrigin}/?settings=data&amp;account_id=${id}'`,
    );
  });

  it('asks a browser without a session to sign in first', async () => {
    const html = await (await new Browser().request('/app/account?client_id=note-mac')).text();
    expect(html).toContain('<h1>Sign in</h1>');
    expect(html).toContain("value='/app/account?client_id=note-mac'");
  });
});
