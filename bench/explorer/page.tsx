// Runs inside Chromium: the Recent list of 10,000 notes shown after the database opens, beside a
// plain read of the same 10,000 records; the list shown again from memory; and the search hits
// for each keystroke over 10,000 summaries (narrowed as typed, and over the whole list) beside a
// bare loop over the same array.
import { createRoot } from 'react-dom/client';
import { openNoteCacheDatabase } from '../../web/store/database';
import { createNoteCache } from '../../web/store/noteCache';
import type { Note } from '../../web/store/noteRecords';
import { createSummaryCache, type SummaryCache } from '../../web/store/summaries';
import { DesktopRow } from '../../web/workspace/explorer/DesktopRow';
import { recentRows, type ListRow } from '../../web/workspace/explorer/listRows';
import { VirtualRows } from '../../web/workspace/explorer/VirtualRows';
import { sortItems } from '../../web/workspace/explorer/sort';
import { matchNotes, searchNotes, searchQuery } from '../../web/workspace/search/match';
import { useSyncExternalStore } from 'react';
import { median } from '../median';
import { sampleNote } from '../sync/records';

const COUNT = 10_000;
const ROUNDS = 5;
const DB = 'korvo-bench-explorer';
const DAY = 86_400_000;

/** Spread over the last 60 days, so every bucket has notes. */
function note(i: number, now: number): Note {
  return { ...sampleNote(i), updatedAt: new Date(now - (i / COUNT) * 60 * DAY).toISOString() };
}

async function fill(notes: Note[]): Promise<void> {
  const db = await openNoteCacheDatabase(DB, indexedDB);
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction('notes', 'readwrite');
    const store = tx.objectStore('notes');
    store.clear();
    for (const record of notes) store.put(record);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('fill failed'));
  });
  db.close();
}

function RecentList({ cache }: { cache: SummaryCache }) {
  const snapshot = useSyncExternalStore(cache.subscribe, cache.getSnapshot);
  const rows = recentRows(snapshot.notes, snapshot.readAt);
  return (
    <VirtualRows
      rows={rows}
      // The page carries no style sheet: the scrolling box is styled here.
      scrollProps={{ style: { flex: 1, minHeight: 0, overflowY: 'auto' } }}
      estimate={(row: ListRow) => (row.type === 'heading' ? 37 : 54)}
      render={(row) =>
        row.type === 'note' ? (
          <DesktopRow
            kind="note"
            name={row.note.title}
            format={row.note.format}
            secondLine={row.note.preview}
            selectionMode={false}
            selected={false}
            menuOpen={false}
            onOpen={() => undefined}
            onToggle={() => undefined}
            onMenu={() => undefined}
          />
        ) : (
          <h3>{row.type === 'heading' ? row.bucket : ''}</h3>
        )
      }
    />
  );
}

const element = () => document.getElementById('root') as HTMLElement;

/** Settles once the list has drawn its rows and the browser has painted them. */
async function shown(): Promise<void> {
  while (document.querySelectorAll('[data-row="note"]').length < 10)
    await new Promise((resolve) => setTimeout(resolve, 0));
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

async function plainRead(): Promise<number> {
  const db = await openNoteCacheDatabase(DB, indexedDB);
  const ms = await timed(
    () =>
      new Promise((resolve, reject) => {
        const request = db.transaction('notes', 'readonly').objectStore('notes').getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error ?? new Error('read failed'));
      }),
  );
  db.close();
  return ms;
}

interface ListPhases {
  /** The database's records read out (the summary cache's one read). */
  readMs: number;
  /** From the records to the summaries published (titles, previews, lower-cased keys, order). */
  summariesMs: number;
}

async function listShown(): Promise<{
  firstMs: number;
  againMs: number;
  phases: ListPhases;
  cache: SummaryCache;
}> {
  const store = createNoteCache({ databaseName: DB, indexedDB });
  await store.readCursor(); // the database is open: the clock starts here
  const phases: ListPhases = { readMs: NaN, summariesMs: NaN };
  let readEnd = 0;
  const cache = createSummaryCache({
    listNotes: async () => {
      const start = performance.now();
      const notes = await store.listNotes();
      readEnd = performance.now();
      phases.readMs = readEnd - start;
      return notes;
    },
    getNote: (id) => store.getNote(id),
    subscribe: () => () => undefined,
  });
  const published = cache.subscribe(() => {
    phases.summariesMs = performance.now() - readEnd;
  });
  let root = createRoot(element());
  const firstMs = await timed(async () => {
    root.render(<RecentList cache={cache} />);
    await shown();
  });
  published();
  root.unmount();
  // Coming back to the list (another view, then Recent) reads nothing: the summaries are in memory.
  root = createRoot(element());
  const againMs = await timed(async () => {
    root.render(<RecentList cache={cache} />);
    await shown();
  });
  root.unmount();
  return { firstMs, againMs, phases, cache };
}

