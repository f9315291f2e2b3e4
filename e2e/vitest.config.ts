import { defineConfig } from 'vitest/config';

// End-to-end tests drive real browsers and the real desktop host against the local
// services, so they run one file at a time with generous time-outs.
export default defineConfig({
  test: {
    root: 'e2e',
    include: ['**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
