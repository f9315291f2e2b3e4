// Sign-in end to end in real Chromium against the running local authority and note
// service: the real app's screens for signing up and in, and a harness page on the
// same origin (like a second tab) for the token getters and the session operations.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright';
import {
  APP_ORIGIN,
  AUTHORITY_URL,
  SERVICE_URL,
  launchChromium,
  openHarness,
  passAuthority,
  type Credentials,
} from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
});

const newCredentials = (): Credentials => ({
  name: 'Identity Tester',
  email: `identity-${randomUUID()}@example.test`,
  password: `pw-${randomUUID()}`,
});

const isTokenRequest = (request: Request) =>
  request.method() === 'POST' && request.url() === `${AUTHORITY_URL}/connect/token`;
const isAuthorize = (request: Request) =>
  request.url().startsWith(`${AUTHORITY_URL}/connect/authorize?`);

function readStorage(page: Page) {
  return page.evaluate(() => ({
    user: JSON.parse(localStorage.getItem('korvonote.user') ?? 'null') as {
      id: string;
      email: string;
    } | null,
    epoch: JSON.parse(localStorage.getItem('korvo.auth.epoch') ?? 'null') as {
      generation: number;
      accountId: string | null;
    } | null,
    sessions: JSON.parse(localStorage.getItem('korvo.auth.sessions') ?? '{}') as Record<
      string,
      {
        refreshToken?: string;
        accessTokens: Record<string, { secret: string; expiresAtMs: number }>;
      }
    >,
    invalidated: localStorage.getItem('korvo.auth.sessionInvalidated'),
    requireConsent: localStorage.getItem('korvo.auth.requireConsent'),
  }));
}

/** Opens the app in a new tab (which hands off at once) and signs in through the authority. */
async function signInThroughApp(
  context: BrowserContext,
  credentials: Credentials,
  signUp: boolean,
) {
  const page = await context.newPage();
  const authorizeUrls: string[] = [];
  const tokenRequests: Request[] = [];
  page.on('request', (request) => {
    if (isAuthorize(request)) authorizeUrls.push(request.url());
    if (isTokenRequest(request)) tokenRequests.push(request);
  });
  await page.goto(`${APP_ORIGIN}/`);
  await page.waitForURL((url) => url.href.startsWith(AUTHORITY_URL));
  await passAuthority(page, credentials, signUp);
  await page.waitForURL(`${APP_ORIGIN}/`, { timeout: 20_000 });
  await page.waitForFunction(() => localStorage.getItem('korvonote.user') !== null);
  return { page, authorizeUrls, tokenRequests };
}

/**
 * A browser profile of its own with a new account signed up in it, so that no test depends
 * on what another one left behind (and a retried test starts from the same place).
 */
async function signedUp() {
  const context = await browser.newContext();
  const credentials = newCredentials();
  const { page, tokenRequests } = await signInThroughApp(context, credentials, true);
  const state = await readStorage(page);
  const first = tokenRequests[0];
  const exchange = { dpop: (await first?.headerValue('dpop')) ?? '', body: first?.postData() };
  // The app's page goes: left open, it would share the session with the test's pages and
  // could refresh tokens of its own while a test watches for a refresh. It goes only once it
  // is idle: closed while its first refresh is on the wire, the authority may already have
  // rotated the refresh token whose successor the page never stores.
  await page.waitForLoadState('networkidle');
  await page.close();
  return { context, credentials, accountId: state.user?.id ?? '', state, exchange };
}

function tokenSubject(token: string): string {
  const payload = token.split('.')[1] ?? '';
  return (JSON.parse(Buffer.from(payload, 'base64url').toString('utf8')) as { sub: string }).sub;
}

