/**
 * The web UI's title bar in the real host under Xvfb: real pointer presses on the drawn bar and
 * its controls move, minimize, maximize and close the window; the maximize glyph follows the
 * window however it was maximized; the sign-in webview starts right below the bar; the window
 * carries the product icon.
 */
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { currentWindow, signInWindow, switchTo } from './driverWindows';
import { dragWindowFromPointer } from './windowDrag';
import { hostIsRunning, startDesktop, type Desktop, type HostSession } from './host';
import { hostWindowId } from './hostWindow';

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

describe('the title bar', () => {
  let desktop: Desktop;
  let app: HostSession;

  beforeAll(async () => {
    desktop = await startDesktop();
    desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
    app = await desktop.launch();
    await app.ready();
    await app.waitFor(() =>
      app.execute<boolean>(`return document.querySelector('[data-titlebar]') !== null`),
    );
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
  const maximized = () =>
    app.executeAsync<boolean>(
      `const done = arguments[arguments.length - 1];
       window.__KORVO_HOST__.invoke('win_is_maximized', {}).then(done, () => done(null));`,
    );
  const box = (selector: string) =>
    app.execute<Box>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
      selector,
    );
  const toggleLabel = () =>
    app.execute<string>(
      `return document.querySelector('[data-window-control="win_toggle_maximize"]').getAttribute('aria-label')`,
    );
  // Without a compositor GTK draws its resize border inside the window, around the page.
  const border = async () => {
    const rect = await app.windowRect();
    const height = await app.execute<number>('return innerHeight');
    return Math.max(0, (rect.height - height) / 2);
  };
  /** Puts the X pointer on a point of the page (page pixels) and waits until the page has seen
   *  it there: until then the window may not be mapped under it yet (just after a minimize
   *  ends, say), and a press would go to whatever is below. Where the page sits in the window
   *  is a guess from the border (a maximized window keeps a margin the driver does not show),
   *  so what the page saw corrects it. The pointer steps off and back each time, since a move
   *  to where it already is reaches no one. */
  const pointAt = async (x: number, y: number) => {
    await app.execute(
      `if (!window.__korvoPointerWatched) {
         window.__korvoPointerWatched = true;
         addEventListener('pointermove', (event) => {
           window.__korvoPointer = [event.clientX, event.clientY];
         }, true);
       }`,
    );
    const inset = await border();
    const id = await windowId();
    let [left, top] = [Math.round(inset + x), Math.round(inset + y)];
    await app.waitFor(async () => {
      await xdotool('mousemove', '--window', id, String(left + 1), String(top));
      await app.execute('window.__korvoPointer = null');
      await xdotool('mousemove', '--window', id, String(left), String(top));
      const seen = await app.execute<[number, number] | null>('return window.__korvoPointer');
      if (seen === null) return false;
      const [dx, dy] = [Math.round(x - seen[0]), Math.round(y - seen[1])];
      if (Math.abs(dx) <= 1 && Math.abs(dy) <= 1) return true;
      [left, top] = [left + dx, top + dy];
      return false;
    }, 30_000);
  };
  /** Presses `count` times at a point of the page, given in page pixels. */
  const press = async (x: number, y: number, count = 1) => {
    await pointAt(x, y);
    await xdotool('click', '--repeat', String(count), '--delay', '60', '1');
  };
  const pressControl = async (command: string) => {
    const control = await box(`[data-window-control="${command}"]`);
    await press(control.left + control.width / 2, control.top + control.height / 2);
  };

  test('is 40 pixels tall across the top, with the sign-in webview right below it', async () => {
    const width = await app.execute<number>('return innerWidth');
    expect(await box('[data-titlebar]')).toEqual({ left: 0, top: 0, width, height: 40 });
    const main = await currentWindow(app);
    const signIn = await signInWindow(app, main);
    const mainHeight = await app.execute<number>('return innerHeight');
    await switchTo(app, signIn);
    const signInHeight = await app.execute<number>('return innerHeight');
    await switchTo(app, main);
    expect(signInHeight).toBe(mainHeight - 40);
  });

  test('the window carries the 128-pixel product icon', async () => {
    const icon = await desktop.run('xprop', ['-id', await windowId(), '_NET_WM_ICON']);
    expect(icon.stdout).toContain('128 x 128');
  });

  test('a double press on the bar toggles maximize', async () => {
    await press(400, 20, 2);
    await app.waitFor(maximized);
    await app.waitFor(async () => (await toggleLabel()) === 'Restore');
    await press(400, 20, 2);
    await app.waitFor(async () => (await maximized()) === false);
    await app.waitFor(async () => (await toggleLabel()) === 'Maximize');
  });

  test('pressing and dragging the bar moves the window', async () => {
    // Away from where the test before pressed twice: a press there within the double-press
    // time counts as a third one, which the bar leaves alone.
    await pointAt(440, 20);
    await dragWindowFromPointer(app, xdotool, position);
  });

  test('the maximize control toggles the window, and its glyph follows', async () => {
    expect(await toggleLabel()).toBe('Maximize');
    await pressControl('win_toggle_maximize');
    await app.waitFor(maximized);
    await app.waitFor(async () => (await toggleLabel()) === 'Restore');
    await pressControl('win_toggle_maximize');
    await app.waitFor(async () => (await maximized()) === false);
    await app.waitFor(async () => (await toggleLabel()) === 'Maximize');
  });

  test('the glyph follows a maximize by the window manager', async () => {
    const id = await windowId();
    await desktop.run('wmctrl', ['-i', '-r', id, '-b', 'add,maximized_vert,maximized_horz']);
    await app.waitFor(async () => (await toggleLabel()) === 'Restore');
    await desktop.run('wmctrl', ['-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz']);
    await app.waitFor(async () => (await toggleLabel()) === 'Maximize');
  });

  test('the minimize control hides the window', async () => {
    await pressControl('win_minimize');
    await app.waitFor(
      async () => (await app.execute<string>('return document.visibilityState')) === 'hidden',
    );
    // A second launch brings it back.
    await desktop.runHost();
    await app.waitFor(
      async () => (await app.execute<string>('return document.visibilityState')) === 'visible',
    );
  });

  test('the close control ends the program', async () => {
    await pressControl('win_close');
    await app.waitFor(async () => !(await hostIsRunning(desktop.env)), 60_000);
  });
});
