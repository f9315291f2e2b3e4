// Drives page.tsx in real Chromium: serves the built page on loopback (IndexedDB needs a real
// origin) and prints the figures. Run through bench/explorer/run.sh.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { launchTestChromium } from '../../e2e/chromium';

const outDir = 'build/bench/explorer-page';
await build({
  configFile: false,
  root: 'bench/explorer',
  logLevel: 'silent',
  plugins: [react()],
  define: {
    __AUTHORITY_URL__: JSON.stringify('https://localhost:7443'),
    __PUBLIC_SERVICE_URL__: JSON.stringify('https://localhost:7444/c'),
  },
  build: { outDir: `../../${outDir}`, emptyOutDir: true, target: 'es2022' },
});

const server = createServer((req, res) => {
  const path = normalize(new URL(req.url ?? '/', 'http://x').pathname).replace(/^(\.\.[/\\])+/, '');
  try {
    const body = readFileSync(join(outDir, path === '/' ? 'index.html' : path));
    res.writeHead(200, {
      'Content-Type': extname(path) === '.js' ? 'text/javascript' : 'text/html',
    });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address() as AddressInfo;

const browser = await launchTestChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => 'runExplorerBench' in globalThis);
  const figures = await page.evaluate(() =>
    (
      globalThis as unknown as { runExplorerBench: () => Promise<Record<string, number>> }
    ).runExplorerBench(),
  );
  const round = (ms: number | undefined) => Math.round((ms ?? 0) * 100) / 100;
  console.log(
    `explorer: Recent list and search over ${figures.count} notes in Chromium (medians of 5)`,
  );
  console.log(
    `  Recent list shown after the database opens: ${round(figures.listShownMs)} ms  (plain read of the records ${round(figures.plainReadMs)} ms; ${round(Number(figures.listShownMs) - Number(figures.plainReadMs))} ms over it; goal within 100 ms)`,
  );
  console.log(
    `    of which the store's read ${round(figures.listReadMs)} ms, summaries made ${round(figures.listSummariesMs)} ms`,
  );
  console.log(`  Recent list shown again from memory:         ${round(figures.listAgainMs)} ms`);
  console.log(
    `  search hits per keystroke (17 typed, 5 rounds): median ${round(figures.searchKeystrokeMs)} ms, slowest keystroke ${round(figures.searchSlowestKeystrokeMs)} ms (its median), longest single ${round(figures.searchKeystrokeMaxMs)} ms  (bare loop ${round(figures.bareLoopMs)} ms; goal < 10 ms)`,
  );
  console.log(
    `    each keystroke over the whole list: median ${round(figures.wholeListKeystrokeMs)} ms, slowest keystroke ${round(figures.wholeListSlowestKeystrokeMs)} ms`,
  );
  console.log(
    `  hits in name order (narrow layout, search dialog): median ${round(figures.byNameKeystrokeMs)} ms, slowest keystroke ${round(figures.byNameSlowestKeystrokeMs)} ms; sorting the hits at each keystroke instead: median ${round(figures.byNameSortedEachKeystrokeMs)} ms, slowest keystroke ${round(figures.byNameSortedEachSlowestKeystrokeMs)} ms`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/explorer.json', `${JSON.stringify(figures, null, 2)}\n`);
} finally {
  await browser.close();
  server.close();
}