describe('sign-in in a browser against the local authority', () => {
  it('signs up and lands on "/" signed in, with the profile stored and the epoch moved', async () => {
    const { context, credentials, accountId, state, exchange } = await signedUp();

    expect(state.user?.email).toBe(credentials.email);
    expect(accountId).not.toBe('');
    expect(state.epoch).toEqual({ generation: 1, accountId });
    expect(Object.keys(state.sessions)).toEqual([accountId]);
    expect(state.invalidated).toBeNull();

    const header = JSON.parse(
      Buffer.from(exchange.dpop.split('.')[0] ?? '', 'base64url').toString(),
    ) as { typ: string };
    expect(header.typ).toBe('dpop+jwt');
    expect(exchange.body).toMatch(/^grant_type=authorization_code&code=/);
    await context.close();
  });

  it('gets a note token and an account token silently, and both are accepted', async () => {
    const { context, accountId } = await signedUp();
    const harness = await openHarness(context);
    const [note, account] = await harness.evaluate(() =>
      Promise.all([window.identity.getNoteAccessToken(), window.identity.getAccountAccessToken()]),
    );
    expect(tokenSubject(note ?? '')).toBe(accountId);
    expect(tokenSubject(account ?? '')).toBe(accountId);

    const sync = await fetch(`${SERVICE_URL}/api/sync`, {
      headers: { Authorization: `Bearer ${note}` },
    });
    expect(sync.status).toBe(200);
    const profile = await fetch(`${AUTHORITY_URL}/api/account/profile`, {
      headers: { Authorization: `Bearer ${account}` },
    });
    expect(profile.status).toBe(200);
    expect(((await profile.json()) as { id: string }).id).toBe(accountId);
    await context.close();
  });

  it('refreshes the note token only when less than 30 seconds are left', async () => {
    const { context } = await signedUp();
    const harness = await openHarness(context);
    for (const [leftMs, refreshes] of [
      [31_000, false],
      [29_000, true],
    ] as const) {
      const before = await harness.evaluate(async (left) => {
        await window.identity.getNoteAccessToken();
        const sessions = JSON.parse(localStorage.getItem('korvo.auth.sessions') ?? '{}') as Record<
          string,
          { accessTokens: Record<string, { secret: string; expiresAtMs: number }> }
        >;
        const note = Object.values(sessions)[0]?.accessTokens.note;
        if (note) note.expiresAtMs = Date.now() + left;
        localStorage.setItem('korvo.auth.sessions', JSON.stringify(sessions));
        return note?.secret;
      }, leftMs);
      const tokenRequests: Request[] = [];
      const record = (request: Request) =>
        void (isTokenRequest(request) && tokenRequests.push(request));
      harness.on('request', record);
      const after = await harness.evaluate(() => window.identity.getNoteAccessToken());
      harness.off('request', record);

      expect(before, `${leftMs} ms left`).toMatch(/^ey/);
      expect(after !== before, `${leftMs} ms left`).toBe(refreshes);
      expect(tokenRequests, `${leftMs} ms left`).toHaveLength(refreshes ? 1 : 0);
      if (refreshes)
        expect(tokenRequests[0]?.postData()).toMatch(/^grant_type=refresh_token&refresh_token=/);
    }
    await context.close();
  });

  it('signs out at the authority, hands off again, and signs in again with the same account', async () => {
    const { context, credentials, accountId } = await signedUp();
    const harness = await openHarness(context);
    const logout = harness.waitForRequest((request) =>
      request.url().startsWith(`${AUTHORITY_URL}/connect/logout?`),
    );
    const back = harness.waitForRequest(
      (request) => request.url() === `${APP_ORIGIN}/` && request.isNavigationRequest(),
    );
    const handoff = harness.waitForRequest(isAuthorize);
    // Sign-out navigates the page away, so it starts only after `evaluate` has returned.
    await harness.evaluate((id) => {
      setTimeout(() => void window.identity.signOut(id, window.identity.removeStoredProfile), 0);
    }, accountId);
    const [logoutRequest] = await Promise.all([logout, back, handoff]);
    expect(new URL(logoutRequest.url()).searchParams.get('client_id')).toBe('note-web');
    await harness.close();

    const observer = await openHarness(context);
    const signedOut = await readStorage(observer);
    expect(signedOut.sessions).toEqual({});
    expect(signedOut.user).toBeNull();
    expect(signedOut.invalidated).toBe('1');
    expect(signedOut.epoch).toEqual({ generation: 2, accountId: null });
    await observer.close();

    const { page } = await signInThroughApp(context, credentials, false);
    const again = await readStorage(page);
    expect(again.user?.id).toBe(accountId);
    expect(again.epoch).toEqual({ generation: 3, accountId });
    await context.close();
  });

  it('drops the session and moves the epoch to no account when the refresh is refused', async () => {
    const { context } = await signedUp();
    const harness = await openHarness(context);
    const refused = harness.waitForResponse((response) => isTokenRequest(response.request()));
    const token = await harness.evaluate(() => {
      const sessions = JSON.parse(localStorage.getItem('korvo.auth.sessions') ?? '{}');
      for (const session of Object.values(sessions) as {
        refreshToken: string;
        accessTokens: object;
      }[]) {
        session.refreshToken = 'not-a-refresh-token';
        session.accessTokens = {};
      }
      localStorage.setItem('korvo.auth.sessions', JSON.stringify(sessions));
      return window.identity.getNoteAccessToken();
    });
    const response = await refused;
    expect(token).toBeNull();
    expect(response.status()).toBe(400);
    expect(((await response.json()) as { error: string }).error).toBe('invalid_grant');
    const state = await readStorage(harness);
    expect(state.sessions).toEqual({});
    expect(state.epoch).toEqual({ generation: 2, accountId: null });
    expect(await harness.evaluate(() => window.identity.getAccountAccessToken())).toBeNull();
    await context.close();
  });

  it('asks for consent on the sign-in after a product-data deletion, and only then', async () => {
    const { context, credentials } = await signedUp();
    const harness = await openHarness(context);
    await harness.evaluate(() => window.identity.clearSessionAfterProductDeletion(null, () => {}));
    expect((await readStorage(harness)).requireConsent).toBe('1');

    const { page, authorizeUrls } = await signInThroughApp(context, credentials, false);
    expect(new URL(authorizeUrls[0] ?? '').searchParams.get('prompt')).toBe('consent');
    expect((await readStorage(page)).requireConsent).toBeNull();

    const next = harness.waitForRequest(isAuthorize);
    await harness.evaluate(() => {
      setTimeout(() => void window.identity.signIn('/'), 0);
    });
    expect(new URL((await next).url()).searchParams.has('prompt')).toBe(false);
    await context.close();
  });
});
