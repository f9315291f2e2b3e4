// Runs inside Chromium: applying a 10,000-note sync response to the note cache beside a raw
// IndexedDB bulk write of the same records, deriving titles and previews, and reading the
// notes list as summaries.
import { automaticTitle, previewLine } from '../../web/store/derive';
import { createNoteCache } from '../../web/store/noteCache';
import { createNoteQueries } from '../../web/store/noteQueries';
import { openNoteCacheDatabase } from '../../web/store/database';
import type { NoteServiceApi } from '../../web/store/ports';
import { sampleNote } from './records';
import { median } from '../median';

const COUNT = 10_000;
const ROUNDS = 5;

async function timed(work: () => Promise<unknown> | unknown): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

async function rawBulkWrite(name: string, notes: unknown[]): Promise<void> {
  const db = await openNoteCacheDatabase(name, indexedDB);
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction('notes', 'readwrite');
    const store = tx.objectStore('notes');
    for (const note of notes) store.put(note);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('bulk write failed'));
  });
  db.close();
}

export async function runApplyBench() {
  const notes = Array.from({ length: COUNT }, (_, i) => sampleNote(i));
  const response = { notebooks: [], tags: [], notes, serverTime: 'cursor-1' };
  const apply: number[] = [];
  const raw: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    raw.push(await timed(() => rawBulkWrite(`korvo-bench-raw-${round}`, notes)));
    const cache = createNoteCache({ databaseName: `korvo-bench-apply-${round}`, indexedDB });
    await cache.readCursor(); // opens the database outside the measurement
    apply.push(await timed(() => cache.applySyncResponse(response)));
  }

  const derive: number[] = [];
  const firstLines: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    derive.push(
      await timed(() =>
        notes.map((note) => [
          automaticTitle(note.contentMarkdown),
          previewLine(note.contentMarkdown),
        ]),
      ),
    );
    // Baseline: just cutting each note's first line.
    firstLines.push(
      await timed(() =>
        notes.map((note) => note.contentMarkdown.slice(0, note.contentMarkdown.indexOf('\n'))),
      ),
    );
  }

  const cache = createNoteCache({ databaseName: 'korvo-bench-apply-0', indexedDB });
  const queries = createNoteQueries({ store: cache, api: {} as NoteServiceApi });
  const list: number[] = [];
  const listRaw: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    list.push(await timed(() => queries.notes().queryFn()));
    listRaw.push(await timed(() => cache.listNotes()));
  }
  return {
    count: COUNT,
    applyMs: median(apply),
    rawBulkWriteMs: median(raw),
    deriveMs: median(derive),
    firstLineMs: median(firstLines),
    listSummariesMs: median(list),
    listRecordsMs: median(listRaw),
  };
}

(globalThis as { runApplyBench?: typeof runApplyBench }).runApplyBench = runApplyBench;
