// Closing the window gives the page the chance to store unsaved text first: the host holds
// the close while the page's "korvo:before-close" work runs, then the window goes. The page's
// work here is a slow IndexedDB write, which a window torn down at once would cut off.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startDesktop, type Desktop } from './host';
import { runPageScript } from './pageScript';
import { hostWindowId } from './hostWindow';

let desktop: Desktop;
beforeAll(async () => {
  desktop = await startDesktop();
}, 60_000);
afterAll(async () => {
  await desktop?.stop();
});

const OPEN_STORE = `
const open = () => new Promise((resolve, reject) => {
  const request = indexedDB.open('close-save-test', 1);
  request.onupgradeneeded = () => request.result.createObjectStore('texts');
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
`;

/** Arms a save that takes `delayMs` before it writes, then runs `close` in the page. */
const armSlowSave = (key: string, delayMs: number, close: string) => `${OPEN_STORE}
window.addEventListener('korvo:before-close', (event) => {
  event.detail.waitUntil(new Promise((done) => setTimeout(done, ${delayMs})).then(async () => {
    const db = await open();
    await new Promise((resolve, reject) => {
      const tx = db.transaction('texts', 'readwrite');
      tx.objectStore('texts').put('typed just before closing', ${JSON.stringify(key)});
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
  }));
});
${close}
return 'armed';
`;

const read = (key: string) => `${OPEN_STORE}
const db = await open();
return await new Promise((resolve) => {
  const request = db.transaction('texts').objectStore('texts').get(${JSON.stringify(key)});
  request.onsuccess = () => resolve(request.result ?? null);
});
`;

const hostWindow = () => hostWindowId(desktop);
const pressOnWindow = (keys: string) => async () => {
  const id = await hostWindow();
  await desktop.run('xdotool', ['windowactivate', '--sync', id]);
  await desktop.run('xdotool', ['key', '--clearmodifiers', keys]);
};
// The window manager asks the window to close (WM_DELETE_WINDOW), as its close button does.
const closeByWindowManager = async () => {
  await desktop.run('wmctrl', ['-i', '-c', await hostWindow()]);
};

describe('closing the window', () => {
  // [how, key in the store, what the page does after arming, what closes it from outside]
  test.each<[string, string, string, (() => Promise<void>) | undefined]>([
    // runPageScript ends the host with SIGTERM when told nothing else.
    ['stopped from outside', 'sigterm', '', undefined],
    [
      'closed by the page’s close control',
      'control',
      "setTimeout(() => void window.__KORVO_HOST__.invoke('win_close', {}), 0);",
      undefined,
    ],
    ['closed by Ctrl+Q', 'ctrl-q', '', pressOnWindow('ctrl+q')],
    ['closed by the window manager', 'window-manager', '', closeByWindowManager],
  ])(
    '%s, waits for the page to store its text',
    async (_, key, inPage, fromOutside) => {
      expect(
        await runPageScript(desktop, armSlowSave(key, 1_500, inPage), 30_000, fromOutside),
      ).toBe('armed');
      expect(await runPageScript(desktop, read(key))).toBe('typed just before closing');
    },
    90_000,
  );
});
