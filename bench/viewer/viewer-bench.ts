// The viewer beside react-markdown alone (GFM only) on one 200 KB mixed note in real Chromium:
// a first render (the viewer's until every formula, code block and diagram is drawn, its
// libraries loaded from the page's server) and renders after one-character edits. Five fresh
// browser contexts, alternating which side goes first; medians. Run through bench/viewer/run.sh.
import { mkdirSync, writeFileSync } from 'node:fs';
import react from '@vitejs/plugin-react';
import { launchTestChromium } from '../../e2e/chromium';
import { median } from '../median';
import { servePage } from '../pageServer';

const served = await servePage('viewer', [react()]);

interface Figures {
  firstSyncMs: number;
  firstMs: number;
  editMs: number;
}
interface Run {
  noteBytes: number;
  baseline: Figures;
  viewer: Figures;
}

const runs: Run[] = [];
const browser = await launchTestChromium();
try {
  for (let run = 0; run < 5; run += 1) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    await page.goto(served.url);
    await page.waitForFunction(() => 'runViewerBench' in globalThis);
    runs.push(
      await page.evaluate(
        (viewerFirst) =>
          (
            globalThis as unknown as { runViewerBench: (first: boolean) => Promise<Run> }
          ).runViewerBench(viewerFirst),
        run % 2 === 1,
      ),
    );
    await context.close();
  }
} finally {
  await browser.close();
  served.close();
}

const pick = (side: 'baseline' | 'viewer', field: keyof Figures) =>
  median(runs.map((run) => run[side][field]));
const figures = {
  noteBytes: runs[0]?.noteBytes ?? 0,
  baselineFirstMs: pick('baseline', 'firstMs'),
  viewerFirstSyncMs: pick('viewer', 'firstSyncMs'),
  viewerFirstMs: pick('viewer', 'firstMs'),
  baselineEditMs: pick('baseline', 'editMs'),
  viewerEditMs: pick('viewer', 'editMs'),
};
const ms = (value: number) => `${value.toFixed(1)} ms`;
const ratio = (a: number, b: number) => `${(a / b).toFixed(2)}x`;
console.log(
  `viewer: ${Math.round(figures.noteBytes / 1024)} KB mixed note in Chromium (median of 5)`,
);
console.log(
  `  first render, all drawn:   ${ms(figures.viewerFirstMs)}  (text first ${ms(figures.viewerFirstSyncMs)}; react-markdown alone ${ms(figures.baselineFirstMs)}, ${ratio(figures.viewerFirstMs, figures.baselineFirstMs)})`,
);
console.log(
  `  after a one-character edit: ${ms(figures.viewerEditMs)}  (react-markdown alone ${ms(figures.baselineEditMs)}, ${ratio(figures.viewerEditMs, figures.baselineEditMs)})`,
);
mkdirSync('build/bench', { recursive: true });
writeFileSync('build/bench/viewer.json', `${JSON.stringify({ figures, runs }, null, 2)}\n`);
