// The authority's pages in real Chromium: what a browser adds on its own (Origin headers,
// cookie rules for __Host- cookies) must not stop the forms.
import { chromium, type Browser } from 'playwright';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { authorizeUrl, pkcePair, uniqueEmail } from './oauth-client';

const webCallback = 'https://localhost:7444/auth/callback';
let browser: Browser;

beforeAll(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
});

afterAll(async () => {
  await browser.close();
});

it('signs up, allows access and lands on the callback with a code and the state', async () => {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  const page = await context.newPage();
  let callback: URL | undefined;
  await context.route(
    (url) => url.href.startsWith(webCallback),
    async (route) => {
      callback = new URL(route.request().url());
      await route.fulfill({ body: 'back in the app' });
    },
  );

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
