// Screenshots from the real desktop host under Xvfb, driven by WebKitWebDriver: signed in to
// the seeded account through its own sign-in webview. The host's window cannot be narrower than
// 1024 pixels, so it is shot in the desktop layout only.
import { writeFileSync } from 'node:fs';
import { currentWindow, signInWindow, switchTo } from '../desktop/driverWindows';
import { origin, startDesktop, type Desktop, type HostSession } from '../desktop/host';
import { VIEWPORTS, type Layout, type Locale, type ScenePage, type Theme } from './scene';
import { SET_PREFERENCES } from './prefsScript';
import type { Seed } from './seed';
import type { ShotTarget } from './shoot';

const clickButton = (app: HostSession, text: string) =>
  app.execute(
    `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click()`,
    text,
  );

/** Signs in through the sign-in webview, which the sign-in screen opens on its first visit. */
async function signIn(app: HostSession, seed: Seed): Promise<void> {
  // The page the driver started on; the handles' order says nothing.
  const main = await currentWindow(app);
  await switchTo(app, await signInWindow(app, main));
  const heading = () =>
    app.execute<string>(`return document.querySelector('h1')?.textContent?.trim() ?? ''`);
  await app.waitFor(async () => (await heading()) === 'Sign in');
  await app.execute(
    `document.querySelector('#email').value = arguments[0];
     document.querySelector('#password').value = arguments[1];`,
    seed.email,
    seed.password,
  );
  await clickButton(app, 'Sign in');
  // A consent page may follow; the webview closes once the app has its answer.
  await app.waitFor(async () => {
    if ((await app.windowHandles()).length === 1) return true;
    if ((await heading().catch(() => '')) === 'Allow KorvoNote?') await clickButton(app, 'Allow');
    return false;
  }, 30_000);
  await switchTo(app, main);
  await app.waitFor(() =>
    app.execute<boolean>(`return localStorage.getItem('korvonote.user') !== null`),
  );
}

function scenePage(
  app: HostSession,
  pressAt: (x: number, y: number) => Promise<void>,
  seed: Seed,
  layout: Layout,
  theme: Theme,
  locale: Locale,
): ScenePage {
  const waitFor = async (selector: string, timeoutMs = 10_000) => {
    await app.waitFor(
      () => app.execute<boolean>('return document.querySelector(arguments[0]) !== null', selector),
      timeoutMs,
    );
  };
  return {
    target: 'host',
    layout,
    theme,
    locale,
    seed,
    run: <T>(script: string, ...args: unknown[]) => app.execute<T>(script, ...args),
    // A real press of the X pointer, so the page sees everything a user's click brings.
    click: async (selector) => {
      await waitFor(selector);
      const [x, y] = await app.execute<[number, number]>(
        `const box = document.querySelector(arguments[0]).getBoundingClientRect();
         return [box.left + box.width / 2, box.top + box.height / 2];`,
        selector,
      );
      await pressAt(x, y);
    },
    fill: async (selector, text) => {
      await waitFor(selector);
      // The native setter, so that React's change tracking sees a new value.
      await app.execute(
        `const field = document.querySelector(arguments[0]);
         field.focus();
         const proto = Object.getPrototypeOf(field);
         Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, arguments[1]);
         field.dispatchEvent(new Event('input', { bubbles: true }));`,
        selector,
        text,
      );
    },
    waitFor,
    pause: (ms) => new Promise((done) => setTimeout(done, ms)),
  };
}

export async function openHost(seed: Seed): Promise<ShotTarget> {
  const desktop: Desktop = await startDesktop();
  desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
  let app: HostSession | undefined;
  try {
    app = await desktop.launch();
    await app.ready();
    await signIn(app, seed);
  } catch (error) {
    await desktop.stop();
    throw error;
  }
  const session = app;
  // Without a compositor GTK draws its resize border inside the window: the page is smaller
  // than the window by that border, which is measured once and added.
  const { width, height } = VIEWPORTS.desktop;
  await session.setWindowRect({ width, height });
  const [innerWidth, innerHeight] = await session.execute<[number, number]>(
    'return [innerWidth, innerHeight]',
  );
  await session.setWindowRect({ width: 2 * width - innerWidth, height: 2 * height - innerHeight });
  const inset = (width - innerWidth) / 2;
  const pressAt = async (x: number, y: number) => {
    const found = await desktop.run('xdotool', ['search', '--onlyvisible', '--class', 'korvonote']);
    const window = found.stdout.trim().split(/\s+/)[0] ?? '';
    const at = [String(Math.round(inset + x)), String(Math.round(inset + y))];
    await desktop.run('xdotool', ['mousemove', '--window', window, ...at]);
    await desktop.run('xdotool', ['click', '1']);
  };

  return {
    name: 'host',
    layouts: ['desktop'],
    async load(layout, theme, locale) {
      await session.execute(SET_PREFERENCES, theme, locale);
      await session.navigate(`${origin}/`);
      await session.ready();
      const page = scenePage(session, pressAt, seed, layout, theme, locale);
      await page.waitFor('[data-layout]', 20_000);
      return page;
    },
    async shoot(file) {
      writeFileSync(file, await session.screenshot());
    },
    close: () => desktop.stop(),
  };
}
