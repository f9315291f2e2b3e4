import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright';
import { startGallery, type GalleryServer } from './kit-gallery-server';

let gallery: GalleryServer;
beforeAll(async () => {
  gallery = await startGallery();
});
afterAll(() => gallery?.close());

const documentState = (page: Page) =>
  page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    dark: document.documentElement.classList.contains('dark'),
  }));

describe('preferences in real Chromium', () => {
  it('a language change in one page changes the other page at once', async () => {
    const context = await gallery.browser.newContext({ locale: 'en-US' });
    const [first, second] = [await context.newPage(), await context.newPage()];
    await first.goto(gallery.url);
    await second.goto(gallery.url);
    await second.getByText('Notes that stay with you, on every device.').waitFor();

    await first.getByTestId('language-toggle').click();

    await second.getByText('随时随地，笔记常伴。').waitFor({ timeout: 2000 });
    expect(await documentState(second)).toMatchObject({
      lang: 'zh-CN',
      title: '柯沃笔记 · KorvoNote',
    });
    expect(await second.evaluate(() => localStorage.getItem('korvo:locale'))).toBe('"zh"');
    await context.close();
  });

  it('starts in Chinese on a Chinese system with nothing stored', async () => {
    const context = await gallery.browser.newContext({ locale: 'zh-CN' });
    const page = await context.newPage();
    await page.goto(gallery.url);
    await page.getByText('随时随地，笔记常伴。').waitFor();
    expect(await documentState(page)).toMatchObject({
      lang: 'zh-CN',
      title: '柯沃笔记 · KorvoNote',
    });
    await context.close();
  });

  it.each([
    ['a bare word reads as the default', 'dark', 'light', false],
    ['a bare word reads as the default', 'dark', 'dark', true],
    ['JSON text overrides the system', '"dark"', 'light', true],
  ] as const)('%s (%s stored, %s system)', async (_label, stored, system, dark) => {
    const context = await gallery.browser.newContext({ colorScheme: system });
    await context.addInitScript((text) => localStorage.setItem('korvonote.theme', text), stored);
    const page = await context.newPage();
    await page.goto(gallery.url);
    await page.getByTestId('language-toggle').waitFor();
    expect((await documentState(page)).dark).toBe(dark);
    await context.close();
  });
});
