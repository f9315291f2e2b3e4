// Closing the window gives the page the chance to store unsaved text first: the host holds
// the close while the page's "korvo:before-close" work runs, then the window goes. The page's
// work here is a slow IndexedDB write, which a window torn down at once would cut off.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startDesktop, type Desktop } from './host';
import { runPageScript } from './pageScript';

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

/** Arms a save that takes `delayMs` before it writes, then closes the window by `close`. */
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

describe('closing the window', () => {
  test.each([
    // runPageScript ends the host with SIGTERM, which closes the window on its own close path.
    ['stopped from outside', 'sigterm', ''],
    [
      'closed by the page’s close control',
      'control',
      "setTimeout(() => void window.__KORVO_HOST__.invoke('win_close', {}), 0);",
    ],
  ])(
    '%s, waits for the page to store its text',
    async (_, key, close) => {
      expect(await runPageScript(desktop, armSlowSave(key, 1_500, close))).toBe('armed');
      expect(await runPageScript(desktop, read(key))).toBe('typed just before closing');
    },
    90_000,
  );
});
