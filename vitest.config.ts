import { playwright } from '@vitest/browser-playwright';
import { defineConfig, mergeConfig } from 'vitest/config';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './e2e/chromium';
import viteConfig from './vite.config';

// Fast unit tests in jsdom, the script the desktop host places in its pages, and the
// storage-heavy tests again in real Chromium, since IndexedDB in jsdom (fake-indexeddb)
// and in a browser differ.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      projects: [
        {
          extends: true,
          test: {
            name: 'unit',
            root: 'web',
            environment: 'jsdom',
            include: ['**/*.test.{ts,tsx}'],
            exclude: ['**/*.browser.test.{ts,tsx}', '**/node_modules/**'],
            setupFiles: ['./test-setup.ts'],
          },
        },
        {
          extends: true,
          test: {
            name: 'host-page',
            root: 'host/page',
            environment: 'jsdom',
            include: ['*.test.ts'],
          },
        },
        {
          extends: true,
          // The viewer's libraries load through dynamic imports; bundled up front, they do not
          // make the test server reload the page when a test first reaches them.
          optimizeDeps: {
            include: [
              'react-markdown',
              'remark-gfm',
              'remark-math',
              'katex',
              'lowlight',
              'mermaid',
              'hast-util-from-html-isomorphic',
            ],
          },
          test: {
            name: 'browser',
            root: 'web',
            include: ['**/*.browser.test.{ts,tsx}', '**/*.idb.test.ts'],
            browser: {
              enabled: true,
              headless: true,
              provider: playwright({
                launchOptions: { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS },
              }),
              instances: [{ browser: 'chromium' }],
            },
          },
        },
      ],
    },
  }),
);
