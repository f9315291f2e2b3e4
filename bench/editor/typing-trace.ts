// Where a keystroke's main-thread time goes: Chromium's performance trace of keystrokes typed
// in the middle of the 256 KB note and in the empty note (frames made as soon as the work is
// done), summed by trace event (self time) per keystroke, side by side. The traces are kept in
// build/bench/ for DevTools' performance panel. Run through bench/editor/trace.sh.
import { writeFileSync } from 'node:fs';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Browser } from 'playwright';
import { markdownItFields } from '../../web/editor/markdown/markdownItFields';
import { launchForTyping } from '../keystrokeBrowsers';
import { servePage } from '../pageServer';

const KEYS = 40;
const WARM = 10;
const ROWS = 22;
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc'];

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  args?: { name?: string };
}

type Page = typeof globalThis & { openEditor: (bytes: number) => Promise<void> };

async function trace(browser: Browser, url: string, bytes: number): Promise<TraceEvent[]> {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    await page.goto(url);
    await page.waitForFunction(() => 'openEditor' in globalThis);
    await page.evaluate((size) => (globalThis as Page).openEditor(size), bytes);
    await page.waitForTimeout(300);
    // The first keystrokes (a space among them, which starts the link finder) warm the code up.
    for (let i = 0; i < WARM; i++) {
      await page.keyboard.press(i === WARM - 1 ? 'Space' : 'KeyA');
      await page.waitForTimeout(30);
    }
    await browser.startTracing(page, { categories: CATEGORIES });
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.press(i % 10 === 9 ? 'Space' : 'KeyA');
      await page.waitForTimeout(40);
    }
    const buffer = await browser.stopTracing();
    writeFileSync(`build/bench/editor-trace-${bytes === 0 ? 'empty' : 'large'}.json`, buffer);
    const parsed = JSON.parse(buffer.toString()) as { traceEvents: TraceEvent[] };
    return parsed.traceEvents;
  } finally {
    await page.close();
  }
}

/** Self time (ms) per event name on the page's main thread, per keystroke. */
function selfTimes(events: TraceEvent[]): Map<string, number> {
  const mainThreads = new Set(
    events
      .filter((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain')
      .map((event) => `${event.pid}:${event.tid}`),
  );
  const complete = events.filter(
    (event) =>
      event.ph === 'X' && event.dur !== undefined && mainThreads.has(`${event.pid}:${event.tid}`),
  );
  // The renderer with the most work is the page's.
  const counts = new Map<string, number>();
  for (const event of complete) {
    const thread = `${event.pid}:${event.tid}`;
    counts.set(thread, (counts.get(thread) ?? 0) + 1);
  }
  const busiest = [...counts].sort((a, b) => b[1] - a[1])[0]?.[0];
  const own = complete
    .filter((event) => `${event.pid}:${event.tid}` === busiest)
    .sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  const self = new Map<string, number>();
  const stack: TraceEvent[] = [];
  for (const event of own) {
    const dur = event.dur ?? 0;
    while (stack.length > 0) {
      const top = stack[stack.length - 1] as TraceEvent;
      if (top.ts + (top.dur ?? 0) > event.ts) break;
      stack.pop();
    }
    const parent = stack[stack.length - 1];
    if (parent !== undefined) self.set(parent.name, (self.get(parent.name) ?? 0) - dur);
    self.set(event.name, (self.get(event.name) ?? 0) + dur);
    stack.push(event);
  }
  return new Map([...self].map(([name, us]) => [name, us / 1000 / KEYS]));
}

const served = await servePage('editor', [react(), tailwindcss(), markdownItFields()]);
const browser = await launchForTyping('unthrottled');
let large: Map<string, number>;
let empty: Map<string, number>;
try {
  large = selfTimes(await trace(browser, served.url, 256_000));
  empty = selfTimes(await trace(browser, served.url, 0));
} finally {
  await browser.close();
  served.close();
}

const sum = (times: Map<string, number>) => [...times.values()].reduce((a, b) => a + b, 0);
console.log(
  `editor: main-thread self time per keystroke by trace event (ms; ${KEYS} keystrokes, tracing on)`,
);
console.log(`  ${'256 KB'.padStart(7)} ${'empty'.padStart(7)} ${'diff'.padStart(7)}  event`);
const rows = [...large].sort(
  (a, b) => b[1] - (empty.get(b[0]) ?? 0) - (a[1] - (empty.get(a[0]) ?? 0)),
);
for (const [name, ms] of rows.slice(0, ROWS)) {
  const base = empty.get(name) ?? 0;
  console.log(
    `  ${ms.toFixed(2).padStart(7)} ${base.toFixed(2).padStart(7)} ${(ms - base).toFixed(2).padStart(7)}  ${name}`,
  );
}
console.log(
  `  ${sum(large).toFixed(2).padStart(7)} ${sum(empty).toFixed(2).padStart(7)} ${(sum(large) - sum(empty)).toFixed(2).padStart(7)}  all traced events`,
);
