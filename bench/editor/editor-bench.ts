// Drives editor-page.ts in real Chromium and prints the figures. Run through bench/editor/run.sh.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { launchTestChromium } from '../../e2e/chromium';
import { median } from '../median';

type Step = 'parse' | 'read' | 'write';
const STEPS: readonly Step[] = ['parse', 'read', 'write'];
const SIZES = [100_000, 1_000_000, 4_000_000];
const ROUNDS = 5;

/** A step's median over the rounds: wall-clock, and the page's main-thread CPU time. */
interface Timing {
  wallMs: number;
  cpuMs: number;
  /** The lowest and highest wall-clock time of the rounds. */
  wallRange: [number, number];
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
  await page.waitForFunction(() => 'convertOnce' in globalThis);
  type Page = typeof globalThis & {
    convertOnce: (bytes: number, step: Step) => { bytes: number; ms: number };
    openEditor: (bytes: number) => void;
    keystrokeTimes: () => number[];
  };
  // The machine is shared: the main thread's CPU time (thread ticks) is read beside the wall
  // clock, since other work on the cores stretches the one and hardly the other.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const threadTime = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return (metrics.find((metric) => metric.name === 'ThreadTime')?.value ?? NaN) * 1000;
  };
  const conversions: Record<string, { bytes: number } & Record<Step, Timing>> = {};
  for (const size of SIZES) {
    const runs: Record<Step, { wall: number[]; cpu: number[] }> = {
      parse: { wall: [], cpu: [] },
      read: { wall: [], cpu: [] },
      write: { wall: [], cpu: [] },
    };
    let bytes = size;
    await page.evaluate((n) => (globalThis as Page).convertOnce(n, 'read'), size);
    for (let round = 0; round < ROUNDS; round++) {
      for (const step of STEPS) {
        const before = await threadTime();
        const result = await page.evaluate(([n, s]) => (globalThis as Page).convertOnce(n, s), [
          size,
          step,
        ] as const);
        runs[step].cpu.push((await threadTime()) - before);
        runs[step].wall.push(result.ms);
        bytes = result.bytes;
      }
    }
    const timing = (step: Step): Timing => ({
      wallMs: median(runs[step].wall),
      cpuMs: median(runs[step].cpu),
      wallRange: [Math.min(...runs[step].wall), Math.max(...runs[step].wall)],
    });
    conversions[String(size)] = {
      bytes,
      parse: timing('parse'),
      read: timing('read'),
      write: timing('write'),
    };
  }
  console.log(
    `editor: Markdown conversion in Chromium (mixed notes, median of ${ROUNDS}; wall clock [range], main-thread CPU)`,
  );
  for (const c of Object.values(conversions)) {
    const mb = c.bytes / 1_000_000;
    const line = (step: Step) => {
      const t = c[step];
      return `${round(t.wallMs)} ms [${round(t.wallRange[0])}–${round(t.wallRange[1])}], CPU ${round(t.cpuMs)} ms (${round(t.cpuMs / mb)} ms/MB)`;
    };
    console.log(`  ${(c.bytes / 1000).toFixed(0).padStart(5)} KB:`);
    console.log(`    read  ${line('read')}`);
    console.log(`    write ${line('write')}`);
    console.log(`    markdown-it parse alone ${line('parse')}`);
  }

  const KEYS = 80;
  const WARM = 10;
  const typing = async (bytes: number) => {
    await page.evaluate((size) => (globalThis as Page).openEditor(size), bytes);
    await page.waitForTimeout(300);
    let before = 0;
    for (let i = 0; i < KEYS; i++) {
      if (i === WARM) before = await threadTime();
      await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(200);
    const cpuPerKey = ((await threadTime()) - before) / (KEYS - WARM);
    // The first keystrokes warm the code up; the rest are counted.
    const times = (await page.evaluate(() => (globalThis as Page).keystrokeTimes())).slice(WARM);
    return { times, cpuPerKey };
  };
  // Two alternating runs of each, so that a burst of other work on the machine does not fall
  // on one note only.
  const runs = { empty: [] as number[], large: [] as number[] };
  const cpu = { empty: [] as number[], large: [] as number[] };
  for (let run = 0; run < 2; run++) {
    for (const [name, bytes] of [
      ['empty', 0],
      ['large', 256_000],
    ] as const) {
      const result = await typing(bytes);
      runs[name].push(p95(result.times));
      cpu[name].push(result.cpuPerKey);
    }
  }
  const list = (values: number[]) => values.map((value) => `${round(value)}`).join(' / ');
  console.log(
    `  keystroke to paint, p95 of ${KEYS - WARM} (two runs): 256 KB note ${list(runs.large)} ms, empty note ${list(runs.empty)} ms (${(Math.min(...runs.large) / Math.min(...runs.empty)).toFixed(2)}x on the better runs; goal <= 16 ms and 2x)`,
  );
  console.log(
    `  main-thread CPU per keystroke: 256 KB note ${list(cpu.large)} ms, empty note ${list(cpu.empty)} ms`,
  );
  mkdirSync('build/bench', { recursive: true });
  writeFileSync(
    'build/bench/editor.json',
    `${JSON.stringify({ conversions, keystrokeP95Ms: runs, keystrokeCpuMs: cpu }, null, 2)}\n`,
  );
} finally {
  await browser.close();
  server.close();
}
