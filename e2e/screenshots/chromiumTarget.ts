// Screenshots from Debian's Chromium: the web UI as the local note service serves it, signed in
// to the seeded account through the authority's own pages, as a browser user would be.
import type { Browser, Page } from 'playwright';
import { APP_ORIGIN, launchChromium } from '../identity/browser';
import { VIEWPORTS, type Layout, type Locale, type ScenePage, type Theme } from './scene';
import { SET_PREFERENCES } from './prefsScript';
import type { Seed } from './seed';
import type { ShotTarget } from './shoot';

function scenePage(
  page: Page,
  seed: Seed,
  layout: Layout,
  theme: Theme,
  locale: Locale,
): ScenePage {
  return {
    target: 'chromium',
    layout,
    theme,
    locale,
    seed,
    // Evaluated as an expression over the DevTools protocol, so the page's script policy,
    // which forbids building functions from text, does not apply.
    run: <T>(script: string, ...args: unknown[]) =>
      page.evaluate(
        `(function () { ${script} }).apply(null, ${JSON.stringify(args)})`,
      ) as Promise<T>,
    click: (selector) => page.click(selector),
    fill: (selector, text) => page.fill(selector, text),
    waitFor: async (selector, timeoutMs = 10_000) => {
      await page.waitForSelector(selector, { timeout: timeoutMs });
    },
    pause: (ms) => page.waitForTimeout(ms),
  };
}

export async function openChromium(seed: Seed): Promise<ShotTarget> {
  const browser: Browser = await launchChromium();
  const context = await browser.newContext({ viewport: VIEWPORTS.desktop });
  const page = await context.newPage();
  // The first visit hands off to the authority at once.
  await page.goto(`${APP_ORIGIN}/`);
  await page.waitForURL((url) => url.origin !== APP_ORIGIN, { timeout: 20_000 });
  await page.fill('#email', seed.email);
  await page.fill('#password', seed.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  // The consent page, when it comes, has the same address as the sign-in page.
  const allow = page.getByRole('button', { name: 'Allow' });
  await Promise.race([
    page.waitForURL(`${APP_ORIGIN}/`, { timeout: 30_000 }),
    allow.waitFor({ timeout: 30_000 }).then(() => allow.click()),
  ]).catch(() => undefined);
  await page.waitForURL(`${APP_ORIGIN}/`, { timeout: 30_000 });
  await page.waitForFunction(() => localStorage.getItem('korvonote.user') !== null);

  return {
    name: 'chromium',
    layouts: ['desktop', 'narrow'],
    async load(layout, theme, locale) {
      await page.setViewportSize(VIEWPORTS[layout]);
      await page.evaluate(
        `(function () { ${SET_PREFERENCES} }).apply(null, ${JSON.stringify([theme, locale])})`,
      );
      await page.goto(`${APP_ORIGIN}/`);
      await page.waitForSelector('[data-layout]', { timeout: 20_000 });
      return scenePage(page, seed, layout, theme, locale);
    },
    shoot: (file) => page.screenshot({ path: file }).then(() => undefined),
    close: () => browser.close(),
  };
}