const TYPED = [
  'm',
  'me',
  'mee',
  'meet',
  'meeti',
  'meetin',
  'meeting',
  'meeting 4',
  'meeting 42',
  'r',
  'ro',
  'roa',
  'road',
  'roadmap',
  'x',
  'xy',
  'xyz',
];

/** The middle value and the slowest keystroke's middle value, over rounds of the typed texts. */
function keystrokes(rounds: number[][]): { median: number; slowest: number; max: number } {
  const perKeystroke = TYPED.map((_, index) => median(rounds.map((round) => round[index] ?? NaN)));
  return {
    median: median(rounds.flat()),
    slowest: Math.max(...perKeystroke),
    max: Math.max(...rounds.flat()),
  };
}

export async function runExplorerBench() {
  const now = Date.now();
  await fill(Array.from({ length: COUNT }, (_, i) => note(i, now)));
  const plain: number[] = [];
  const first: number[] = [];
  const again: number[] = [];
  const reads: number[] = [];
  const summarising: number[] = [];
  let cache: SummaryCache | null = null;
  for (let round = 0; round < ROUNDS; round += 1) {
    // Alternate which goes first, so neither always meets a warm disk cache.
    if (round % 2 === 0) plain.push(await plainRead());
    const list = await listShown();
    first.push(list.firstMs);
    again.push(list.againMs);
    reads.push(list.phases.readMs);
    summarising.push(list.phases.summariesMs);
    cache = list.cache;
    if (round % 2 === 1) plain.push(await plainRead());
  }

  const summaries = cache?.getSnapshot().notes ?? [];
  const typed: number[][] = [];
  const whole: number[][] = [];
  const byName: number[][] = [];
  const byNameEach: number[][] = [];
  const bare: number[] = [];
  let sink = 0;
  // The narrow layout and the search dialog show the hits in the explorer's order (here by name).
  const nameOrder = (notes: readonly (typeof summaries)[number][]) =>
    sortItems(
      notes,
      'nameAsc',
      (note) => note.title,
      (note) => note.updatedAt,
    );
  const sortedOnce = nameOrder(summaries);
  // One untimed pass first, so the figures are of compiled code, not of the first call.
  for (const text of TYPED) sink += matchNotes(summaries, searchQuery(text)).length;
  for (const text of TYPED) sink += searchNotes(summaries, searchQuery(text)).length;
  for (let round = 0; round < ROUNDS; round += 1) {
    const typedRound: number[] = [];
    const wholeRound: number[] = [];
    const nameRound: number[] = [];
    const nameEachRound: number[] = [];
    for (const text of TYPED) {
      // As the search view does it: each keystroke narrows the last one's hits.
      let start = performance.now();
      sink += searchNotes(summaries, searchQuery(text)).length;
      typedRound.push(performance.now() - start);
      // Every keystroke over the whole list.
      start = performance.now();
      sink += matchNotes(summaries, searchQuery(text)).length;
      wholeRound.push(performance.now() - start);
      // By name: the list sorted once, narrowed as typed; and the hits sorted at each keystroke.
      start = performance.now();
      sink += searchNotes(sortedOnce, searchQuery(text)).length;
      nameRound.push(performance.now() - start);
      start = performance.now();
      sink += nameOrder(matchNotes(summaries, searchQuery(text))).length;
      nameEachRound.push(performance.now() - start);
      start = performance.now();
      for (const summary of summaries) if (summary.id === text) sink += 1;
      bare.push(performance.now() - start);
    }
    typed.push(typedRound);
    whole.push(wholeRound);
    byName.push(nameRound);
    byNameEach.push(nameEachRound);
  }
  const search = keystrokes(typed);
  const wholeList = keystrokes(whole);
  const named = keystrokes(byName);
  const namedEach = keystrokes(byNameEach);
  return {
    count: summaries.length,
    plainReadMs: median(plain),
    listShownMs: median(first),
    listReadMs: median(reads),
    listSummariesMs: median(summarising),
    listAgainMs: median(again),
    searchKeystrokeMs: search.median,
    searchSlowestKeystrokeMs: search.slowest,
    searchKeystrokeMaxMs: search.max,
    wholeListKeystrokeMs: wholeList.median,
    wholeListSlowestKeystrokeMs: wholeList.slowest,
    byNameKeystrokeMs: named.median,
    byNameSlowestKeystrokeMs: named.slowest,
    byNameSortedEachKeystrokeMs: namedEach.median,
    byNameSortedEachSlowestKeystrokeMs: namedEach.slowest,
    bareLoopMs: median(bare),
    sink,
  };
}

(globalThis as { runExplorerBench?: typeof runExplorerBench }).runExplorerBench = runExplorerBench;
