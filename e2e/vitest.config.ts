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
    // Real browsers, a real window manager and real servers under one shared load: a test that
    // loses a timing race gets one more try; one that fails twice fails the run.
    retry: 1,
  },
});
