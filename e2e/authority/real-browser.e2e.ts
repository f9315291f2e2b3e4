// The authority's pages in real Chromium: what a browser adds on its own (Origin headers,
// cookie rules for __Host- cookies) must not stop the forms.
import type { Browser } from 'playwright';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { launchChromium } from '../identity/browser';
import { authorizeUrl, pkcePair, uniqueEmail, webOrigin } from './oauth-client';

const webCallback = `${webOrigin}/auth/callback`;
let browser: Browser;

beforeAll(async () => {
  // Trusts the local certificate authority's key only, with verification left on.
  browser = await launchChromium();
});

afterAll(async () => {
  await browser.close();
});

it('signs up, allows access and lands on the callback with a code and the state', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  // The consent answer redirects to the callback; routes never see a redirected request, so
  // watch the requests themselves.
  let callback: URL | undefined;
  page.on('request', (request) => {
    if (request.url().startsWith(webCallback)) callback ??= new URL(request.url());
  });

  await page.goto(
    authorizeUrl({
      clientId: 'note-web',
      redirectUri: webCallback,
      challenge: pkcePair().challenge,
      state: 'browser-state',
    }),
  );
  await page.getByRole('link', { name: 'Create one' }).click();
  await page.fill('#email', uniqueEmail());
  await page.fill('#password', 'a long password');
  await page.getByRole('button', { name: 'Create account' }).click();
  await expect
    .poll(() => page.locator('h1').textContent(), { timeout: 15_000 })
    .toBe('Allow KorvoNote?');
  await page.getByRole('button', { name: 'Allow' }).click();

  await expect
    .poll(() => callback?.searchParams.get('state'), { timeout: 15_000 })
    .toBe('browser-state');
  expect(callback?.searchParams.get('code')).toMatch(/^[\w-]{43}$/);
  await context.close();
});
