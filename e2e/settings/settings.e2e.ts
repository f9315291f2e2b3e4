// The settings panel and data management in real Chromium against the local services: every
// setting applied to the page, the export checked against what the account holds, deletion of
// everything (remote, local, session), and a deletion whose remote step fails because the note
// service is down, reported at the next start and finished after the next sign-in.
import { readFile } from 'node:fs/promises';
import type { Browser, BrowserContext, Page } from 'playwright';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { APP_ORIGIN, AUTHORITY_URL, launchChromium } from '../identity/browser';
import {
  call,
  createAccount,
  createNote,
  createNotebook,
  issueToken,
  sync,
  type Account,
} from '../note-service/noteClient';
import { readZip } from '../note-service/zipFiles';
import { stopNoteService } from '../sync/services';

const PASSWORD = 'correct horse battery';

let browser: Browser;
let context: BrowserContext | undefined;

beforeAll(async () => {
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await context?.close();
  context = undefined;
});

async function seededAccount(): Promise<Account> {
  const account = createAccount();
  const folder = await createNotebook(account, 'Projects');
  await createNote(account, {
    title: 'Plans',
    contentMarkdown: '# Plans\n\nShip it.',
    format: 'md',
  });
  await createNote(account, {
    notebookId: folder.id,
    title: 'Meeting',
    contentMarkdown: 'Agenda',
    format: 'txt',
  });
  return account;
}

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

/**
 * Signs in through the authority's pages (the consent page comes at the same address as the
 * sign-in page, so each step waits for the heading to change); returns the headings passed.
 */
async function signIn(page: Page, account: Account): Promise<string[]> {
  await page.waitForURL((url) => url.origin === AUTHORITY_ORIGIN, { timeout: 20_000 });
  const seen: string[] = [];
  for (let step = 0; step < 4; step += 1) {
    await expect.poll(() => authorityHeading(page), { timeout: 20_000 }).not.toBe('');
    const heading = await authorityHeading(page);
    if (heading === 'left') break;
    seen.push(heading);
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
  await page.waitForURL((url) => url.origin === APP_ORIGIN && url.pathname === '/', {
    timeout: 20_000,
  });
  return seen;
}

async function openSignedIn(account: Account, width = 1280): Promise<Page> {
  context = await browser.newContext({ viewport: { width, height: 800 }, acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(`${APP_ORIGIN}/`);
  // A fresh account is asked for consent at its first sign-in.
  expect(await signIn(page, account)).toContain('Allow KorvoNote?');
  await page.locator('[data-layout]').waitFor({ timeout: 20_000 });
  return page;
}

const openSettings = (page: Page) =>
  page.getByRole('button', { name: 'Settings and account' }).first().click();

async function choose(page: Page, row: RegExp, entry: string): Promise<void> {
  await page.getByRole('button', { name: row }).click();
  await page.getByRole('radio', { name: entry }).click();
  await page.getByRole('radio', { name: entry }).waitFor({ state: 'detached' });
}

/** Record counts of the six stores of the page's note cache. */
function localCounts(page: Page): Promise<Record<string, number>> {
  return page.evaluate(
    () =>
      new Promise<Record<string, number>>((resolve, reject) => {
        const request = indexedDB.open('korvo');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const names = [...db.objectStoreNames];
          const counts: Record<string, number> = {};
          if (names.length === 0) {
            db.close();
            resolve(counts);
            return;
          }
          const tx = db.transaction(names);
          for (const name of names) {
            const count = tx.objectStore(name).count();
            count.onsuccess = () => {
              counts[name] = count.result;
            };
          }
          tx.oncomplete = () => {
            db.close();
            resolve(counts);
          };
        };
      }),
  );
}

async function remoteNotes(account: Account): Promise<unknown[]> {
  const reply = await call(issueToken(account.email), 'GET', '/notebooks/all/notes');
  expect(reply.status).toBe(200);
  return reply.json as unknown[];
}

async function deleteEverything(page: Page): Promise<void> {
  await openSettings(page);
  await page.getByRole('button', { name: 'Data management' }).click();
  await page.getByRole('button', { name: 'Delete my data' }).click();
  const question = page.getByRole('dialog', { name: 'Delete all KorvoNote data?' });
  await question.getByRole('button', { name: 'Delete my data' }).click();
}

describe('the settings panel', () => {
  it('applies every setting to the page at once', async () => {
    const account = await seededAccount();
    const page = await openSignedIn(account);
    await openSettings(page);
    const panel = page.getByRole('dialog', { name: 'Settings' });
    await panel.getByText(account.email).waitFor();

    await choose(page, /^Appearance/, 'Dark');
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(
      true,
    );
    await choose(page, /^Note font/, 'Monospace');
    expect(await page.evaluate(() => document.documentElement.dataset.noteFont)).toBe('mono');
    await choose(page, /^Default note format/, 'Markdown');
    expect(await page.evaluate(() => localStorage.getItem('korvo:defaultNoteFormat'))).toBe('"md"');

    // The local note service offers no Direct instances, so discovery fails; the public row
    // stays usable, and choosing it while current only closes the sheet.
    await page.getByRole('button', { name: /^Note service/ }).click();
    const outcome = page.getByText(/No Direct services on this account|Could not load Direct/);
    await outcome.waitFor();
    await page.getByRole('radio', { name: /Current service/ }).click();
    await outcome.waitFor({ state: 'detached' });

    await choose(page, /^Language/, '中文');
    await page.getByRole('dialog', { name: '设置' }).waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.title])).toEqual([
      'zh-CN',
      '柯沃笔记 · KorvoNote',
    ]);

    // The theme is the device's own and stays over a reload.
    await page.reload();
    await page.locator('[data-layout]').waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(
      true,
    );
  });

  it('shows format and font on wide windows and the trash on narrow ones', async () => {
    const account = createAccount();
    const page = await openSignedIn(account, 420);
    await openSettings(page);
    const panel = page.getByRole('dialog', { name: 'Settings' });
    await panel.waitFor();
    const rows = async () =>
      Promise.all(
        ['Default note format', 'Note font', 'Trash'].map((name) =>
          panel.getByRole('button', { name: new RegExp(`^${name}`) }).count(),
        ),
      );
    expect(await rows()).toEqual([0, 0, 1]);
    await page.setViewportSize({ width: 1024, height: 800 });
    await expect.poll(rows).toEqual([1, 1, 0]);
  });

  it('opens data management from a link for the signed-in account only', async () => {
    const account = createAccount();
    const page = await openSignedIn(account);
    await page.goto(`${APP_ORIGIN}/?settings=data&account_id=someone-else`);
    await page.locator('[data-layout]').waitFor();
    expect(await page.getByRole('dialog', { name: 'Your KorvoNote data' }).count()).toBe(0);
    expect(new URL(page.url()).search).toBe('');

    await page.goto(`${APP_ORIGIN}/?settings=data&account_id=${account.id}`);
    await page.getByRole('dialog', { name: 'Your KorvoNote data' }).waitFor();
    expect(new URL(page.url()).search).toBe('');
  });
});

