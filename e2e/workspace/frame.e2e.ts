// The workspace frame in real Chromium on the built page: the rail's click rule, creating notes
// from the rail, the list pane's resize handle, full-screen mode and the breakpoint at 768
// pixels. The services are cut off: every change here lands in the page's own IndexedDB first.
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

async function open(width = 1280, seed: Record<string, string> = {}): Promise<Page> {
  context = await built.browser.newContext({ viewport: { width, height: 800 } });
  await context.route(/^https:\/\/localhost:744[34]\/|\/c\/api\//, (route) => route.abort());
  await context.addInitScript(
    (values: Record<string, string>) => {
      // Seed only the first document; reloads keep what the page itself wrote.
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      sessionStorage.setItem('korvo.auth.handoffTried', '1');
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    },
    { ...SIGNED_IN, ...seed },
  );
  const page = await context.newPage();
  await page.goto(built.url);
  await page.waitForSelector('[data-layout]');
  return page;
}

const rail = (page: Page, view: string) => page.locator(`[data-rail-view="${view}"]`);
const listPane = (page: Page) => page.locator('aside[data-list-pane]');
const listTitle = (page: Page) => listPane(page).locator('h2');
const pressedView = (page: Page) =>
  page.locator('[data-rail-view][aria-pressed="true"]').getAttribute('data-rail-view');
const selectedNote = (page: Page) =>
  page.locator('[data-layout]').getAttribute('data-selected-note');

async function createFromRail(page: Page, title: string, kind: 'Markdown note' | 'Text note') {
  await page.locator('[data-rail] [aria-haspopup="menu"]').click();
  await page.getByRole('menuitem', { name: kind }).click();
  const dialog = page.getByRole('dialog');
  await dialog.locator('input').fill(title);
  await dialog.getByRole('button', { name: 'Create' }).click();
  await page.waitForSelector('[data-layout][data-selected-note]');
}

/** The page's local note records with this title. */
function localNotes(page: Page, title: string) {
  return page.evaluate(async (title) => {
    const names = (await indexedDB.databases()).map((db) => db.name ?? '');
    const found: { id: string; notebookId: string | null; format: string }[] = [];
    for (const name of names.filter((n) => n.startsWith('korvo'))) {
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      if (db.objectStoreNames.contains('notes')) {
        const all = await new Promise<Record<string, unknown>[]>((resolve) => {
          const read = db.transaction('notes').objectStore('notes').getAll();
          read.onsuccess = () => resolve(read.result as Record<string, unknown>[]);
        });
        for (const note of all.filter((n) => n.title === title))
          found.push({
            id: String(note.id),
            notebookId: (note.notebookId as string | null) ?? null,
            format: String(note.format),
          });
      }
      db.close();
    }
    return found;
  }, title);
}

describe('the rail', () => {
  it('hides the list on a press of the active view and shows each view it switches to', async () => {
    const page = await open();
    expect(await pressedView(page)).toBe('recent');
    expect(await listTitle(page).textContent()).toBe('Recent');

    await rail(page, 'recent').click();
    await expect.poll(() => listPane(page).getAttribute('data-list-pane')).toBe('hidden');
    expect(await pressedView(page)).toBe('recent');

    await rail(page, 'recent').click();
    await expect.poll(() => listPane(page).getAttribute('data-list-pane')).toBe('shown');

    for (const [view, title] of [
      ['files', 'Files'],
      ['search', 'Search'],
      ['trash', 'Trash'],
    ]) {
      await rail(page, view ?? '').click();
      expect(await pressedView(page)).toBe(view);
      expect(await listTitle(page).textContent()).toBe(title);
    }

    // A hidden list comes back with any view button.
    await page.locator('[data-hide-list]').click();
    await expect.poll(() => listPane(page).getAttribute('data-list-pane')).toBe('hidden');
    await rail(page, 'files').click();
    await expect.poll(() => listPane(page).getAttribute('data-list-pane')).toBe('shown');
    expect(await listTitle(page).textContent()).toBe('Files');
  });

  it('leaves the explorer in its mode through Search and Trash', async () => {
    const page = await open();
    // The narrow layout's explorer shows its mode as the pressed button of its bottom bar.
    const narrowMode = async () => {
      await page.setViewportSize({ width: 390, height: 800 });
      const mode = await page
        .locator('[data-explorer="narrow"] [role="group"] [aria-pressed="true"]')
        .textContent();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.waitForSelector('[data-rail]');
      return mode;
    };
    await rail(page, 'files').click();
    await rail(page, 'search').click();
    expect(await narrowMode()).toBe('Files');
    await rail(page, 'trash').click();
    expect(await narrowMode()).toBe('Files');
    await rail(page, 'recent').click();
    expect(await narrowMode()).toBe('Recent');
  });

  it.each([
    ['files', 'files'],
    ['recent', 'recent'],
    ['trash', 'recent'],
    ['search', 'recent'],
  ])('creates a note from %s, in the root, opens it and shows %s', async (from, after) => {
    const page = await open();
    if (from !== 'recent') await rail(page, from).click();
    const title = `From ${from}`;
    await createFromRail(page, title, 'Markdown note');
    const [note, ...others] = await localNotes(page, title);
    expect(others).toEqual([]);
    expect(note).toMatchObject({ notebookId: null, format: 'md' });
    expect(await selectedNote(page)).toBe(note?.id);
    expect(await pressedView(page)).toBe(after);
    expect(await listPane(page).getAttribute('data-list-pane')).toBe('shown');
  });

  it('closes the new-note menu on Escape and on a press outside, and a cancelled name creates nothing', async () => {
    const page = await open();
    const button = page.locator('[data-rail] [aria-haspopup="menu"]');
    await button.click();
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('menu').count()).toBe(0);
    await button.click();
    await page.mouse.click(900, 600);
    await expect.poll(() => page.getByRole('menu').count()).toBe(0);

    await button.click();
    await page.getByRole('menuitem', { name: 'Text note' }).click();
    await page.getByRole('dialog').locator('input').fill('Never');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    expect(await localNotes(page, 'Never')).toEqual([]);
    expect(await selectedNote(page)).toBeNull();
    expect(await button.isEnabled()).toBe(true);
  });
});

