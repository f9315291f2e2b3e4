// The note screen in two Chromium clients of one account against the real local services:
// a change pulled into an open note, unsaved text meeting a newer version, and conflicts
// answered each way, one at a time, with the discarded text brought back from the history.
import type { Browser, BrowserContext, Locator, Page } from 'playwright';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { APP_ORIGIN, launchChromium } from '../identity/browser';
import { call, createAccount, createNote, type Account } from '../note-service/noteClient';

const PASSWORD = 'correct horse battery';
let browser: Browser;
let account: Account;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  browser = await launchChromium();
  account = createAccount();
});
afterAll(async () => {
  for (const context of contexts) await context.close();
  await browser?.close();
});

async function client(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  await context.addInitScript(() => localStorage.setItem('korvo:locale', '"en"'));
  const page = await context.newPage();
  await page.goto(`${APP_ORIGIN}/`);
  await page.waitForURL((url) => url.origin !== APP_ORIGIN, { timeout: 20_000 });
  await page.fill('#email', account.email);
  await page.fill('#password', PASSWORD);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const allow = page.getByRole('button', { name: 'Allow' });
  await Promise.race([
    page.waitForURL(`${APP_ORIGIN}/`, { timeout: 30_000 }),
    allow.waitFor({ timeout: 30_000 }).then(() => allow.click()),
  ]).catch(() => undefined);
  await page.waitForURL(`${APP_ORIGIN}/`, { timeout: 30_000 });
  await page.waitForSelector('[data-row="note"]', { timeout: 30_000 });
  return page;
}

const pane = (page: Page) => page.locator('[data-note-pane]');
const area = (page: Page) => pane(page).getByRole('textbox', { name: 'Markdown editor' });
const dialog = (page: Page) => page.getByRole('dialog', { name: 'Note changed elsewhere' });

async function openNote(page: Page, title: string, id: string): Promise<void> {
  await page.locator('[data-row="note"]', { hasText: title }).first().click();
  await page.waitForSelector(`[data-note-pane="${id}"]`);
}

/** Opens the note for editing and types at the end of its text. */
async function typeInto(page: Page, title: string, id: string, text: string): Promise<void> {
  await openNote(page, title, id);
  await pane(page).getByRole('button', { name: 'Edit', exact: true }).click();
  await area(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(text);
}

/** Asks the page's sync engine for a run, as the network coming back does. */
const syncNow = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('online')));

/** Asks for a sync run and waits for a pull that brings `text`. */
async function pullOf(page: Page, text: string): Promise<void> {
  const pulled = page.waitForResponse(
    async (response) =>
      response.request().method() === 'GET' &&
      new URL(response.url()).pathname.endsWith('/sync') &&
      (await response.text()).includes(text),
    { timeout: 20_000 },
  );
  await syncNow(page);
  await pulled;
}

/** The texts waiting in the page's queues of changes, read from its databases. */
function queuedTexts(page: Page): Promise<string[]> {
  return page.evaluate(async () => {
    const done = <T>(request: IDBRequest<T>) =>
      new Promise<T>((resolve, reject) => {
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    const texts: string[] = [];
    for (const { name } of await indexedDB.databases()) {
      if (!name) continue;
      const db = await done(indexedDB.open(name));
      if (db.objectStoreNames.contains('outbox')) {
        const entries = await done(db.transaction('outbox').objectStore('outbox').getAll());
        for (const entry of entries as { contentMarkdown?: unknown }[]) {
          if (typeof entry.contentMarkdown === 'string') texts.push(entry.contentMarkdown);
        }
      }
      db.close();
    }
    return texts;
  });
}

/** The answers to the page's sync runs, in order: "409 <note id>" for a refused edit, "pull". */
function runAnswers(page: Page): string[] {
  const answers: string[] = [];
  page.on('response', (response) => {
    const method = response.request().method();
    const path = new URL(response.url()).pathname;
    if (method === 'PUT' && response.status() === 409) answers.push(`409 ${path.split('/').pop()}`);
    else if (method === 'GET' && path.endsWith('/sync')) answers.push('pull');
  });
  return answers;
}

async function serviceText(id: string): Promise<string> {
  const reply = await call(account.token, 'GET', `/notes/${id}`);
  return (reply.json as { contentMarkdown: string }).contentMarkdown;
}

async function eventually(check: () => Promise<void>, timeoutMs = 20_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      await check();
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((done) => setTimeout(done, 250));
    }
  }
}

const button = (scope: Locator | Page, name: string) =>
  scope.getByRole('button', { name, exact: true });

