// Faults found by trying the authority as an attacker would: text that is not UTF-8, the
// nonce of OpenID Connect, and a code used twice at the same moment.
import { describe, expect, it } from 'vitest';

import {
  Browser,
  admin,
  authorizeUrl,
  claimsOf,
  dpopProof,
  exchangeCode,
  follow,
  newProofKey,
  pkcePair,
  postToken,
  signInThroughPages,
  uniqueEmail,
} from './oauth-client';

async function signUpPage(browser: Browser): Promise<string> {
  const { challenge } = pkcePair();
  const page = await follow(browser, await browser.request(authorizeUrl({ challenge })));
  if (page instanceof URL) throw new Error('no sign-in page');
  const html = await page.text();
  const link = /href='(\/connect\/signup\?[^']+)'/.exec(html)?.[1] ?? '';
  return (await browser.request(link.replaceAll('&amp;', '&'))).text();
}

describe('text that is not UTF-8', () => {
  it.each([
    ['a name', 'name=%FF%FEname', { email: uniqueEmail() }],
    ['an email address', `email=${encodeURIComponent('a')}%C0%AF%40example.test`, { name: 'A' }],
  ])('refuses a sign-up with %s, and sign-up works after', async (_label, encoded, fields) => {
    const browser = new Browser();
    const form = await signUpPage(browser);
    const reply = await browser.submit(
      form,
      { password: 'a long password', ...fields },
      undefined,
      `&${encoded}`,
    );
    expect(reply.status).toBe(400);
    expect(await reply.text()).toContain('could not be read');

    const { challenge } = pkcePair();
    const callback = await signInThroughPages(
      new Browser(),
      { challenge },
      { email: uniqueEmail(), password: 'a long password' },
    );
    expect(callback.searchParams.get('code')).toBeTruthy();
  });

  it('refuses a token request with text that is not UTF-8', async () => {
    const reply = await fetch(`${process.env.KORVO_AUTHORITY_URL ?? ''}/connect/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'client_id=note-linux&grant_type=refresh_token&refresh_token=%FF',
    });
    expect(reply.status).toBe(400);
    expect(await reply.json()).toMatchObject({ error: 'invalid_request' });
  });
});

async function signedInCode(nonce?: string): Promise<{ code: string; verifier: string }> {
  const { verifier, challenge } = pkcePair();
  const callback = await signInThroughPages(
    new Browser(),
    nonce === undefined ? { challenge } : { challenge, nonce },
    { email: uniqueEmail(), password: 'a long password' },
  );
  return { code: callback.searchParams.get('code') ?? '', verifier };
}

describe('the ID token', () => {
  it('echoes the nonce of the sign-in, and only there', async () => {
    const key = await newProofKey();
    const { code, verifier } = await signedInCode('n-0S6_WzA2Mj');
    const first = await exchangeCode(code, verifier, await dpopProof(key));
    expect(claimsOf(String(first.body.id_token)).nonce).toBe('n-0S6_WzA2Mj');

    const refreshed = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: String(first.body.refresh_token),
        client_id: 'note-linux',
      },
      await dpopProof(key),
    );
    expect(refreshed.status).toBe(200);
    expect(claimsOf(String(refreshed.body.id_token))).not.toHaveProperty('nonce');
  });

  it('carries no nonce when the sign-in sent none', async () => {
    const { code, verifier } = await signedInCode();
    const reply = await exchangeCode(code, verifier, await dpopProof(await newProofKey()));
    expect(claimsOf(String(reply.body.id_token))).not.toHaveProperty('nonce');
  });
});

describe('sign-in attempts', () => {
  it('are limited per account, answered 429 with Retry-After', async () => {
    const email = uniqueEmail();
    admin('user', 'create', '--email', email, '--password', 'the right password');
    const browser = new Browser();
    const { challenge } = pkcePair();
    const start = await follow(browser, await browser.request(authorizeUrl({ challenge })));
    if (start instanceof URL) throw new Error('no sign-in page');
    let page = await start.text();
    const statuses: number[] = [];
    let refused: Response | undefined;
    let refusedAfterMs = 0;
    for (let attempt = 0; attempt < 12 && refused === undefined; attempt += 1) {
      const sent = performance.now();
      const reply = await browser.submit(page, { email, password: 'a wrong password' });
      statuses.push(reply.status);
      if (reply.status === 429) {
        refused = reply;
        refusedAfterMs = performance.now() - sent;
      } else page = await reply.text();
    }
    expect(statuses.slice(0, 10)).toEqual(Array<number>(10).fill(401));
    expect(refused?.status).toBe(429);
    expect(Number(refused?.headers.get('Retry-After'))).toBeGreaterThan(0);
    // Refusals come a second late, so a client posting again at once gets one a second.
    expect(refusedAfterMs).toBeGreaterThanOrEqual(1000);
    // The right password waits too: the limit is the account's, whoever asks.
    const right = await browser.submit(page, { email, password: 'the right password' });
    expect(right.status).toBe(429);
  });
});

describe('a code used twice at once', () => {
  it('leaves no refresh token that still works', async () => {
    const { code, verifier } = await signedInCode();
    const key = await newProofKey();
    const replies = await Promise.all([
      exchangeCode(code, verifier, await dpopProof(key)),
      exchangeCode(code, verifier, await dpopProof(key)),
    ]);
    expect(replies.map((r) => r.status).sort()).toEqual([200, 400]);
    const issued = replies.find((r) => r.status === 200);
    const refreshed = await postToken(
      {
        grant_type: 'refresh_token',
        refresh_token: String(issued?.body.refresh_token),
        client_id: 'note-linux',
      },
      await dpopProof(key),
    );
    expect(refreshed).toMatchObject({ status: 400, body: { error: 'invalid_grant' } });
  });
});
