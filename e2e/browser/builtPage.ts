// Serves the built web UI (build/web) with Vite's preview server and opens it in Debian's
// Chromium, for end-to-end tests of the page as users get it.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Browser } from 'playwright';
import { launchTestChromium } from '../chromium';
import { preview, type PreviewServer } from 'vite';

const repo = resolve(import.meta.dirname, '../..');

export interface BuiltPage {
  url: string;
  browser: Browser;
  close(): Promise<void>;
}

export async function openBuiltPage(): Promise<BuiltPage> {
  if (!existsSync(resolve(repo, 'build/web/index.html'))) {
    throw new Error('The web UI is not built: run `make web` first.');
  }
  const server: PreviewServer = await preview({
    configFile: resolve(repo, 'vite.config.ts'),
    root: resolve(repo, 'web'),
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 47420, strictPort: false },
  });
  const browser = await launchTestChromium();
  return {
    url: server.resolvedUrls?.local[0] ?? '',
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/** Local storage of a page whose user "alice" is signed in, for pages that need no service. */
export const SIGNED_IN: Record<string, string> = {
  'korvo.auth.sessions': JSON.stringify({
    alice: {
      accountId: 'alice',
      authority: 'https://localhost:7443',
      emailVerified: true,
      accessTokens: {},
    },
  }),
  'korvonote.user': JSON.stringify({ id: 'alice', email: 'alice@example.com', isVerified: true }),
  'korvo:locale': JSON.stringify('en'),
};
