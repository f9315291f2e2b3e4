import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  origin,
  startDesktop,
  webBuild,
  webBuildFile,
  type Desktop,
  type HostSession,
} from './host';

const pageScript =
  (/<script type="module"[^>]* src="([^"]+)"/.exec(webBuildFile('index.html')) ?? [])[1] ?? '';

interface PageFacts {
  path: string;
  origin: string;
  secure: boolean;
  script: string | undefined;
}

const pageFacts = (app: HostSession) =>
  app.execute<PageFacts>(`return {
    path: location.pathname,
    origin: location.origin,
    secure: isSecureContext,
    script: document.querySelector('script[type=module]')?.getAttribute('src') ?? undefined,
  }`);

const innerSize = (app: HostSession) =>
  app.execute<[number, number]>('return [innerWidth, innerHeight]');

// GTK draws the frameless window's resize border inside the window when no compositor runs
// (as under Xvfb), so the page is up to this much smaller than the window on each axis.
const resizeBorder = 12;

describe('the desktop host', () => {
  let desktop: Desktop;
  let app: HostSession;

  beforeAll(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
    await app.ready();
  });
  afterAll(async () => {
    await desktop?.stop();
  });

  // xdotool on the host's visible window(s).
  const onWindow = async (...command: string[]) =>
    (await desktop.run('xdotool', ['search', '--onlyvisible', '--class', 'korvonote', ...command]))
      .stdout;

  test('serves the page from its embedded assets on the fixed secure origin', async () => {
    expect(await pageFacts(app)).toEqual({ path: '/', origin, secure: true, script: pageScript });
    await app.waitFor(() =>
      app.execute<boolean>('return document.getElementById("root").childElementCount > 0'),
    );

    // The page's own fetch of a bundle gets exactly the bytes of the web build back.
    const digest = await app.executeAsync<string>(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then((r) => r.arrayBuffer()).then((b) => crypto.subtle.digest('SHA-256', b))
         .then((d) => done([...new Uint8Array(d)].map((x) => x.toString(16).padStart(2, '0')).join('')), (e) => done(String(e)));`,
      pageScript,
    );
    expect(digest).toBe(
      createHash('sha256')
        .update(readFileSync(join(webBuild, pageScript)))
        .digest('hex'),
    );
  });

  test.each([['/auth/callback'], ['/no/such/page'], ['/assets/gone-00000000.js']])(
    '%s loads the page',
    async (path) => {
      await app.navigate(`${origin}${path}`);
      await app.ready();
      expect(await pageFacts(app)).toEqual({ path, origin, secure: true, script: pageScript });
    },
  );

  test.each([
    ['a web page', 'https://example.com/'],
    ['a local file', 'file:///etc/hostname'],
    ['another private-scheme host', 'korvo://elsewhere/'],
  ])('the window never leaves its origin for %s', async (_, target) => {
    await app.navigate(`${origin}/`);
    await app.ready();
    await app.execute('location.assign(arguments[0])', target);
    await new Promise((done) => setTimeout(done, 1500));
    expect(await pageFacts(app)).toEqual({ path: '/', origin, secure: true, script: pageScript });
  });

  test('opens at 1440 by 900 on the first run', async () => {
    const rect = await app.windowRect();
    expect([rect.width, rect.height]).toEqual([1440, 900]);
    const [width, height] = await innerSize(app);
    expect(1440 - width).toBeLessThanOrEqual(resizeBorder);
    expect(900 - height).toBeLessThanOrEqual(resizeBorder);
  });

  test('a second launch exits and brings the first window forward', async () => {
    await app.minimize();
    await app.waitFor(
      async () => (await app.execute<string>('return document.visibilityState')) === 'hidden',
    );

    const second = await desktop.runHost(['--new-window', '/tmp/some-note.md']);
    expect(second.code).toBe(0);

    await app.waitFor(() => app.execute<boolean>('return document.visibilityState === "visible"'));
    const windows = (await onWindow()).trim().split(/\s+/);
    expect(windows).toHaveLength(1);
    // The window has the focus (inside it, the sign-in webview may hold it).
    await app.waitFor(
      async () => (await desktop.run('xdotool', ['getactivewindow'])).stdout.trim() === windows[0],
    );
  });

  test('reports a failure to start', async () => {
    const run = await desktop.runHost([], 15_000, { DISPLAY: '' });
    expect(run.code).not.toBe(0);
    expect(run.stderr).toContain('error while running KorvoNote desktop');
  });

  test('size, position and maximized survive restarts', async () => {
    await app.setWindowRect({ width: 1200, height: 760 });
    await onWindow('windowmove', '150', '120');
    await app.waitFor(async () =>
      (await onWindow('getwindowgeometry')).includes('Position: 150,120'),
    );
    await app.quit();
    expect(JSON.parse(readFileSync(desktop.windowStateFile, 'utf8'))).toEqual({
      main: {
        width: 1200,
        height: 760,
        x: 150,
        y: 120,
        maximized: false,
        visible: true,
        fullscreen: false,
      },
    });

    app = await desktop.launch();
    await app.ready();
    const rect = await app.windowRect();
    expect([rect.width, rect.height]).toEqual([1200, 760]);
    expect(await onWindow('getwindowgeometry')).toContain('Position: 150,120');

    await app.maximize();
    await app.waitFor(async () => (await innerSize(app))[0] > 1800);
    await app.quit();
    expect(JSON.parse(readFileSync(desktop.windowStateFile, 'utf8')).main).toMatchObject({
      width: 1200,
      height: 760,
      maximized: true,
    });

    app = await desktop.launch();
    await app.ready();
    await app.waitFor(async () => (await innerSize(app))[0] > 1800);
  });
});
