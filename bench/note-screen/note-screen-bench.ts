// Keystroke-to-paint in the note screen's Markdown text area with the split preview on: a
// 256 KB note beside an empty one in the same browser, p95 of 200 keystrokes each, over three
// fresh contexts alternating which note goes first. Run through bench/note-screen/run.sh.
import { mkdirSync, writeFileSync } from 'node:fs';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Page } from 'playwright';
import { launchTestChromium } from '../../e2e/chromium';
import { median } from '../median';
import { servePage } from '../pageServer';

const KEYSTROKES = 200;
const served = await servePage('note-screen', [react(), tailwindcss()]);

function p95(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? NaN;
}

/** Opens the note in the split view and types into its text area; the p95 in milliseconds. */
async function typeInto(page: Page, id: string): Promise<number> {
  await page.evaluate((noteId) => {
    (globalThis as unknown as { openNote: (id: string) => void }).openNote(noteId);
  }, id);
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
  await page.evaluate(() => {
    (globalThis as unknown as { keystrokeTimes: number[] }).keystrokeTimes = [];
  });
  for (let i = 0; i < KEYSTROKES; i += 1) {
    await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(500);
  const times = await page.evaluate(
    () => (globalThis as unknown as { keystrokeTimes: number[] }).keystrokeTimes,
  );
  return p95(times);
}

interface Run {
  noteChars: number;
  emptyP95Ms: number;
  largeP95Ms: number;
}
const runs: Run[] = [];
const browser = await launchTestChromium();
try {
  for (let run = 0; run < 3; run += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(() => localStorage.setItem('korvo:locale', '"en"'));
    const page = await context.newPage();
    await page.goto(served.url);
    await page.waitForFunction(() => 'openNote' in globalThis);
    const noteChars = await page.evaluate(
      () => (globalThis as unknown as { largeLength: number }).largeLength,
    );
    const largeFirst = run % 2 === 1;
    const first = await typeInto(page, largeFirst ? 'large' : 'empty');
    const second = await typeInto(page, largeFirst ? 'empty' : 'large');
    runs.push({
      noteChars,
      emptyP95Ms: largeFirst ? second : first,
      largeP95Ms: largeFirst ? first : second,
    });
    await context.close();
  }
} finally {
  await browser.close();
  served.close();
}

const emptyP95Ms = median(runs.map((run) => run.emptyP95Ms));
const largeP95Ms = median(runs.map((run) => run.largeP95Ms));
const result = { runs, emptyP95Ms, largeP95Ms, ratio: largeP95Ms / emptyP95Ms };
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/note-screen.json', `${JSON.stringify(result, null, 2)}\n`);
console.log(
  `note screen: keystroke to paint p95, 256 KB note with split preview ${largeP95Ms.toFixed(1)} ms, empty note ${emptyP95Ms.toFixed(1)} ms (${result.ratio.toFixed(2)}x; goal within 2x)`,
);
