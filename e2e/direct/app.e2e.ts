// The whole app in real Chromium for an account bound to a NAS instance: the account is
// switched to the NAS in the settings panel, and from then on its notes come and go through
// Direct sessions (Chromium's own WebSocket and Web Crypto) to the NAS's door.
import type { Browser, BrowserContext, Page } from 'playwright';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DirectFetch } from '../../web/service/requestEnv';
import { APP_ORIGIN, AUTHORITY_URL, launchChromium } from '../identity/browser';
import { createAccount, pngBytes, type Account } from '../note-service/noteClient';
import { makeInstallationKey, nodeDirectFetch } from './directClient';
import { registerNas, startNas, type NasInstance } from './nasInstance';

const PASSWORD = 'correct horse battery';
const AUTHORITY_ORIGIN = new URL(AUTHORITY_URL).origin;

let browser: Browser;
let context: BrowserContext;
let nas: NasInstance;
let account: Account;
let direct: DirectFetch;

beforeAll(async () => {
  nas = await startNas();
  account = createAccount();
  registerNas(nas, account.id, 'Home NAS');
  direct = nodeDirectFetch(await makeInstallationKey());
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await nas?.stop();
});

function onNas(path: string, init: RequestInit = {}): Promise<Response> {
  return direct(`${nas.baseUrl}/api${path}`, init, account.id, account.token, nas.baseUrl);
}

async function heading(page: Page): Promise<string> {
  if (new URL(page.url()).origin !== AUTHORITY_ORIGIN) return 'left';
  try {
    return (await page.locator('h1').first().textContent({ timeout: 2_000 }))?.trim() ?? '';
  } catch {
    return '';
  }
}

async function signIn(page: Page): Promise<void> {
  await page.waitForURL((url) => url.origin === AUTHORITY_ORIGIN, { timeout: 20_000 });
  for (let step = 0; step < 4; step += 1) {
    await expect.poll(() => heading(page), { timeout: 20_000 }).not.toBe('');
    const current = await heading(page);
    if (current === 'left') break;
    if (current === 'Sign in') {
      await page.fill('#email', account.email);
      await page.fill('#password', PASSWORD);
      await page.getByRole('button', { name: 'Sign in' }).click();
    } else {
      await page.getByRole('button', { name: 'Allow' }).click();
    }
    await expect.poll(() => heading(page), { timeout: 20_000 }).not.toBe(current);
  }
  await page.waitForURL((url) => url.origin === APP_ORIGIN, { timeout: 20_000 });
}

describe('an account bound to its NAS', () => {
  it('switches to the NAS and syncs its notes through Direct sessions', async () => {
    const id = crypto.randomUUID();
    const seeded = await onNas('/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id, title: 'Kept on the NAS', contentMarkdown: 'At home.' }),
    });
    expect(seeded.status).toBe(200);

    const page = await context.newPage();
    const sockets: string[] = [];
    page.on('websocket', (socket) => sockets.push(socket.url()));
    await page.goto(`${APP_ORIGIN}/`);
    await signIn(page);
    await page.locator('[data-layout]').waitFor({ timeout: 20_000 });

    await page.getByRole('button', { name: 'Settings and account' }).first().click();
    await page.getByRole('button', { name: /^Note service/ }).click();
    const reloaded = page.waitForEvent('load', { timeout: 30_000 });
    await page.getByRole('radio', { name: /Home NAS/ }).click();
    await reloaded;
    await page.locator('[data-layout]').waitFor({ timeout: 20_000 });

    await page.getByText('Kept on the NAS').first().waitFor({ timeout: 30_000 });
    expect(await page.evaluate(() => localStorage.getItem('korvo:serviceUrl'))).toContain(
      nas.baseUrl,
    );

    // A note made in the app reaches the NAS.
    await page.getByRole('button', { name: 'New note' }).first().click();
    await page.getByText('Markdown note', { exact: true }).click();
    const prompt = page.locator('[role="dialog"] input');
    if (await prompt.isVisible({ timeout: 2_000 }).catch(() => false)) {
      await prompt.fill('Written in the app');
      await prompt.press('Enter');
    }
    await page.locator('textarea').first().click();
    await page.keyboard.type('Typed on the NAS note');
    // An image pasted into the text is uploaded through the channel, and its address takes
    // the placeholder's place.
    await page
      .locator('textarea')
      .first()
      .evaluate((area, base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const clipboardData = new DataTransfer();
        clipboardData.items.add(new File([bytes], 'pixel.png', { type: 'image/png' }));
        area.dispatchEvent(
          new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }),
        );
      }, pngBytes.toString('base64'));
    let imageUrl = '';
    await expect
      .poll(
        async () => {
          const text = await page.locator('textarea').first().inputValue();
          const found = /!\[pixel\]\(([^)\s]+)\)/.exec(text);
          const address = found?.[1] ?? '';
          imageUrl = address.startsWith('uploading:') ? '' : address;
          return imageUrl;
        },
        { timeout: 30_000 },
      )
      .not.toBe('');
    const stored = await onNas(`/${imageUrl}`);
    expect(Buffer.from(await stored.arrayBuffer()).equals(pngBytes)).toBe(true);
    // A quiet-time save waits for the next sync run; leaving the note starts one.
    await page.getByText('Kept on the NAS').first().click();
    await expect
      .poll(
        async () => {
          // The list holds summaries; each note's text is read on its own.
          const notes = (await (await onNas('/notebooks/all/notes')).json()) as { id: string }[];
          const texts = await Promise.all(
            notes.map(async ({ id: noteId }) => {
              const note = (await (await onNas(`/notes/${noteId}`)).json()) as {
                title: string;
                contentMarkdown: string;
              };
              return `${note.title}: ${note.contentMarkdown}`;
            }),
          );
          return texts.some(
            (text) =>
              text.startsWith('Written in the app: Typed on the NAS note') &&
              text.includes(`![pixel](${imageUrl})`),
          );
        },
        { timeout: 30_000, interval: 500 },
      )
      .toBe(true);

    // The NAS answered nothing but the service probe as plain HTTPS, on either of its ports.
    const probe = ['/c/api/health', '/c/api/capabilities'];
    expect(nas.plainRequests().filter(([, , path]) => !probe.includes(path))).toEqual([]);
    expect(sockets.length).toBeGreaterThan(0);
    expect(
      sockets.every(
        (url) => url === `wss://localhost:${nas.directPort}/.well-known/korvo-direct/v2/session`,
      ),
    ).toBe(true);
  }, 120_000);
});
