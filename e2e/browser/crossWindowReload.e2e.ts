// Two windows of the built web UI in real Chromium, sharing one origin's storage: a change of
// the service binding (or a cleared storage) made in one reloads the other, so no page keeps
// working on a database or service that is no longer its own.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright';
import { preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

const repo = resolve(import.meta.dirname, '../..');

let server: PreviewServer;
let browser: Browser;
let watched: Page;
let other: Page;

beforeAll(async () => {
  if (!existsSync(resolve(repo, 'build/web/index.html'))) {
    throw new Error('The web UI is not built: run `make web` first.');
  }
  server = await preview({
    configFile: resolve(repo, 'vite.config.ts'),
    root: resolve(repo, 'web'),
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 47420, strictPort: false },
  });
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
  const context = await browser.newContext();
  // Keep the sign-in card on screen instead of handing off to the account authority.
  await context.addInitScript(() => sessionStorage.setItem('korvo.auth.handoffTried', '1'));
  const url = server.resolvedUrls?.local[0] ?? '';
  [watched, other] = await Promise.all([context.newPage(), context.newPage()]);
  await Promise.all([watched.goto(url), other.goto(url)]);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** Tags the watched page's current document; a reload loses the tag. */
async function tag(page: Page): Promise<void> {
  await page.locator('#root > *').first().waitFor();
  await page.evaluate(() => Object.assign(globalThis, { beforeChange: true }));
}

const stillTagged = (page: Page) => page.evaluate(() => 'beforeChange' in globalThis);

beforeEach(async () => {
  await tag(watched);
});

describe('a change made in another window', () => {
  it.each([
    [
      'the service binding changes',
      () => localStorage.setItem('korvo:serviceUrl', '{"version":1,"byAccount":{}}'),
    ],
    ['the storage is cleared', () => localStorage.clear()],
  ])('reloads this window when %s', async (_label, change) => {
    await other.evaluate(() => localStorage.setItem('korvonote.theme', '"light"'));
    const reloaded = watched.waitForEvent('load');
    await other.evaluate(change);
    await reloaded;
    expect(await stillTagged(watched)).toBe(false);
  });

  it('leaves this window alone when an unrelated key changes', async () => {
    await watched.evaluate(() => {
      const heard = new Promise<string | null>((resolve) =>
        window.addEventListener('storage', (event) => resolve(event.key), { once: true }),
      );
      Object.assign(globalThis, { heard });
    });
    await other.evaluate(() => localStorage.setItem('korvonote.theme', '"dark"'));
    expect(await watched.evaluate(() => (globalThis as { heard?: unknown }).heard)).toBe(
      'korvonote.theme',
    );
    // The page reacts to storage events synchronously; give a reload time to start anyway.
    await watched.waitForTimeout(500);
    expect(await stillTagged(watched)).toBe(true);
  });
});
