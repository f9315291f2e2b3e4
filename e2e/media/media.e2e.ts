// Images of notes in real Chromium against the local services: an upload shows in the viewer
// through the local cache for its owner, another account's token neither loads it nor reads
// the owner's copy, and signing out (or "korvo:logout") empties the cache.
import type { Browser, BrowserContext, Page } from 'playwright';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { APP_ORIGIN, AUTHORITY_URL, launchChromium } from '../identity/browser';
import {
  apiBase,
  call,
  createAccount,
  fileForm,
  pngBytes,
  type Account,
} from '../note-service/noteClient';
import { mediaHarnessScript } from './harnessBuild';

const HARNESS_URL = `${APP_ORIGIN}/__media-harness`;
const PASSWORD = 'correct horse battery';

let browser: Browser;
let script: Promise<string>;

beforeAll(async () => {
  script = mediaHarnessScript();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
});

const AUTHORITY_ORIGIN = new URL(AUTHORITY_URL).origin;

/** The heading of the authority's page on screen, or "left" once the page is back in the app. */
async function authorityHeading(page: Page): Promise<string> {
  if (new URL(page.url()).origin !== AUTHORITY_ORIGIN) return 'left';
  try {
    return (await page.locator('h1').first().textContent({ timeout: 2_000 }))?.trim() ?? '';
  } catch {
    return '';
  }
}

/** Signs in through the authority's pages; sign-in and consent share one address. */
async function signIn(context: BrowserContext, account: Account): Promise<void> {
  const page = await context.newPage();
  await page.goto(`${APP_ORIGIN}/`);
  await page.waitForURL((url) => url.origin === AUTHORITY_ORIGIN, { timeout: 20_000 });
  for (let step = 0; step < 4; step += 1) {
    await expect.poll(() => authorityHeading(page), { timeout: 20_000 }).not.toBe('');
    const heading = await authorityHeading(page);
    if (heading === 'left') break;
    if (heading === 'Sign in') {
      await page.fill('#email', account.email);
      await page.fill('#password', PASSWORD);
      await page.getByRole('button', { name: 'Sign in' }).click();
    } else if (heading === 'Allow KorvoNote?') {
      await page.getByRole('button', { name: 'Allow' }).click();
    } else {
      throw new Error(`Unexpected authority page "${heading}"`);
    }
    await expect.poll(() => authorityHeading(page), { timeout: 20_000 }).not.toBe(heading);
  }
  await page.waitForFunction(() => localStorage.getItem('korvonote.user') !== null);
  // Closed only once idle, so that no refresh of its own is cut off mid-rotation.
  await page.waitForLoadState('networkidle');
  await page.close();
}

async function openHarness(context: BrowserContext): Promise<Page> {
  const body = await script;
  const page = await context.newPage();
  await page.route(HARNESS_URL, (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: '<!doctype html><meta charset="utf-8"><script type="module" src="/__media-harness.js"></script>',
    }),
  );
  await page.route(`${APP_ORIGIN}/__media-harness.js`, (route) =>
    route.fulfill({ contentType: 'text/javascript', body }),
  );
  await page.goto(HARNESS_URL);
  await page.waitForFunction(() => 'media' in window);
  await page.evaluate(() => window.media.ready);
  return page;
}

/** The src the viewer's image shows once it has settled on a copy from the media store. */
async function shownImage(page: Page, markdown: string): Promise<string> {
  await page.evaluate((text) => window.media.show(text), markdown);
  const image = page.locator('.markdown-body img');
  await expect.poll(() => image.getAttribute('src'), { timeout: 15_000 }).toMatch(/^blob:/);
  return (await image.getAttribute('src')) ?? '';
}

