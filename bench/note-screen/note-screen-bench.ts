// Keystroke-to-paint in the note screen's Markdown text area with the split preview on: a
// 256 KB note beside an empty one in the same browser, p95 of 200 keystrokes each, over three
// fresh contexts alternating which note goes first; in a Chromium on the display's frame
// clock and in one making frames as soon as the work is done (keystrokeBrowsers.ts). Run
// through bench/note-screen/run.sh.
import { mkdirSync, writeFileSync } from 'node:fs';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Page } from 'playwright';
import {
  formatEventTiming,
  keystrokeP95,
  launchForTyping,
  type FrameClock,
  type KeystrokeP95,
} from '../keystrokeBrowsers';
import type { KeystrokeTimes } from '../keystrokePaint';
import { median } from '../median';
import { servePage } from '../pageServer';

const KEYSTROKES = 200;
const served = await servePage('note-screen', [react(), tailwindcss()]);

type BenchPage = typeof globalThis & {
  openNote: (id: string) => void;
  resetKeystrokes: () => void;
  keystrokeTimes: () => KeystrokeTimes;
  largeLength: number;
};

/** Opens the note in the split view and types into its text area; the p95s. */
async function typeInto(page: Page, id: string): Promise<KeystrokeP95> {
  await page.evaluate((noteId) => (globalThis as BenchPage).openNote(noteId), id);
  await page.waitForSelector(`[data-note-pane="${id}"]`);
  await page.getByRole('button', { name: 'Split', exact: true }).click();
  const area = page.getByRole('textbox', { name: 'Markdown editor' });
  await area.click();
  await page.keyboard.press('Control+End');
  // Typing is measured once the note's preview is drawn, formulas and diagrams included, so
  // that the note's first rendering does not fall among the keystrokes.
  await page.waitForFunction(
    () =>
      document.querySelector(
        '[data-note-pane] .markdown-body code.language-math, [data-note-pane] .mermaid-pending',
      ) === null && !document.body.textContent?.includes('Rendering…'),
    undefined,
    { timeout: 120_000, polling: 200 },
  );
  await page.waitForTimeout(1_500);
  await page.evaluate(() => (globalThis as BenchPage).resetKeystrokes());
  for (let i = 0; i < KEYSTROKES; i += 1) {
    await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(500);
  return keystrokeP95(await page.evaluate(() => (globalThis as BenchPage).keystrokeTimes()));
}

interface Run {
  noteChars: number;
  empty: KeystrokeP95;
  large: KeystrokeP95;
}

async function runs(clock: FrameClock): Promise<Run[]> {
  const out: Run[] = [];
  const browser = await launchForTyping(clock);
  try {
    for (let run = 0; run < 3; run += 1) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      await context.addInitScript(() => localStorage.setItem('korvo:locale', '"en"'));
      const page = await context.newPage();
      await page.goto(served.url);
      await page.waitForFunction(() => 'openNote' in globalThis);
      const noteChars = await page.evaluate(() => (globalThis as BenchPage).largeLength);
      const largeFirst = run % 2 === 1;
      const first = await typeInto(page, largeFirst ? 'large' : 'empty');
      const second = await typeInto(page, largeFirst ? 'empty' : 'large');
      out.push({
        noteChars,
        empty: largeFirst ? second : first,
        large: largeFirst ? first : second,
      });
      await context.close();
    }
  } finally {
    await browser.close();
  }
  return out;
}

const results: Partial<Record<FrameClock, ReturnType<typeof summary>>> = {};
function summary(clockRuns: Run[]) {
  const emptyP95Ms = median(clockRuns.map((run) => run.empty.paintMs));
  const largeP95Ms = median(clockRuns.map((run) => run.large.paintMs));
  return {
    runs: clockRuns,
    emptyP95Ms,
    largeP95Ms,
    ratio: largeP95Ms / emptyP95Ms,
    emptyEventTimingMs: median(clockRuns.map((run) => run.empty.eventTimingMs)),
    largeEventTimingMs: median(clockRuns.map((run) => run.large.eventTimingMs)),
  };
}
try {
  for (const clock of ['framed', 'unthrottled'] as const)
    results[clock] = summary(await runs(clock));
} finally {
  served.close();
}

mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/note-screen.json', `${JSON.stringify(results, null, 2)}\n`);
console.log(
  'note screen: keystroke to paint p95 (median of 3 runs; goal within 2x of the empty note)',
);
for (const [clock, result] of Object.entries(results)) {
  console.log(
    `  ${clock.padEnd(11)} 256 KB note with split preview ${result.largeP95Ms.toFixed(1)} ms, empty note ${result.emptyP95Ms.toFixed(1)} ms (${result.ratio.toFixed(2)}x); Event Timing ${formatEventTiming(result.largeEventTimingMs)} / empty ${formatEventTiming(result.emptyEventTimingMs)} ms`,
  );
}
