// Drives the page (page.tsx) in real Chromium and prints the figures. Run through
// bench/editor/run.sh.
import { mkdirSync, writeFileSync } from 'node:fs';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Browser, Page as PlaywrightPage } from 'playwright';
import {
  formatEventTiming,
  keystrokeP95,
  launchForTyping,
  type FrameClock,
  type KeystrokeP95,
} from '../keystrokeBrowsers';
import type { KeystrokeTimes } from '../keystrokePaint';
import { markdownItFields } from '../../web/editor/markdown/markdownItFields';
import { median } from '../median';
import { servePage } from '../pageServer';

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

const served = await servePage('editor', [react(), tailwindcss(), markdownItFields()]);

const round = (ms: number) => Math.round(ms * 10) / 10;

type Page = typeof globalThis & {
  convertOnce: (bytes: number, step: Step) => { bytes: number; ms: number };
  openEditor: (bytes: number) => Promise<void>;
  resetKeystrokes: () => void;
  keystrokeTimes: () => KeystrokeTimes;
};

/** The benchmark page in a new tab, and the main thread's CPU time (ms) as a function. */
async function openPage(browser: Browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(served.url);
  await page.waitForFunction(() => 'convertOnce' in globalThis);
  // The machine is shared: the main thread's CPU time (thread ticks) is read beside the wall
  // clock, since other work on the cores stretches the one and hardly the other.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const threadTime = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return (metrics.find((metric) => metric.name === 'ThreadTime')?.value ?? NaN) * 1000;
  };
  return { page, threadTime };
}

const KEYS = 80;
const RUNS = 3;
const WARM = 10;

/** Types into the note of `bytes` (0: an empty note): the p95s and the CPU per keystroke. */
async function typing(
  page: PlaywrightPage,
  threadTime: () => Promise<number>,
  bytes: number,
): Promise<KeystrokeP95 & { cpuPerKeyMs: number }> {
  await page.evaluate((size) => (globalThis as Page).openEditor(size), bytes);
  await page.waitForTimeout(300);
  let before = 0;
  for (let i = 0; i < KEYS; i++) {
    // The first keystrokes warm the code up; the rest are counted.
    if (i === WARM) {
      await page.waitForTimeout(100);
      await page.evaluate(() => (globalThis as Page).resetKeystrokes());
      before = await threadTime();
    }
    await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(200);
  const cpuPerKeyMs = ((await threadTime()) - before) / (KEYS - WARM);
  const times = await page.evaluate(() => (globalThis as Page).keystrokeTimes());
  return { ...keystrokeP95(times), cpuPerKeyMs };
}

type Note = 'empty' | 'large';
type TypingRuns = Record<Note, (KeystrokeP95 & { cpuPerKeyMs: number })[]>;

/** Three alternating runs of each note, so that a burst of other work on the machine does not
 * fall on one note only. */
async function typingRuns(clock: FrameClock): Promise<TypingRuns> {
  const browser = await launchForTyping(clock);
  try {
    const { page, threadTime } = await openPage(browser);
    const runs: TypingRuns = { empty: [], large: [] };
    for (let run = 0; run < RUNS; run++) {
      runs.empty.push(await typing(page, threadTime, 0));
      runs.large.push(await typing(page, threadTime, 256_000));
    }
    return runs;
  } finally {
    await browser.close();
  }
}

const browser = await launchForTyping('framed');
const typingResults: Partial<Record<FrameClock, TypingRuns>> = {};
const conversions: Record<string, { bytes: number } & Record<Step, Timing>> = {};
try {
  const { page, threadTime } = await openPage(browser);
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
} finally {
  await browser.close();
}
try {
  for (const clock of ['framed', 'unthrottled'] as const) {
    typingResults[clock] = await typingRuns(clock);
  }
} finally {
  served.close();
}

const list = (values: number[], format = (value: number) => `${round(value)}`) =>
  values.map(format).join(' / ');
const ratio = (large: number[], empty: number[]) => (median(large) / median(empty)).toFixed(2);
console.log(
  `  keystroke to paint, p95 of ${KEYS - WARM} (${RUNS} runs each; goal <= 16 ms and 2x):`,
);
for (const [clock, runs] of Object.entries(typingResults)) {
  const paint = (note: Note) => runs[note].map((run) => run.paintMs);
  const eventTiming = (note: Note) => runs[note].map((run) => run.eventTimingMs);
  console.log(
    `    ${clock.padEnd(11)} 256 KB note ${list(paint('large'))} ms, empty note ${list(paint('empty'))} ms (${ratio(paint('large'), paint('empty'))}x of the medians); Event Timing ${list(eventTiming('large'), formatEventTiming)} / empty ${list(eventTiming('empty'), formatEventTiming)} ms`,
  );
  console.log(
    `    ${''.padEnd(11)} main-thread CPU per keystroke: 256 KB note ${list(runs.large.map((run) => run.cpuPerKeyMs))} ms, empty note ${list(runs.empty.map((run) => run.cpuPerKeyMs))} ms`,
  );
}
mkdirSync('build/bench', { recursive: true });
writeFileSync(
  'build/bench/editor.json',
  `${JSON.stringify({ conversions, typing: typingResults }, null, 2)}\n`,
);
