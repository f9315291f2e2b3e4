// Two windows of the built web UI in real Chromium, sharing one origin's storage: a change of
// the service binding (or a cleared storage) made in one reloads the other, so no page keeps
// working on a database or service that is no longer its own.
import type { Page } from 'playwright';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openBuiltPage, type BuiltPage } from './builtPage';

let built: BuiltPage;
let watched: Page;
let other: Page;

beforeAll(async () => {
  built = await openBuiltPage();
  const context = await built.browser.newContext();
  // Keep the sign-in card on screen instead of handing off to the account authority.
  await context.addInitScript(() => sessionStorage.setItem('korvo.auth.handoffTried', '1'));
  [watched, other] = await Promise.all([context.newPage(), context.newPage()]);
  await Promise.all([watched.goto(built.url), other.goto(built.url)]);
});

afterAll(async () => {
  await built?.close();
});

/** Tags the watched page's current document; a reload loses the tag. */
async function tag(page: Page): Promise<void> {
  // The app has started once it has replaced the page's start card.
  await page.locator('#root > :not(#start-card)').first().waitFor();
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
