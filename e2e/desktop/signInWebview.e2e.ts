/**
 * The sign-in webview in the real host under Xvfb, against the running local authority
 * (scripts/with-services.sh). The host's test build lets WebKitWebDriver drive the sign-in
 * webview too: it is the driver's second window handle.
 */
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { currentWindow, signInWindow, switchTo } from './driverWindows';
import { origin, startDesktop, type Desktop, type HostSession } from './host';
import { hostWindowId } from './hostWindow';

const authority = new URL(process.env.KORVO_AUTHORITY_URL ?? 'https://localhost:7443').origin;
const runId = Date.now().toString(36);

// Records host events in session storage, which outlives the reload that follows sign-in.
const RECORD_EVENTS = `
  const done = arguments[arguments.length - 1];
  if (window.testRecording) return done(true);
  window.testRecording = true;
  const names = ['korvo-auth-callback', 'korvo-auth-cancelled'];
  Promise.all(names.map((name) => window.__KORVO_HOST__.listen(name, (payload) => {
    const seen = JSON.parse(sessionStorage.getItem('test.events') || '[]');
    seen.push([name, payload]);
    sessionStorage.setItem('test.events', JSON.stringify(seen));
  }))).then(() => done(true));`;

describe('the sign-in webview', () => {
  let desktop: Desktop;
  let app: HostSession;
  let main = '';

  beforeAll(async () => {
    desktop = await startDesktop();
    desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
    app = await desktop.launch();
    await app.ready();
    main = await currentWindow(app);
  });
  afterAll(async () => {
    await desktop?.stop();
  });

  const events = () =>
    app.execute<[string, unknown][]>(
      `return JSON.parse(sessionStorage.getItem('test.events') || '[]')`,
    );
  const signInHandle = () => signInWindow(app, main);
  // Runs `check` in the sign-in webview, then returns to the main page.
  const inSignIn = async <T>(handle: string, check: () => Promise<T>): Promise<T> => {
    await switchTo(app, handle);
    try {
      return await check();
    } finally {
      await switchTo(app, main);
    }
  };
  const heading = () =>
    app.execute<string>(`return document.querySelector('h1')?.textContent?.trim() ?? ''`);
  // A time-out alone says nothing about what the webview shows instead.
  const waitForSignInHeading = async () => {
    try {
      await app.waitFor(async () => (await heading()) === 'Sign in');
    } catch (error) {
      const page = await app
        .execute<string>(
          `return [location.href, document.title, document.documentElement.outerHTML.slice(0, 1500)].join('\\n')`,
        )
        .catch((reason: unknown) => String(reason));
      throw new Error(`no "Sign in" heading in the sign-in webview, which shows:\n${page}`, {
        cause: error,
      });
    }
  };
  const xdotool = async (...command: string[]) =>
    (await desktop.run('xdotool', command)).stdout.trim();

  test('opens below the title bar on the authority, with the close button and no host interface', async () => {
    // The sign-in screen hands off to the authority by itself on the first visit.
    const handle = await signInHandle();
    const [mainWidth, mainHeight] = await app.execute<[number, number]>(
      'return [innerWidth, innerHeight]',
    );
    const facts = await inSignIn(handle, async () => {
      await waitForSignInHeading();
      return app.execute<Record<string, unknown>>(`return {
        origin: location.origin,
        size: [innerWidth, innerHeight],
        host: typeof window.__KORVO_HOST__,
        channel: typeof (window.webkit && window.webkit.messageHandlers.korvoHost),
        dismiss: document.querySelectorAll('[data-korvo-auth-dismiss-root]').length,
        open: document.querySelector('[data-korvo-auth-dismiss-root]').shadowRoot,
      }`);
    });
    expect(facts).toEqual({
      origin: authority,
      size: [mainWidth, mainHeight - 40],
      host: 'undefined',
      channel: 'undefined',
      dismiss: 1,
      open: null,
    });
  });

  test('follows the main window when it is resized and maximized', async () => {
    const handle = await signInHandle();
    const sizes = async () => {
      const main = await app.execute<[number, number]>('return [innerWidth, innerHeight]');
      const signIn = await inSignIn(handle, () =>
        app.execute<[number, number]>('return [innerWidth, innerHeight]'),
      );
      return { main, signIn };
    };
    const followed = async () => {
      const { main, signIn } = await sizes();
      return signIn[0] === main[0] && signIn[1] === main[1] - 40;
    };
    await app.setWindowRect({ width: 1200, height: 760 });
    await app.waitFor(followed);
    await app.maximize();
    await app.waitFor(async () => (await sizes()).main[0] > 1800 && (await followed()));
    await app.setWindowRect({ width: 1440, height: 900 });
    await app.waitFor(async () => (await sizes()).main[0] < 1500 && (await followed()));
  });

  test('auth_open refuses what is not the authority, and only brings an open webview forward', async () => {
    const invoke = (url: string) =>
      app.executeAsync<string>(
        `const done = arguments[arguments.length - 1];
         window.__KORVO_HOST__.invoke('auth_open', { authorizeUrl: arguments[0] })
           .then((value) => done(String(value)), (error) => done('error: ' + error.message));`,
        url,
      );
    expect(await invoke('not a url')).toBe('error: invalid authorization URL');
    expect(await invoke('https://example.com/connect/authorize')).toBe(
      'error: authorization URL must use a Korvo account authority',
    );
    expect(await invoke('http://example.com/connect/authorize')).toBe(
      'error: authorization URL must use a Korvo account authority',
    );
    const handle = await signInHandle();
    const before = await inSignIn(handle, () => app.execute<string>('return location.href'));
    expect(await invoke(`${authority}/connect/logout`)).toBe('null');
    expect(await app.windowHandles()).toHaveLength(2);
    expect(await inSignIn(handle, () => app.execute<string>('return location.href'))).toBe(before);
  });

  test('stays on the authority: foreign sites and other ports do nothing', async () => {
    const handle = await signInHandle();
    for (const target of [
      'https://example.com/',
      'https://localhost:7444/',
      'app.korvonote://auth/other',
    ]) {
      await inSignIn(handle, async () => {
        await app.execute('location.href = arguments[0]', target);
        await new Promise((done) => setTimeout(done, 1000));
        expect(await app.execute('return location.origin')).toBe(authority);
        expect(await heading()).toBe('Sign in');
      });
    }
    expect(await app.windowHandles()).toHaveLength(2);
  });

  test('the close button cancels and closes the webview', async () => {
    await app.executeAsync(RECORD_EVENTS);
    const handle = await signInHandle();
    // The button sits 16 pixels in from the top right corner of the webview, which starts 40
    // pixels below the top of the page: a click there proves the webview's place as well.
    const rect = await app.windowRect();
    const [width, height] = await app.execute<[number, number]>('return [innerWidth, innerHeight]');
    const border = (rect.height - height) / 2;
    const window = await hostWindowId(desktop);
    await inSignIn(handle, waitForSignInHeading);
    await xdotool(
      'mousemove',
      '--window',
      window,
      String(border + width - 16 - 18),
      String(border + 40 + 16 + 18),
    );
    await xdotool('click', '1');
    await app.waitFor(async () => (await app.windowHandles()).length === 1);
    expect(await events()).toEqual([['korvo-auth-cancelled', 'app.korvonote://auth/cancel']]);
  });

  test('a data-management address reaches only the handlers still subscribed, and closes the webview', async () => {
    const seen = await app.executeAsync<unknown[]>(
      `const [authorizeUrl, done] = arguments;
       const host = window.__KORVO_HOST__;
       const heard = [];
       const kept = await host.listen('korvo-data-management', (payload) => heard.push(['kept', payload]));
       const dropped = await host.listen('korvo-data-management', (payload) => heard.push(['dropped', payload]));
       await dropped();
       await host.invoke('auth_open', { authorizeUrl });
       window.testHeard = heard;
       window.testUnsubscribe = kept;
       done(heard);`,
      `${authority}/app/account?client_id=note-linux`,
    );
    expect(seen).toEqual([]);
    const handle = await signInHandle();
    await inSignIn(handle, () =>
      app.execute(`location.href = 'app.korvonote://data?account_id=acct-1&account_id='`),
    );
    await app.waitFor(async () => (await app.windowHandles()).length === 1);
    expect(await app.execute('return window.testHeard')).toEqual([
      ['kept', 'app.korvonote://data?account_id=acct-1&account_id='],
    ]);
    await app.execute('return window.testUnsubscribe()');
  });

  test('signing up there comes back as "korvo-auth-callback" and the page reloads signed in', async () => {
    await app.execute(`sessionStorage.removeItem('test.events')`);
    await app.executeAsync(RECORD_EVENTS);
    await app.execute(
      `[...document.querySelectorAll('button')].find((b) => /sign in/i.test(b.textContent)).click()`,
    );
    const handle = await signInHandle();
    await inSignIn(handle, async () => {
      await waitForSignInHeading();
      await app.execute(
        `[...document.querySelectorAll('a')].find((a) => a.textContent.trim() === 'Create one').click()`,
      );
      await app.waitFor(async () => (await heading()) === 'Create your account');
      await app.execute(
        `const [name, email, password] = arguments;
         document.querySelector('#name').value = name;
         document.querySelector('#email').value = email;
         document.querySelector('#password').value = password;
         [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Create account').click();`,
        'Desktop Tester',
        `desktop-${runId}@example.test`,
        'correct horse battery staple',
      );
      // A consent page may follow.
      await app
        .waitFor(async () => {
          const now = await heading().catch(() => '');
          if (now === 'Allow KorvoNote?') {
            await app.execute(
              `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Allow').click()`,
            );
          }
          return (await app.windowHandles()).length === 1;
        }, 30_000)
        .catch(() => undefined);
    });
    await app.waitFor(async () => (await app.windowHandles()).length === 1);
    await app.ready();
    const seen = await events();
    expect(seen).toHaveLength(1);
    expect(seen[0]?.[0]).toBe('korvo-auth-callback');
    expect(String(seen[0]?.[1])).toMatch(/^app\.korvonote:\/\/auth\/callback\?.*code=/);
    await app.waitFor(
      () => app.execute<boolean>(`return localStorage.getItem('korvonote.user') !== null`),
      30_000,
    );
    expect(await app.execute('return location.origin')).toBe(origin);
  });
});
