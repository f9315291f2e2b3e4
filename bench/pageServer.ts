// A benchmark's page for real Chromium: its folder built by Vite with the app's build-time
// settings, then served on loopback (IndexedDB and module scripts need a real origin).
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';
import { build, type PluginOption } from 'vite';

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
};

export interface PageServer {
  /** The page's address. */
  url: string;
  close(): void;
}

/** Builds the page in `bench/<name>` to `build/bench/<name>-page` and serves it. */
export async function servePage(name: string, plugins: PluginOption[]): Promise<PageServer> {
  const outDir = `build/bench/${name}-page`;
  await build({
    configFile: false,
    root: `bench/${name}`,
    logLevel: 'silent',
    plugins,
    define: {
      __AUTHORITY_URL__: JSON.stringify('https://localhost:7443'),
      __PUBLIC_SERVICE_URL__: JSON.stringify('https://localhost:7444/c'),
    },
    build: { outDir: `../../${outDir}`, emptyOutDir: true, target: 'es2022' },
  });

  const server = createServer((req, res) => {
    const path = normalize(new URL(req.url ?? '/', 'http://x').pathname).replace(
      /^(\.\.[/\\])+/,
      '',
    );
    try {
      const body = readFileSync(join(outDir, path === '/' ? 'index.html' : path));
      res.writeHead(200, {
        'Content-Type': TYPES[extname(path) || '.html'] ?? 'application/octet-stream',
      });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/`, close: () => server.close() };
}
