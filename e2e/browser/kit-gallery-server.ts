// Serves the development kit gallery with the Vite dev server on a free port and launches
// Debian's Chromium, for browser tests of the preferences and the UI kit. The dev server lets
// a test import the page's own modules, e.g. `await import('/workspace/kit/toast.ts')`.
import { createServer as createNetServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import type { Browser } from 'playwright';
import { launchTestChromium } from '../chromium';
import { createServer } from 'vite';

const CONFIG = fileURLToPath(new URL('../../vite.config.ts', import.meta.url));

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createNetServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => resolve(port));
    });
  });
}

export interface GalleryServer {
  /** The gallery page's address. */
  url: string;
  browser: Browser;
  close: () => Promise<void>;
}

export async function startGallery(): Promise<GalleryServer> {
  const port = await freePort();
  const server = await createServer({
    configFile: CONFIG,
    logLevel: 'error',
    server: { host: '127.0.0.1', port, strictPort: true, hmr: false },
  });
  await server.listen();
  const browser = await launchTestChromium();
  return {
    url: `http://127.0.0.1:${port}/kit-gallery.html`,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
