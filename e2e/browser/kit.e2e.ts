import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright';
import { startGallery, type GalleryServer } from './kit-gallery-server';

let gallery: GalleryServer;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  gallery = await startGallery();
  context = await gallery.browser.newContext({ locale: 'en-US' });
  await context.addInitScript(() => localStorage.setItem('korvo:locale', '"en"'));
});
afterAll(async () => {
  await context?.close();
  await gallery?.close();
});

async function openGallery(): Promise<void> {
  page = await context.newPage();
  await showGallery();
}

async function showGallery(): Promise<void> {
  await page.goto(gallery.url);
  await page.getByTestId('language-toggle').waitFor();
}

const answer = () => page.getByTestId('answer').textContent();
const dialog = () => page.getByRole('dialog', { name: 'New note' });
const historyLength = () => page.evaluate(() => history.length);

describe('prompt', () => {
  it('cannot be confirmed while blank, by button or Enter; Escape settles it with null', async () => {
    await openGallery();
    await page.getByRole('button', { name: 'New note' }).click();
    await page.keyboard.type('   ');
    expect(await dialog().getByRole('button', { name: 'Create' }).isDisabled()).toBe(true);
    await page.keyboard.press('Enter');
    expect(await dialog().isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    expect(await answer()).toBe('null');
  });

  it.each([
    ['Enter gives the trimmed text', (p: Page) => p.keyboard.press('Enter'), '"Groceries"'],
    [
      'the scrim cancels',
      (p: Page) => p.getByLabel('Dismiss').click({ position: { x: 4, y: 4 } }),
      'null',
    ],
    ['the back action cancels', (p: Page) => p.goBack(), 'null'],
  ])('%s', async (_label, act, expected) => {
    await openGallery();
    const before = await historyLength();
    await page.getByRole('button', { name: 'New note' }).click();
    await page.keyboard.type('  Groceries  ');
    await act(page);
    await dialog().waitFor({ state: 'detached' });
    expect(await answer()).toBe(expected);
    // The prompt's history entry is gone again, whichever way it was answered.
    await expect
      .poll(() => page.evaluate(() => history.state))
      .not.toMatchObject({ korvoBackLayer: true });
    expect(await historyLength()).toBe(before + 1);
  });
});

describe('back layers', () => {
  it('two overlays opened and one closed in one task leave one entry; back closes the other', async () => {
    await openGallery();
    const before = await historyLength();
    await page.evaluate(`(async () => {
      const { holdBackLayer } = await import('/workspace/kit/back-layer.ts');
      window.kitClosed = [];
      holdBackLayer(() => window.kitClosed.push('first'));
      const releaseSecond = holdBackLayer(() => window.kitClosed.push('second'));
      releaseSecond();
    })()`);
    await expect.poll(historyLength).toBe(before + 1);
    expect(await page.evaluate(() => history.state)).toEqual({ korvoBackLayer: true });

    await page.goBack();
    await expect.poll(() => page.evaluate('window.kitClosed')).toEqual(['first']);
    expect(await page.evaluate(() => history.state)).toBeNull();
  });

  it('leaves the history as it was once overlays close, so back leaves the page', async () => {
    page = await context.newPage();
    const start = `${gallery.url}?start`;
    await page.goto(start);
    await showGallery();
    await page.getByRole('button', { name: 'Move' }).first().click();
    await page.getByRole('dialog', { name: 'Move' }).waitFor();
    await page.getByLabel('Dismiss').click({ position: { x: 4, y: 4 } });
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => history.state)).toBeNull();

    await page.goBack();
    await expect.poll(() => page.url()).toBe(start);
  });
});

describe('toast', () => {
  it.each([
    ['the same text twice goes 3 s after the first', 'Saved', 'Saved', ''],
    ['a different text is not cut short', 'Saved', 'Restored', 'Restored'],
  ])('%s', async (_label, firstText, secondText, shownAfter3s) => {
    page = await context.newPage();
    await page.clock.install();
    await showGallery();
    // The installed clock still follows real time until paused; from here only runFor moves it.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    const show = (text: string) =>
      page.evaluate(
        `import('/workspace/kit/toast.ts').then((m) => m.showToast(${JSON.stringify(text)}))`,
      );
    const toast = page.locator('[role="status"]');

    await show(firstText);
    await page.clock.runFor(1500);
    await show(secondText);
    await page.clock.runFor(1400);
    expect(await toast.textContent()).toBe(secondText);
    await page.clock.runFor(200);
    expect(await toast.textContent()).toBe(shownAfter3s);
    await page.clock.runFor(1500);
    expect(await toast.textContent()).toBe('');
  });
});