describe('two clients on one note', () => {
  test('a pulled change shows in an open note; unsaved text meeting a newer one is a conflict', async () => {
    const shared = (
      await createNote(account, { title: 'Shared', contentMarkdown: 'start', format: 'md' })
    ).id;
    const other = (
      await createNote(account, { title: 'Other', contentMarkdown: 'other', format: 'md' })
    ).id;
    const a = await client();
    const b = await client();
    await openNote(b, 'Shared', shared);

    await typeInto(a, 'Shared', shared, ' from A');
    await openNote(a, 'Other', other); // leaving saves and syncs
    await eventually(async () => expect(await serviceText(shared)).toBe('start from A'));
    await syncNow(b);
    await eventually(async () => expect(await pane(b).textContent()).toContain('start from A'));

    await typeInto(a, 'Shared', shared, ' again');
    await openNote(a, 'Other', other);
    await eventually(async () => expect(await serviceText(shared)).toBe('start from A again'));
    // B types and its engine pulls the newer version before B's text is saved.
    await pane(b).getByRole('button', { name: 'Edit', exact: true }).click();
    await area(b).click();
    await b.keyboard.press('Control+End');
    await b.keyboard.type(' from B');
    await pullOf(b, 'start from A again');
    expect(await area(b).inputValue()).toBe('start from A from B');
    // The save after typing stops keeps the revision the text came from; the next run sends it.
    await expect.poll(() => queuedTexts(b), { timeout: 20_000 }).toContain('start from A from B');
    await syncNow(b);
    await dialog(b).waitFor({ timeout: 20_000 });
    expect(await serviceText(shared)).toBe('start from A again');

    // Enter on the focused "keep mine" keeps it, whatever the dialog's default.
    await button(dialog(b), 'Keep my version').focus();
    await b.keyboard.press('Enter');
    await eventually(async () => expect(await serviceText(shared)).toBe('start from A from B'));
    expect(await area(b).inputValue()).toBe('start from A from B');
  });

  test('conflicts of two notes are asked one at a time, each when its note is opened', async () => {
    const alpha = (
      await createNote(account, { title: 'Alpha', contentMarkdown: 'alpha', format: 'md' })
    ).id;
    const beta = (
      await createNote(account, { title: 'Beta', contentMarkdown: 'beta', format: 'md' })
    ).id;
    const rest = (
      await createNote(account, { title: 'Rest', contentMarkdown: 'rest', format: 'md' })
    ).id;
    const a = await client();
    const b = await client();
    // The viewer's code is fetched on first use; it comes before the network goes.
    await openNote(b, 'Rest', rest);
    await pane(b).getByText('rest').waitFor();
    await b.context().setOffline(true);
    await typeInto(b, 'Alpha', alpha, ' by B');
    await typeInto(b, 'Beta', beta, ' by B');
    await openNote(b, 'Rest', rest);

    await typeInto(a, 'Alpha', alpha, ' by A');
    await typeInto(a, 'Beta', beta, ' by A');
    await openNote(a, 'Rest', rest);
    await eventually(async () => expect(await serviceText(beta)).toBe('beta by A'));

    const answers = runAnswers(b);
    await b.context().setOffline(false);
    await syncNow(b);
    // Both edits come back refused, then the run's pull is answered.
    const refusedThenPulled = () => {
      const refused = [alpha, beta].map((id) => answers.indexOf(`409 ${id}`));
      return !refused.includes(-1) && answers.lastIndexOf('pull') > Math.max(...refused);
    };
    await expect.poll(refusedThenPulled, { timeout: 20_000 }).toBe(true);
    // Both wait for their notes; the open note has none.
    expect(await dialog(b).count()).toBe(0);

    await openNote(b, 'Alpha', alpha);
    await dialog(b).waitFor();
    await button(dialog(b), 'Load their version').click();
    await eventually(async () => expect(await pane(b).textContent()).toContain('alpha by A'));
    await button(pane(b), 'Version history').click();
    const history = b.getByRole('dialog', { name: 'Version history' });
    await history.getByText('Your discarded text').waitFor();
    await history.getByRole('button', { name: 'Restore' }).first().click();
    await button(b.getByRole('dialog', { name: 'Restore this version?' }), 'Restore').click();
    await pane(b).getByRole('button', { name: 'Edit', exact: true }).click();
    expect(await area(b).inputValue()).toBe('alpha by B');

    await openNote(b, 'Beta', beta);
    await dialog(b).waitFor();
    await b.keyboard.press('Escape');
    await eventually(async () => expect(await serviceText(beta)).toBe('beta by B'));
    await eventually(async () => expect(await serviceText(alpha)).toBe('alpha by B'));
  });
});
