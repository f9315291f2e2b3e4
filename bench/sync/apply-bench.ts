// Drives apply-page.ts in real Chromium: serves the bundled page on loopback (IndexedDB
// needs a real origin) and prints the figures. Run through bench/sync/run.sh.
import { readFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { launchTestChromium } from '../../e2e/chromium';

const script = readFileSync('build/bench/sync-apply-page.js', 'utf8');
const server = createServer((req, res) => {
  if (req.url === '/page.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    res.end(script);
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html' });
  res.end('<!doctype html><script type="module" src="/page.js"></script>');
});
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address() as AddressInfo;

const browser = await launchTestChromium();
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => 'runApplyBench' in globalThis);
  const figures = await page.evaluate(() =>
    (
      globalThis as unknown as { runApplyBench: () => Promise<Record<string, number>> }
    ).runApplyBench(),
  );
  const round = (ms: number | undefined) => Math.round((ms ?? 0) * 10) / 10;
  console.log(`sync: local database in Chromium (${figures.count} notes, median of 5)`);
  console.log(
    `  apply a sync response:    ${round(figures.applyMs)} ms  (raw bulk write ${round(figures.rawBulkWriteMs)} ms, ${(Number(figures.applyMs) / Number(figures.rawBulkWriteMs)).toFixed(2)}x; goal 1.5x)`,
  );
  console.log(
    `  derive titles + previews: ${round(figures.deriveMs)} ms  (first lines only ${round(figures.firstLineMs)} ms)`,
  );
  console.log(
    `  notes list as summaries:  ${round(figures.listSummariesMs)} ms  (records alone ${round(figures.listRecordsMs)} ms; goal < 100 ms)`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync('build/bench/sync-apply.json', `${JSON.stringify(figures, null, 2)}\n`);
} finally {
  await browser.close();
  server.close();
}
