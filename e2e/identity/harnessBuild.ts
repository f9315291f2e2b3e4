// Bundles harness.ts (the web UI's identity modules as they are) into one script for a
// page of the app's origin, built against the authority the tests run with.
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export async function harnessScript(): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: 'silent',
    define: {
      __AUTHORITY_URL__: JSON.stringify(
        process.env.KORVO_AUTHORITY_URL ?? 'https://localhost:7443',
      ),
    },
    build: {
      write: false,
      minify: false,
      lib: {
        entry: fileURLToPath(new URL('./harness.ts', import.meta.url)),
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
  throw new Error('The identity harness did not build.');
}
