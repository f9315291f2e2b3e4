// Two windows of the built web UI in real Chromium on one origin's IndexedDB: when the other
// window deletes the note database, this one opens it again and goes on storing; when the other
// window (a newer build) upgrades it past this build's schema, this one keeps the unsaved text
// on screen, says it can no longer save, and asks for a reload. The services are cut off: every
// change here lands in the page's own IndexedDB first.
import type { BrowserContext, Page } from 'playwright';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { openBuiltPage, SIGNED_IN, type BuiltPage } from '../browser/builtPage';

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

/** The window with the app, and a second window of the same origin without it. */
async function openWindows(): Promise<{ app: Page; other: Page }> {
  context = await built.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.route(/^https:\/\/localhost:744[34]\/|\/c\/api\//, (route) => route.abort());
  await context.addInitScript((values: Record<string, string>) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    sessionStorage.setItem('korvo.auth.handoffTried', '1');
    for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  }, SIGNED_IN);
  const app = await context.newPage();
  await app.goto(built.url);
  await app.waitForSelector('[data-layout]');
  const other = await context.newPage();
  await other.goto(new URL('/icon.png', built.url).href);
  return { app, other };
}

const pane = (page: Page) => page.locator('[data-note-pane]');
const editor = (page: Page) => pane(page).getByRole('textbox', { name: 'Markdown editor' });

async function newMarkdownNote(page: Page, title: string): Promise<void> {
  await page.locator('[data-rail] [aria-haspopup="menu"]').click();
  await page.getByRole('menuitem', { name: 'Markdown note' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.locator('input').fill(title);
  await dialog.getByRole('button', { name: 'Create' }).click();
  await page.waitForSelector('[data-layout][data-selected-note]');
  const edit = pane(page).getByRole('button', { name: 'Edit', exact: true });
  if (await edit.isVisible()) await edit.click();
  await editor(page).click();
}

/** The note database of the signed-in account, as the other window sees it. */
function accountDatabase(other: Page): Promise<string> {
  return other.evaluate(async () => {
    const names = (await indexedDB.databases()).map((db) => db.name ?? '');
    const name = names.find((n) => n.startsWith('korvo') && n !== 'korvo-note-security');
    if (!name) throw new Error(`No note database among ${names.join(', ')}`);
    return name;
  });
}

/** The Markdown text of every note with that title in the named database. */
function storedTexts(other: Page, name: string, title: string): Promise<string[]> {
  return other.evaluate(
    async ({ name, title }) => {
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error ?? new Error('open failed'));
      });
      try {
        if (!db.objectStoreNames.contains('notes')) return [];
        const all = await new Promise<{ title: string; contentMarkdown: string }[]>((resolve) => {
          const read = db.transaction('notes').objectStore('notes').getAll();
          read.onsuccess = () =>
            resolve(read.result as { title: string; contentMarkdown: string }[]);
        });
        return all.filter((note) => note.title === title).map((note) => note.contentMarkdown);
      } finally {
        db.close();
      }
    },
    { name, title },
  );
}

const outdatedNotice = (page: Page) => page.getByRole('alert').filter({ hasText: 'out of date' });

describe('another window changes the note database under this one', () => {
  it('deleted: this window opens it again and stores the next change', async () => {
    const { app, other } = await openWindows();
    await newMarkdownNote(app, 'Kept');
    const name = await accountDatabase(other);
    await other.evaluate(
      (name) =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.deleteDatabase(name);
          request.onsuccess = () => resolve();
          request.onerror = () => reject(request.error ?? new Error('delete failed'));
        }),
      name,
    );
    await app.keyboard.type('written after the delete');
    await expect
      .poll(() => storedTexts(other, name, 'Kept'), { timeout: 15_000 })
      .toEqual(['written after the delete']);
    expect(await outdatedNotice(app).count()).toBe(0);
    await expect.poll(() => pane(app).getByText('Not saved on this device').count()).toBe(0);
  });

  it('upgraded past this build: the text stays on screen, marked unsaved, and a reload is asked for', async () => {
    const { app, other } = await openWindows();
    await newMarkdownNote(app, 'Mine');
    await app.keyboard.type('first words');
    const name = await accountDatabase(other);
    await expect.poll(() => storedTexts(other, name, 'Mine')).toEqual(['first words']);

    // What a newer build does on its first open: a higher version with a store of its own.
    await other.evaluate(
      (name) =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.open(name, 3);
          request.onupgradeneeded = () => request.result.createObjectStore('newer');
          request.onsuccess = () => {
            request.result.close();
            resolve();
          };
          request.onerror = () => reject(request.error ?? new Error('upgrade failed'));
        }),
      name,
    );
    await outdatedNotice(app).waitFor({ timeout: 10_000 });

    await editor(app).click();
    await app.keyboard.press('Control+End');
    await app.keyboard.type(' and more');
    await pane(app).getByText('Not saved on this device').waitFor({ timeout: 15_000 });
    expect(await editor(app).inputValue()).toBe('first words and more');
    expect(await storedTexts(other, name, 'Mine')).toEqual(['first words']);

    await app.evaluate(() => Object.assign(globalThis, { beforeReload: true }));
    const reloaded = app.waitForEvent('load');
    await outdatedNotice(app).getByRole('button', { name: 'Reload' }).click();
    await reloaded;
    expect(await app.evaluate(() => 'beforeReload' in globalThis)).toBe(false);
  });
});