it('shows an upload through the cache for its owner only, and sign-out empties the cache', async () => {
  const owner = createAccount();
  const other = createAccount();
  const upload = await call(owner.token, 'POST', '/upload', undefined, {
    rawBody: fileForm(pngBytes, 'dot.png', 'image/png'),
  });
  expect(upload.status).toBeLessThan(300);
  const stored = (upload.json as { url: string }).url;
  const absolute = new URL(stored.replace(/^\/?(?:c\/)?api\//, ''), `${apiBase()}/`).href;

  const context = await browser.newContext();
  await signIn(context, owner);
  const page = await openHarness(context);

  const requests: string[] = [];
  // The loader's fetches (the image element also asks for the address it shows first).
  page.on('request', (request) => {
    if (request.resourceType() === 'fetch') requests.push(request.url());
  });
  const src = await shownImage(page, `![dot](${stored}#w=120)`);
  expect(await page.locator('.markdown-body img').getAttribute('width')).toBe('120');
  const bytes = await page.evaluate(
    async (url) => Array.from(new Uint8Array(await (await fetch(url)).arrayBuffer())),
    src,
  );
  expect(Buffer.from(bytes).equals(pngBytes)).toBe(true);
  expect(await page.evaluate(() => window.media.mediaKeys())).toEqual([
    `${owner.id}\u0000${absolute}`,
  ]);

  // Shown again, it comes from the cache: no second fetch of the image.
  const fetchedBefore = requests.filter((url) => url === absolute).length;
  expect(fetchedBefore).toBe(1);
  await page.evaluate(() => window.media.show(''));
  await expect.poll(() => page.locator('.markdown-body img').count(), { timeout: 15_000 }).toBe(0);
  await shownImage(page, `![dot](${stored})`);
  expect(requests.filter((url) => url === absolute).length).toBe(fetchedBefore);

  // Another account's token: the service does not hand the image out, and the owner's copy
  // is not read.
  await page.evaluate(async (token) => {
    const published = window.__KORVO_GET_NOTE_REQUEST_CONTEXT__;
    if (!published) throw new Error('no request context published');
    const { base } = await published();
    window.__KORVO_GET_NOTE_REQUEST_CONTEXT__ = async () => ({ base, token });
    // A fresh image element, as a page of that account would have.
    window.media.show('');
  }, other.token);
  await expect.poll(() => page.locator('.markdown-body img').count(), { timeout: 15_000 }).toBe(0);
  const refused = page.waitForResponse(
    (response) => response.url() === absolute && response.request().method() === 'GET',
  );
  await page.evaluate((url) => window.media.show(`![dot](${url})`), stored);
  expect((await refused).status()).not.toBe(200);
  const otherSees = await page.locator('.markdown-body img').getAttribute('src');
  expect(otherSees ?? '').not.toMatch(/^blob:/);
  expect(await page.evaluate(() => window.media.mediaKeys())).toEqual([
    `${owner.id}\u0000${absolute}`,
  ]);
  expect(
    (await call(other.token, 'GET', new URL(absolute).pathname.replace(/^.*\/api/, ''))).status,
  ).not.toBe(200);

  // Signing out the way the workspace does empties the cache; the authority's sign-out page
  // then takes that tab, so another page of the app's origin looks.
  await page.evaluate(() => {
    void window.media.signOut();
  });
  const after = await openHarness(context);
  await expect
    .poll(() => after.evaluate(() => localStorage.getItem('korvonote.user')), { timeout: 20_000 })
    .toBeNull();
  expect(await after.evaluate(() => window.media.mediaKeys())).toEqual([]);
  await context.close();
}, 120_000);

it('"korvo:logout" in the app empties the cache', async () => {
  const owner = createAccount();
  const upload = await call(owner.token, 'POST', '/upload', undefined, {
    rawBody: fileForm(pngBytes, 'dot.png', 'image/png'),
  });
  const stored = (upload.json as { url: string }).url;
  const context = await browser.newContext();
  await signIn(context, owner);
  const harness = await openHarness(context);
  await shownImage(harness, `![dot](${stored})`);
  expect(await harness.evaluate(() => window.media.mediaKeys())).toHaveLength(1);

  // The app itself, started as usual in another tab of the same profile. Signed out, it keeps
  // its sign-in card instead of handing off to the authority, which would sign it in again
  // at once: a tab closed halfway through that round trip held up closing the profile for
  // longer than the test may take.
  const app = await context.newPage();
  await app.addInitScript(() => sessionStorage.setItem('korvo.auth.handoffTried', '1'));
  await app.goto(`${APP_ORIGIN}/`);
  // The app has started once it has replaced the page's start card.
  await app.locator('#root > :not(#start-card)').first().waitFor();
  await app.evaluate(() => window.dispatchEvent(new Event('korvo:logout')));
  await expect
    .poll(() => harness.evaluate(() => window.media.mediaKeys()), { timeout: 15_000 })
    .toEqual([]);
  // The harness reloads when the sign-out changes what its vault is bound to; it goes once back.
  await harness.waitForFunction(() => 'media' in window);
  await context.close();
});
