import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSerialLock } from './serialLock';
import { createSyncEngine } from './syncEngine';
import { createFakeService } from './testing/fakeService';
import { createMemoryStore } from './testing/memoryStore';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** An engine over an empty outbox whose pulls fail while `failing` is set; records when each pull starts. */
function setup() {
  const service = createFakeService();
  const pulls: number[] = [];
  let failing = false;
  const sync = service.sync.bind(service);
  service.sync = async (cursor) => {
    pulls.push(Date.now());
    if (failing) throw new TypeError('Failed to fetch');
    return sync(cursor);
  };
  const store = createMemoryStore();
  const engine = createSyncEngine({ store, api: service, lock: createSerialLock() });
  return {
    engine,
    store,
    service,
    pulls,
    fail: (on: boolean) => void (failing = on),
  };
}

const gaps = (times: number[]) => times.slice(1).map((time, i) => time - (times[i] ?? 0));

describe('scheduling', () => {
  it('ten requests during a run give exactly one follow-up run', async () => {
    const { engine, service, pulls } = setup();
    const release = service.holdNext();
    const first = engine.requestSync();
    const waits = Array.from({ length: 10 }, () => engine.requestSync());
    release();
    await first;
    await Promise.all(waits);
    await vi.advanceTimersByTimeAsync(0);
    expect(pulls).toHaveLength(2);
  });

  it('failed runs are retried after 2, 4, 8, 16, 32, 60, 60 seconds', async () => {
    const { engine, pulls, fail } = setup();
    fail(true);
    await engine.requestSync();
    await vi.advanceTimersByTimeAsync(2_000 + 4_000 + 8_000 + 16_000 + 32_000 + 60_000 + 60_000);
    expect(gaps(pulls)).toEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000]);
  });

  it('a failure while a retry is pending neither shortens nor lengthens it', async () => {
    const { engine, pulls, fail } = setup();
    fail(true);
    await engine.requestSync(); // t=0, retry due at 2 s
    await vi.advanceTimersByTimeAsync(1_500);
    await engine.requestSync(); // t=1.5 s fails too
    await vi.advanceTimersByTimeAsync(500);
    expect(pulls).toEqual([0, 1_500, 2_000]);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(pulls).toEqual([0, 1_500, 2_000, 6_000]);
  });

  it('after a fully successful run the next failure waits 2 seconds again', async () => {
    const { engine, pulls, fail } = setup();
    fail(true);
    await engine.requestSync();
    await vi.advanceTimersByTimeAsync(2_000 + 4_000); // three failed runs; the next waits 8 s
    fail(false);
    await vi.advanceTimersByTimeAsync(8_000); // that retry succeeds
    fail(true);
    await engine.requestSync();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(pulls).toEqual([0, 2_000, 6_000, 14_000, 14_000, 16_000]);
  });

  it('after stopSync, requests do nothing until resumeSync; the interval runs only while started', async () => {
    const { engine, pulls } = setup();
    engine.stopSync();
    await engine.requestSync();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(pulls).toEqual([]);
    engine.resumeSync();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(pulls).toEqual([600_000, 1_200_000]);
    engine.stopSync();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(pulls).toHaveLength(2);
  });

  it('suspendAndWait waits for the run in flight and drops its follow-up', async () => {
    const { engine, service, pulls } = setup();
    const release = service.holdNext();
    void engine.requestSync();
    void engine.requestSync();
    let suspended = false;
    const suspending = engine.suspendAndWait().then(() => (suspended = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(suspended).toBe(false);
    release();
    await suspending;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pulls).toHaveLength(1);
    engine.allowSync();
    await engine.requestSync();
    expect(pulls).toHaveLength(2);
  });
});

describe('a run', () => {
  it('still pulls and advances the cursor when the push fails on its first entry', async () => {
    const { engine, store, service } = setup();
    await store.putOutboxEntry({
      opId: 'o1',
      noteId: 'n1',
      at: 1,
      kind: 'note-rename',
      title: 'x',
    });
    service.failNext(new TypeError('Failed to fetch'));
    await engine.requestSync();
    expect(service.calls).toEqual(['rename n1', 'sync']);
    expect(store.cursor).toBe('t0');
    expect(store.outbox.size).toBe(1);
  });

  it('reports changes and conflicts through the installed callbacks', async () => {
    const { engine, store, service } = setup();
    service.notes.set('n1', {
      id: 'n1',
      notebookId: null,
      title: 't',
      titleManual: false,
      format: 'txt',
      contentMarkdown: 'theirs',
      contentHtml: null,
      tagIds: [],
      updatedAt: '2026-01-01T00:00:00.000Z',
      isDeleted: false,
      commitId: 'c9',
    });
    await store.putOutboxEntry({
      opId: 'o1',
      noteId: 'n1',
      at: 1,
      kind: 'note-edit',
      title: 't',
      titleManual: false,
      contentMarkdown: 'mine',
      tagIds: [],
      baseCommitId: 'c1',
    });
    const onChange = vi.fn();
    const onConflict = vi.fn();
    engine.setSyncCallbacks({ onChange, onConflict });
    await engine.requestSync();
    expect(onConflict).toHaveBeenCalledTimes(1);
    expect(onConflict.mock.calls[0]?.[0]).toBe('n1');
    expect(onChange).toHaveBeenCalledTimes(2); // once for the push, once for the pull

    engine.clearConflict('n1');
    service.calls.length = 0;
    await engine.requestSync();
    expect(service.calls[0]).toBe('edit n1 mine base=c1');
  });
});