describe('the list pane', () => {
  const width = async (page: Page) => (await listPane(page).boundingBox())?.width ?? 0;
  const drag = async (page: Page, by: number) => {
    const handle = await page.locator('[data-resize-handle]').boundingBox();
    if (!handle) throw new Error('no resize handle');
    const x = handle.x + handle.width / 2;
    const y = handle.y + 200;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + by / 2, y, { steps: 4 });
    expect(await page.evaluate(() => document.documentElement.style.cursor)).toBe('col-resize');
    await page.mouse.move(x + by, y, { steps: 4 });
    await page.mouse.up();
    expect(await page.evaluate(() => document.documentElement.style.cursor)).toBe('');
  };

  it('resizes within 240 and 420, resets to 280 on a double-click, and keeps its width across a reload', async () => {
    const page = await open();
    expect(await width(page)).toBe(280);
    await drag(page, -500);
    expect(await width(page)).toBe(240);
    await drag(page, 900);
    expect(await width(page)).toBe(420);
    await page.locator('[data-resize-handle]').dblclick();
    await expect.poll(() => width(page)).toBe(280);
    await drag(page, 50);
    expect(await width(page)).toBe(330);
    expect(await page.evaluate(() => localStorage.getItem('korvonote.sidebarWidth'))).toBe('330');
    // With the services cut off the page may have given up its session meanwhile: sign it in
    // again, so that the reload shows the workspace.
    await page.evaluate((values) => {
      for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
    }, SIGNED_IN);
    await page.reload();
    await page.waitForSelector('aside[data-list-pane]');
    expect(await width(page)).toBe(330);
  });

  it('uses a stored width as stored, and an unreadable one as 280', async () => {
    let page = await open(1280, { 'korvonote.sidebarWidth': '520' });
    expect(await width(page)).toBe(520);
    await context.close();
    page = await open(1280, { 'korvonote.sidebarWidth': '{oops' });
    expect(await width(page)).toBe(280);
  });
});

describe('full screen and the breakpoint', () => {
  it('full screen hides the rail and the list, and leaving it restores the width', async () => {
    const page = await open(1280, { 'korvonote.sidebarWidth': '300' });
    await createFromRail(page, 'Writing', 'Text note');
    await page.getByRole('button', { name: 'Full screen' }).click();
    await expect.poll(() => page.locator('[data-rail]').count()).toBe(0);
    await expect
      .poll(() =>
        listPane(page)
          .boundingBox()
          .then((box) => box?.width),
      )
      .toBe(0);
    await page.getByRole('button', { name: 'Exit full screen' }).click();
    await expect.poll(() => page.locator('[data-rail]').count()).toBe(1);
    await expect
      .poll(() =>
        listPane(page)
          .boundingBox()
          .then((box) => box?.width),
      )
      .toBe(300);
  });

  it('keeps the same note open when the window crosses 768 pixels, both ways', async () => {
    const page = await open(390);
    expect(await page.locator('[data-layout]').getAttribute('data-layout')).toBe('narrow');
    // Notes are made in the wide layout's rail, then opened from the narrow list.
    await page.setViewportSize({ width: 1280, height: 800 });
    await createFromRail(page, 'Crossing', 'Markdown note');
    const id = await selectedNote(page);
    // Narrowing keeps the writer in the open note.
    await page.setViewportSize({ width: 390, height: 800 });
    await expect.poll(() => page.locator('[data-note-slot]').count()).toBe(1);
    expect(await selectedNote(page)).toBe(id);
    expect(await page.locator('[data-layout]').getAttribute('data-layout')).toBe('narrow');

    await page.setViewportSize({ width: 800, height: 800 });
    await expect.poll(() => page.locator('[data-layout]').getAttribute('data-layout')).toBe('wide');
    expect(await selectedNote(page)).toBe(id);
    expect(await page.locator('[data-rail]').count()).toBe(1);

    await page.setViewportSize({ width: 767, height: 800 });
    await expect
      .poll(() => page.locator('[data-layout]').getAttribute('data-layout'))
      .toBe('narrow');
    expect(await selectedNote(page)).toBe(id);
    expect(await page.locator('[data-note-slot]').count()).toBe(1);
  });
});
