// Real Chromium against the running local services: the app is the web UI the note
// service serves; the local CA is trusted by pinning the services' public keys, never
// by turning certificate checks off.
import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { connect } from 'node:tls';
import type { Browser, BrowserContext, Page } from 'playwright';
import { launchTestChromium } from '../chromium';
import { harnessScript } from './harnessBuild';
import { servicesEnv } from '../servicesEnv';

export const AUTHORITY_URL = servicesEnv('KORVO_AUTHORITY_URL');
export const SERVICE_URL = servicesEnv('KORVO_SERVICE_URL');
export const APP_ORIGIN = new URL(SERVICE_URL).origin;
const CA_FILE = servicesEnv('KORVO_CA_FILE');

function spkiPin(origin: string): Promise<string> {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const socket = connect(
      { host: hostname, port: Number(port), servername: hostname, ca: readFileSync(CA_FILE) },
      () => {
        const certificate = new X509Certificate(socket.getPeerCertificate().raw);
        socket.end();
        const spki = certificate.publicKey.export({ type: 'spki', format: 'der' });
        resolve(createHash('sha256').update(spki).digest('base64'));
      },
    );
    socket.on('error', reject);
  });
}

export async function launchChromium(): Promise<Browser> {
  const pins = [...new Set([await spkiPin(APP_ORIGIN), await spkiPin(AUTHORITY_URL)])];
  return launchTestChromium([`--ignore-certificate-errors-spki-list=${pins.join(',')}`]);
}

export const HARNESS_URL = `${APP_ORIGIN}/__identity-harness`;

let harness: Promise<string> | undefined;

/**
 * Opens a page of the app's origin that runs the harness instead of the app: the document is
 * the app's own page from the local service (so the browser treats it as the app), and its
 * script is swapped for the harness. It shares the app's storage and locks, like another tab;
 * when it navigates to the app, the app runs as usual.
 */
export async function openHarness(context: BrowserContext): Promise<Page> {
  harness ??= harnessScript();
  const script = await harness;
  const page = await context.newPage();
  await page.route(
    (url) => url.origin === APP_ORIGIN && url.pathname.endsWith('.js'),
    (route) =>
      route.request().frame().url().startsWith(HARNESS_URL)
        ? route.fulfill({ contentType: 'text/javascript', body: script })
        : route.continue(),
  );
  await page.goto(HARNESS_URL);
  await page.waitForFunction(() => 'identity' in window);
  return page;
}

export interface Credentials {
  name: string;
  email: string;
  password: string;
}

/**
 * Walks the authority's pages (sign-in, sign-up, consent) until it sends the page back
 * to the app. Returns the headings of the pages it passed.
 */
export async function passAuthority(
  page: Page,
  credentials: Credentials,
  signUp: boolean,
): Promise<string[]> {
  const authority = new URL(AUTHORITY_URL).origin;
  const seen: string[] = [];
  for (let step = 0; step < 8; step += 1) {
    await page.waitForLoadState('domcontentloaded');
    if (new URL(page.url()).origin !== authority) return seen;
    const heading =
      (await page.locator('h1').first().textContent({ timeout: 10_000 }))?.trim() ?? '';
    seen.push(heading);
    const from = page.url();
    const left = page.waitForURL((url) => url.href !== from, {
      timeout: 15_000,
      waitUntil: 'commit',
    });
    left.catch(() => {});
    if (heading === 'Sign in' && signUp) {
      await page.getByRole('link', { name: 'Create one' }).click();
    } else if (heading === 'Sign in') {
      await page.fill('#email', credentials.email);
      await page.fill('#password', credentials.password);
      await page.getByRole('button', { name: 'Sign in' }).click();
    } else if (heading === 'Create your account') {
      await page.fill('#name', credentials.name);
      await page.fill('#email', credentials.email);
      await page.fill('#password', credentials.password);
      await page.getByRole('button', { name: 'Create account' }).click();
      signUp = false;
    } else if (heading === 'Allow KorvoNote?') {
      await page.getByRole('button', { name: 'Allow' }).click();
    } else {
      throw new Error(`Unexpected authority page "${heading}" at ${page.url()}`);
    }
    await left;
  }
  throw new Error(`The authority did not return to the app: ${seen.join(' → ')}`);
}
