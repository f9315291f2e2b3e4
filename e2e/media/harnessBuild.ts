// Bundles harness.tsx into one script for a page of the app's origin, built against the
// services the tests run with.
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export async function mediaHarnessScript(): Promise<string> {
  const output = await build({
    configFile: false,
    mode: 'production',
    // The test runner's NODE_ENV would otherwise pick the development JSX runtime.
    oxc: { jsx: { runtime: 'automatic', development: false } },
    logLevel: 'silent',
    define: {
      __AUTHORITY_URL__: JSON.stringify(process.env.KORVO_AUTHORITY_URL ?? ''),
      __PUBLIC_SERVICE_URL__: JSON.stringify(process.env.KORVO_SERVICE_URL ?? ''),
      'process.env.NODE_ENV': JSON.stringify('production'),
    },
    build: {
      write: false,
      minify: false,
      lib: {
        entry: fileURLToPath(new URL('./harness.tsx', import.meta.url)),
        formats: ['es'],
        fileName: 'harness',
      },
      rollupOptions: { output: { codeSplitting: false } },
    },
  });
  const results = Array.isArray(output) ? output : [output];
  for (const result of results) {
    if (!('output' in result)) continue;
    const chunk = result.output.find((item) => item.type === 'chunk');
    if (chunk && chunk.type === 'chunk') return chunk.code;
  }
  throw new Error('The media harness did not build.');
}
