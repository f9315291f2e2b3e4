/**
 * The host's interface in its own pages, in the real host under Xvfb: the window commands on
 * the calling window, the drag region, refusals, and no interface in pages of any other origin.
 */
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { hostIsRunning, origin, startDesktop, type Desktop, type HostSession } from './host';
import { dragWindowFromPointer } from './windowDrag';
import { hostWindowId } from './hostWindow';

type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

const invoke = (app: HostSession, command: string, args: Record<string, unknown> = {}) =>
  app.executeAsync<Outcome>(
    `const done = arguments[arguments.length - 1];
     window.__KORVO_HOST__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error && error.message) }));`,
    command,
    args,
  );

const maximized = async (app: HostSession) =>
  ((await invoke(app, 'win_is_maximized')) as { value: boolean }).value;

// A title bar like the web UI's: the bar is a drag handle, the button on it is not.
const addTitleBar = (app: HostSession) =>
  app.execute(`
    document.getElementById('test-bar')?.remove();
    const bar = document.createElement('div');
    bar.id = 'test-bar';
    bar.setAttribute('data-korvo-drag-region', '');
    bar.style.cssText = 'position:fixed;top:0;left:0;right:0;height:40px;z-index:2147483647;background:#ddd';
    const button = document.createElement('button');
    button.textContent = 'x';
    button.style.cssText = 'position:absolute;left:600px;top:5px;width:60px;height:30px';
    bar.append(button);
    document.body.append(bar);`);

describe('the host interface', () => {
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

  const xdotool = async (...command: string[]) =>
    (await desktop.run('xdotool', command)).stdout.trim();
  const windowId = () => hostWindowId(desktop);
  const position = async () => {
    const geometry = await xdotool('getwindowgeometry', await windowId());
    const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(geometry) ?? [];
    return [Number(x), Number(y)];
  };
  // Presses at (x, y) of the window's client area `count` times in a row.
  const press = async (x: number, y: number, count: number) => {
    await xdotool('mousemove', '--window', await windowId(), String(x), String(y));
    await xdotool('click', '--repeat', String(count), '--delay', '60', '1');
  };

  test('is present in the host page, and refuses unknown commands and malformed calls', async () => {
    expect(await app.execute('return location.origin')).toBe(origin);
    expect(await app.execute('return typeof window.__KORVO_HOST__.invoke')).toBe('function');
    expect(await invoke(app, 'win_fly')).toEqual({ ok: false, error: 'unknown command: win_fly' });
    expect(await invoke(app, 'WIN_CLOSE')).toEqual({
      ok: false,
      error: 'unknown command: WIN_CLOSE',
    });
    const raw = await app.executeAsync<string>(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.korvoHost.postMessage('{"kind":"eval","code":"1"}')
         .then(() => done('accepted'), (error) => done(String(error && error.message || error)));`,
    );
    expect(raw).toContain('unknown host message: eval');
  });

  test('maximize toggles, and reports the state of the calling window', async () => {
    expect(await maximized(app)).toBe(false);
    const [width] = await app.execute<[number]>('return [innerWidth]');
    expect(await invoke(app, 'win_toggle_maximize')).toEqual({ ok: true, value: null });
    await app.waitFor(() => maximized(app));
    await app.waitFor(async () => (await app.execute<number>('return innerWidth')) > 1800);
    await invoke(app, 'win_toggle_maximize');
    await app.waitFor(async () => !(await maximized(app)));
    await app.waitFor(async () => (await app.execute<number>('return innerWidth')) === width);
  });

  test('the drag region: a double press toggles maximize, a press on its button does not', async () => {
    await addTitleBar(app);
    await press(300, 20, 2);
    await app.waitFor(() => maximized(app));
    await addTitleBar(app);
    await press(630, 20, 2);
    await new Promise((done) => setTimeout(done, 1000));
    expect(await maximized(app)).toBe(true);
    await press(300, 20, 2);
    await app.waitFor(async () => !(await maximized(app)));
  });

  test('the drag region: pressing and moving moves the window', async () => {
    await addTitleBar(app);
    // Away from where the test before pressed twice: a press there within the double-press
    // time counts as a third one, which the drag region leaves alone.
    await xdotool('mousemove', '--window', await windowId(), '420', '20');
    await dragWindowFromPointer(app, xdotool, position);
  });

  test('minimize hides the window', async () => {
    expect(await invoke(app, 'win_minimize')).toEqual({ ok: true, value: null });
    await app.waitFor(
      async () => (await app.execute<string>('return document.visibilityState')) === 'hidden',
    );
    // A second launch brings it back.
    await desktop.runHost();
    await app.waitFor(
      async () => (await app.execute<string>('return document.visibilityState')) === 'visible',
    );
  });

  test.each([['about:blank'], ['data:text/html,<p>not the host</p>']])(
    '%s has no host interface, and its messages are refused',
    async (url) => {
      await app.navigate(url);
      expect(await app.execute('return typeof window.__KORVO_HOST__')).toBe('undefined');
      const raw = await app.executeAsync<string>(
        `const done = arguments[arguments.length - 1];
         const channel = window.webkit && window.webkit.messageHandlers.korvoHost;
         if (!channel) { done('no channel'); return; }
         channel.postMessage('{"kind":"invoke","command":"win_close","args":{}}')
           .then(() => done('accepted'), (error) => done(String(error && error.message || error)));`,
      );
      expect(['no channel', 'this page has no access to the host']).toContain(raw);
      await app.navigate(`${origin}/`);
      await app.ready();
    },
  );

  test('close closes the window and ends the host', async () => {
    // The page goes away with the window, so its answer may never come back: send and watch.
    await app.execute("void window.__KORVO_HOST__.invoke('win_close', {}); return null");
    await app.waitFor(async () => !(await hostIsRunning(desktop.env)));
  });
});
