// The built page's start in real Chromium: which screen the root shows for the stored state,
// and that a verified user's page claims its local database. The account authority and the
// note service are cut off, so failed profile refreshes and sync runs stay in the background.
import type { BrowserContext, Page } from 'playwright';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { openBuiltPage, type BuiltPage } from './builtPage';

let built: BuiltPage;
let context: BrowserContext;

beforeAll(async () => {
  built = await openBuiltPage();
});

afterAll(async () => {
  await built?.close();
});

afterEach(async () => {
  await context?.close();
});

type Seed = Record<string, string>;

const session = (accountId: string) =>
  JSON.stringify({
    [accountId]: {
      accountId,
      authority: 'https://localhost:7443',
      emailVerified: true,
      accessTokens: {},
    },
  });

const signedIn = (isVerified: boolean): Seed => ({
  'korvo.auth.sessions': session('alice'),
  'korvonote.user': JSON.stringify({ id: 'alice', email: 'alice@example.com', isVerified }),
});

async function open(path: string, seed: Seed, width = 1280): Promise<Page> {
  context = await built.browser.newContext({ viewport: { width, height: 800 } });
  await context.route(/^https:\/\/localhost:744[34]\/|\/c\/api\//, (route) => route.abort());
  await context.addInitScript((values: Seed) => {
    // Seed only the first document; reloads keep what the page itself wrote.
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    sessionStorage.setItem('korvo.auth.handoffTried', '1');
    for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  }, seed);
  const page = await context.newPage();
  await page.goto(new URL(path, built.url).href);
  return page;
}

/** The owner claim of the public note-cache database, or null. */
function storedOwner(page: Page): Promise<unknown> {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const request = indexedDB.open('korvo');
        request.onsuccess = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains('meta')) {
            db.close();
            resolve(null);
            return;
          }
          const read = db.transaction('meta').objectStore('meta').get('userId');
          read.onsuccess = () => {
            db.close();
            resolve(read.result ?? null);
          };
        };
      }),
  );
}

const DELETION_PENDING: Seed = { 'korvonote.productDeletionPending': '1' };

describe('the root route', () => {
  it('holds the workspace back while an interrupted deletion cannot be cleaned up', async () => {
    // A bare marker with nobody signed in and no database names no account to clean.
    const page = await open('/', DELETION_PENDING);
    await page.getByRole('button', { name: 'Try again' }).waitFor();
    expect(await page.locator('[data-layout]').count()).toBe(0);
  });

  it('shows the callback screen on its path whatever else is stored', async () => {
    const page = await open('/auth/callback?code=c&state=s', DELETION_PENDING);
    await page.getByRole('alert').waitFor();
    expect(await page.locator('[aria-busy="true"]').count()).toBe(0);
  });

  it('shows the sign-in screen to nobody', async () => {
    const page = await open('/', {});
    await page.getByRole('button').first().waitFor();
    expect(await page.locator('[data-layout]').count()).toBe(0);
    // The page's start card goes with the app's first render.
    expect(await page.locator('#start-card').count()).toBe(0);
  });

  it('gives a verified user the workspace and claims the local database for them', async () => {
    const page = await open('/', signedIn(true));
    await page.locator('[data-layout="wide"]').waitFor();
    await expect.poll(() => storedOwner(page), { timeout: 10_000 }).toBe('alice');
  });

  it('follows the window width between the wide and the narrow layout', async () => {
    const page = await open('/', signedIn(false), 600);
    await page.locator('[data-layout="narrow"]').waitFor();
    await page.setViewportSize({ width: 1024, height: 800 });
    await page.locator('[data-layout="wide"]').waitFor();
  });

  it('cleans a data-management link from the address', async () => {
    const page = await open('/?settings=data&account_id=alice&keep=1#top', signedIn(false));
    await page.locator('[data-layout]').waitFor();
    await expect
      .poll(() => new URL(page.url()).search + new URL(page.url()).hash)
      .toBe('?keep=1#top');
  });
});
