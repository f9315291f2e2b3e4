import { defineConfig } from 'vitest/config';

// The screenshot run: one file, Chromium then the host, with room for many shots per area.
export default defineConfig({
  test: {
    root: 'e2e/screenshots',
    include: ['*.shot.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 1_800_000,
    hookTimeout: 180_000,
  },
});
