// The explorer in real Chromium against the local services, signed in to a fresh account with
// a few folders and notes: every change made through the UI is checked in the note service.
import type { Browser, Page } from 'playwright';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { APP_ORIGIN, launchChromium } from '../identity/browser';
import {
  createAccount,
  createNote,
  createNotebook,
  sync,
  type Account,
  type SyncJson,
} from '../note-service/noteClient';

const PASSWORD = 'correct horse battery';

let browser: Browser;
let page: Page;
let account: Account;
const ids: Record<string, string> = {};

/** Waits until the service's records satisfy `check`. */
async function serviceHas(check: (state: SyncJson) => boolean, what: string): Promise<SyncJson> {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const state = await sync(account);
    if (check(state)) return state;
    if (Date.now() > deadline) throw new Error(`The note service never showed: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

const note = (state: SyncJson, id: string) => state.notes.find((n) => n.id === id);
const folderNamed = (state: SyncJson, name: string) =>
  state.notebooks.find((n) => n.name === name && !n.isDeleted);

async function signIn(): Promise<void> {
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
}

/** Answers the prompt on screen with `text` and Enter. */
async function answerPrompt(text: string) {
  const field = page.locator('[role="dialog"] input');
  await field.fill(text);
  await field.press('Enter');
}

const desktopRow = (name: string) =>
  page.locator('[data-explorer="desktop"] [data-row]').filter({ hasText: name }).first();

async function openMenu(name: string) {
  const row = desktopRow(name);
  await row.hover();
  await row.locator('button[title="Actions"]').click();
  await page.locator('[role="menu"]').waitFor();
}

async function confirmDialog() {
  await page.locator('#confirm-title').waitFor();
  await page.locator('[role="dialog"] button').last().click();
}

beforeAll(async () => {
  account = createAccount();
  const work = await createNotebook(account, 'Work');
  const plans = await createNotebook(account, 'Plans', work.id);
  ids.work = work.id;
  ids.plans = plans.id;
  ids.weekly = (
    await createNote(account, {
      title: 'Weekly planning',
      contentMarkdown: 'Agenda',
      format: 'md',
      notebookId: work.id,
    })
  ).id;
  ids.groceries = (
    await createNote(account, { title: 'Groceries', contentMarkdown: 'milk\n\nwe plan a party' })
  ).id;
  ids.ideas = (await createNote(account, { title: 'Ideas', contentMarkdown: 'Loose thoughts' })).id;
  ids.trip = (await createNote(account, { title: 'Trip', contentMarkdown: 'Kyoto' })).id;
  browser = await launchChromium();
  page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await signIn();
  await page
    .locator('[data-explorer="desktop"] [data-row="note"]')
    .first()
    .waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await browser?.close();
});

describe('explorer, desktop layout', () => {
  it('lists every note under its date bucket in the Recent mode', async () => {
    await expect
      .poll(() => page.locator('[data-explorer="desktop"] [data-row="note"]').count())
      .toBe(4);
    expect(await page.locator('[data-explorer="desktop"] h3').first().textContent()).toBe('Today');
  });

  it('creates a folder from the More menu and renames it in place (Enter commits, Escape cancels)', async () => {
    await page.click('[data-rail-view="files"]');
    await page.click('[data-files-header] [aria-haspopup="menu"]');
    await page.getByRole('menuitem', { name: 'New folder' }).click();
    await answerPrompt('Archive');
    let state = await serviceHas((s) => folderNamed(s, 'Archive') !== undefined, 'the new folder');
    const archive = folderNamed(state, 'Archive');
    expect(archive?.parentId).toBeNull();

    await openMenu('Archive');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('[role="menu"]').count()).toBe(0);

    await openMenu('Archive');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.locator('[data-explorer="desktop"] input[aria-label="Rename"]');
    await field.fill('Changed my mind');
    await field.press('Escape');
    await expect.poll(() => field.count()).toBe(0);

    await openMenu('Archive');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await field.fill('Old things');
    await field.press('Enter');
    state = await serviceHas(
      (s) => s.notebooks.some((n) => n.id === archive?.id && n.name === 'Old things'),
      'the rename',
    );
    expect(folderNamed(state, 'Changed my mind')).toBeUndefined();
  });

  it('moves a note with the folder picker, which leaves out a folder’s own subtree', async () => {
    await openMenu('Work');
    await page.getByRole('menuitem', { name: 'Move' }).click();
    const picker = page.locator('[data-folder-picker]');
    await picker.waitFor();
    // A folder cannot go into itself or below itself.
    expect(await picker.locator('button').allTextContents()).not.toContain('Plans');
    await page.keyboard.press('Escape');
    await expect.poll(() => picker.count()).toBe(0);

    await openMenu('Ideas');
    await page.getByRole('menuitem', { name: 'Move' }).click();
    await picker.getByRole('button', { name: 'Plans' }).click();
    await serviceHas((s) => note(s, ids.ideas ?? '')?.notebookId === ids.plans, 'the moved note');
  });

  it('renaming a note from the Recent list opens its folder and shows the field on its row', async () => {
    await page.click('[data-rail-view="recent"]');
    await openMenu('Ideas');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await expect.poll(() => page.locator('[data-files-header] h3').textContent()).toBe('Plans');
    const field = page.locator('[data-explorer="desktop"] input[aria-label="Rename"]');
    await expect(field.inputValue()).resolves.toBe('Ideas');
    await field.fill('Ideas, renamed');
    await field.press('Enter');
    await serviceHas(
      (s) => note(s, ids.ideas ?? '')?.title === 'Ideas, renamed',
      'the renamed note',
    );
    await page.locator('[data-files-header] button').first().click();
    await page.locator('[data-files-header] button').first().click();
  });

  it('moves several selected items at once and leaves selection mode', async () => {
    await page.click('[data-files-header] [aria-haspopup="menu"]');
    await page.getByRole('menuitem', { name: 'Select' }).click();
    await desktopRow('Groceries').locator('button').first().click();
    await desktopRow('Trip').locator('button').first().click();
    await expect
      .poll(() => page.locator('[data-selection-bar]').textContent())
      .toContain('2 selected');
    await page.locator('[data-selection-bar]').getByRole('button', { name: 'Move' }).click();
    await page.locator('[data-folder-picker]').getByRole('button', { name: 'Old things' }).click();
    await serviceHas((s) => {
      const folder = folderNamed(s, 'Old things')?.id;
      return (
        note(s, ids.groceries ?? '')?.notebookId === folder &&
        note(s, ids.trip ?? '')?.notebookId === folder
      );
    }, 'both notes in the folder');
    await expect.poll(() => page.locator('[data-selection-bar]').count()).toBe(0);
  });

  it('a bulk move that fails stays in selection mode with the same selection', async () => {
    await page.click('[data-files-header] [aria-haspopup="menu"]');
    await page.getByRole('menuitem', { name: 'Select' }).click();
    await desktopRow('Work').locator('button').first().click();
    await expect
      .poll(() => page.locator('[data-selection-bar]').textContent())
      .toContain('1 selected');
    // The folder's move never reaches the service.
    const folderChanges = /\/c\/api\/notebooks\//;
    await page.route(folderChanges, (route) =>
      route.request().method() === 'PUT' ? route.abort() : route.continue(),
    );
    try {
      await page.locator('[data-selection-bar]').getByRole('button', { name: 'Move' }).click();
      await page
        .locator('[data-folder-picker]')
        .getByRole('button', { name: 'Old things' })
        .click();
      await page.locator('[data-folder-picker]').waitFor({ state: 'detached' });
      await expect
        .poll(() => page.locator('[data-selection-bar]').textContent())
        .toContain('1 selected');
      // The failure is said, not swallowed.
      await expect.poll(() => page.locator('[role="status"]').textContent()).not.toBe('');
    } finally {
      await page.unroute(folderChanges);
    }
    const state = await sync(account);
    expect(state.notebooks.find((n) => n.id === ids.work)?.parentId ?? null).toBeNull();
    await page.locator('[data-selection-bar]').getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => page.locator('[data-selection-bar]').count()).toBe(0);
  });

  it('searches by title and first line, opens a hit, and never finds the third line', async () => {
    await page.click('[data-rail-view="search"]');
    await page.fill('[data-search-view] input', '  PLAN ');
    await expect
      .poll(() => page.locator('[data-search-hit]').allTextContents())
      .toEqual([expect.stringContaining('Weekly planning')]);
    expect(await page.locator('[data-search-hit]').first().textContent()).toContain(
      'My notes › Work',
    );
    await page.locator('[data-search-hit]').first().click();
    await expect.poll(() => page.locator(`[data-note-pane="${ids.weekly}"]`).count()).toBe(1);
    await page.fill('[data-search-view] input', '');
  });

  it('deletes a note to the trash, restores it, and deletes it for good after confirming', async () => {
    await page.click('[data-rail-view="recent"]');
    await openMenu('Weekly planning');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await confirmDialog();
    await serviceHas((s) => note(s, ids.weekly ?? '')?.isDeleted === true, 'the note in the trash');

    await page.click('[data-rail-view="trash"]');
    const item = page.locator(`[data-trash-item="${ids.weekly}"]`);
    await item.getByRole('button', { name: 'Restore' }).click();
    await serviceHas((s) => note(s, ids.weekly ?? '')?.isDeleted === false, 'the restored note');
    await expect.poll(() => item.count()).toBe(0);

    await page.click('[data-rail-view="recent"]');
    await openMenu('Weekly planning');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await confirmDialog();
    await serviceHas(
      (s) => note(s, ids.weekly ?? '')?.isDeleted === true,
      'the note in the trash again',
    );
    await page.click('[data-rail-view="trash"]');
    await item.getByRole('button', { name: 'Delete forever' }).click();
    // Cancelling leaves the note; confirming purges it.
    await page.locator('#confirm-title').waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => item.count()).toBe(1);
    await item.getByRole('button', { name: 'Delete forever' }).click();
    await confirmDialog();
    await expect.poll(() => item.count()).toBe(0);
    await serviceHas((s) => {
      const gone = note(s, ids.weekly ?? '');
      return gone === undefined || (gone as { isPurged?: boolean }).isPurged === true;
    }, 'the purged note');
  });

  it('deletes a folder with its notes from the Files mode', async () => {
    await page.click('[data-rail-view="files"]');
    await openMenu('Old things');
    await page.getByRole('menuitem', { name: 'Delete' }).click();
    await confirmDialog();
    await serviceHas((s) => folderNamed(s, 'Old things') === undefined, 'the deleted folder');
    await expect.poll(() => desktopRow('Old things').count()).toBe(0);
  });
});

describe('explorer, narrow layout', () => {
  it('creates a note from the create menu in the current folder', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-explorer="narrow"]').waitFor();
    await page.getByRole('button', { name: 'Files', exact: true }).click();
    await page.locator('[data-card="folder"]').filter({ hasText: 'Work' }).click();
    await page.getByRole('button', { name: 'New note' }).click();
    await page.getByRole('button', { name: 'Markdown', exact: true }).click();
    await answerPrompt('From the phone');
    const state = await serviceHas(
      (s) => s.notes.some((n) => n.title === 'From the phone'),
      'the new note',
    );
    const created = state.notes.find((n) => n.title === 'From the phone');
    expect(created).toMatchObject({ notebookId: ids.work, format: 'md' });
  });
});