describe('data management', () => {
  it('exports a ZIP archive of everything the account holds', async () => {
    const account = await seededAccount();
    const held = (await sync(account)).notes.filter((note) => !note.isDeleted);
    const page = await openSignedIn(account);
    // Without a save-file picker the archive is fetched whole and downloaded.
    await page.evaluate(() => {
      delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
    });
    await openSettings(page);
    await page.getByRole('button', { name: 'Data management' }).click();
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export', exact: true }).click();
    const download = await downloaded;
    expect(download.suggestedFilename()).toMatch(/^korvonote-\d{4}-\d{2}-\d{2}\.zip$/);
    await page.getByText('Export saved.').waitFor();

    const files = readZip(await readFile((await download.path()) ?? ''));
    const manifest = JSON.parse(files.get('korvonote.json')?.toString('utf8') ?? '{}') as {
      notes: { id: string; path: string }[];
    };
    expect(manifest.notes.map((note) => note.id).sort()).toEqual(held.map((n) => n.id).sort());
    for (const note of manifest.notes) {
      const content = held.find((each) => each.id === note.id)?.contentMarkdown;
      expect(files.get(note.path)?.toString('utf8')).toBe(content);
    }
  });

  it('deletes everything: the service holds nothing, the device nothing, sign-in asks again', async () => {
    const account = await seededAccount();
    const page = await openSignedIn(account);
    await expect.poll(async () => (await localCounts(page)).notes ?? 0).toBe(2);

    await deleteEverything(page);
    await page.getByRole('button', { name: 'Sign in' }).waitFor({ timeout: 20_000 });
    expect(await remoteNotes(account)).toEqual([]);
    const counts = await localCounts(page);
    expect(Object.values(counts).every((count) => count === 0)).toBe(true);
    expect(
      await page.evaluate(() => localStorage.getItem('korvonote.productDeletionPending')),
    ).toBe(null);

    await page.getByRole('button', { name: 'Sign in' }).click();
    expect(await signIn(page, account)).toContain('Allow KorvoNote?');
  });

  it('a remote deletion that fails is reported at the next start and finished after sign-in', async () => {
    const account = await seededAccount();
    const page = await openSignedIn(account);
    await expect.poll(async () => (await localCounts(page)).notes ?? 0).toBe(2);

    const restart = await stopNoteService();
    try {
      // The page reloads, and the service that serves it is away. Watched from before the
      // deletion, since the reload may come before the click returns; the overlays' history
      // entries navigate too, but only the reload asks for a document.
      const reloading = page.waitForEvent('request', {
        predicate: (request) =>
          request.isNavigationRequest() && request.frame() === page.mainFrame(),
        timeout: 20_000,
      });
      await deleteEverything(page);
      await reloading;
    } finally {
      await restart();
    }
    await page.goto(`${APP_ORIGIN}/`);
    await page.getByText('Your data on the note service could not be deleted yet').waitFor();
    expect(await remoteNotes(account)).toHaveLength(2);
    expect((await localCounts(page)).notes ?? 0).toBe(0);

    await page.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signIn(page, account);
    await page.getByText('Your data on the note service has now been deleted.').waitFor({
      timeout: 20_000,
    });
    expect(await remoteNotes(account)).toEqual([]);
    expect(
      await page.evaluate(() => localStorage.getItem('korvonote.productDeletionPending')),
    ).toBe(null);
  });
});
