// Drives editor-page.ts in real Chromium and prints the figures. Run through bench/editor/run.sh.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { launchTestChromium } from '../../e2e/chromium';

interface Conversion {
  bytes: number;
  parseMs: number;
  readMs: number;
  writeMs: number;
}

const script = readFileSync('build/bench/editor-page.js', 'utf8');
// The editor's own styles, so that the page lays the note out as the app does.
const styles = ['web/assets/markdown-body.css', 'web/editor/rich/editor.css']
  .map((file) => readFileSync(file, 'utf8'))
  .join('\n');
const server = createServer((req, res) => {
  if (req.url === '/page.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    res.end(script);
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html' });
  // The build settings the web UI's modules read (the bundle is made without Vite).
  res.end(
    `<!doctype html><style>:root{--note-measure:760px;--ink:#222;--line:#ddd}${styles}</style><body></body><script>var __PUBLIC_SERVICE_URL__ = "https://localhost:7444/c"; var __AUTHORITY_URL__ = "https://localhost:7443";</script><script type="module" src="/page.js"></script>`,
  );
});
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address() as AddressInfo;

const p95 = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)] ?? NaN;
const round = (ms: number) => Math.round(ms * 10) / 10;

const browser = await launchTestChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => 'runConversion' in globalThis);
  type Page = typeof globalThis & {
    runConversion: () => Promise<Record<string, Conversion>>;
    openEditor: (bytes: number) => void;
    keystrokeTimes: () => number[];
  };
  const conversions = await page.evaluate(() => (globalThis as Page).runConversion());
  console.log('editor: Markdown conversion in Chromium (mixed notes, median of 5)');
  for (const c of Object.values(conversions)) {
    const mb = c.bytes / 1_000_000;
    console.log(
      `  ${(c.bytes / 1000).toFixed(0).padStart(5)} KB: read ${round(c.readMs)} ms (${round(c.readMs / mb)} ms/MB; markdown-it parse alone ${round(c.parseMs)} ms), write ${round(c.writeMs)} ms (${round(c.writeMs / mb)} ms/MB)`,
    );
  }

  const typing = async (bytes: number) => {
    await page.evaluate((size) => (globalThis as Page).openEditor(size), bytes);
    await page.waitForTimeout(300);
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(200);
    // The first keystrokes warm the code up; the rest are counted.
    return (await page.evaluate(() => (globalThis as Page).keystrokeTimes())).slice(10);
  };
  const empty = await typing(0);
  const large = await typing(256_000);
  const ratio = p95(large) / p95(empty);
  console.log(
    `  keystroke to paint, p95 of 70: 256 KB note ${round(p95(large))} ms, empty note ${round(p95(empty))} ms (${ratio.toFixed(2)}x; goal <= 16 ms and 2x)`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync(
    'build/bench/editor.json',
    `${JSON.stringify({ conversions, keystrokeP95Ms: { large: p95(large), empty: p95(empty) } }, null, 2)}\n`,
  );
} finally {
  await browser.close();
  server.close();
}
