import { describe, expect, it } from 'vitest';
import type { NoteChange } from './noteChanges';
import type { Note } from './noteRecords';
import { createSummaryCache } from './summaries';

const note = (id: string, updatedAt: string, extra: Partial<Note> = {}): Note => ({
  id,
  notebookId: null,
  title: id.toUpperCase(),
  titleManual: true,
  format: 'txt',
  contentMarkdown: `First line of ${id}\nsecond`,
  contentHtml: null,
  tagIds: [],
  updatedAt,
  isDeleted: false,
  commitId: '',
  ...extra,
});

function setup(initial: Note[]) {
  const records = new Map(initial.map((n) => [n.id, n]));
  let listener: (change: NoteChange) => void = () => {};
  let fullReads = 0;
  const cache = createSummaryCache({
    listNotes: async () => {
      fullReads += 1;
      return [...records.values()].filter((n) => !n.isDeleted);
    },
    getNote: async (id) => records.get(id) ?? null,
    subscribe: (l) => {
      listener = l;
      return () => {};
    },
  });
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    cache,
    records,
    publish: (c: NoteChange) => listener(c),
    settled,
    reads: () => fullReads,
  };
}

const ids = (cache: ReturnType<typeof createSummaryCache>) =>
  cache.getSnapshot().notes.map((n) => n.id);

describe('summary cache', () => {
  it('reads once at first use, newest first with ties by id, lower-cased fields prepared', async () => {
    const t = setup([
      note('b', '2026-01-01T00:00:00.000Z'),
      note('a', '2026-01-01T00:00:00.000Z'),
      note('c', '2026-02-01T00:00:00.000Z'),
    ]);
    expect(t.cache.getSnapshot().loaded).toBe(false);
    t.cache.subscribe(() => {});
    await t.settled();
    expect(t.cache.getSnapshot().loaded).toBe(true);
    expect(ids(t.cache)).toEqual(['c', 'a', 'b']);
    expect(t.cache.getSnapshot().notes[0]).toMatchObject({
      titleLower: 'c',
      previewLower: 'first line of c',
    });
    expect(t.reads()).toBe(1);
  });

  it('follows changed notes without reading everything again: edit, trash, purge, create', async () => {
    const t = setup([note('a', '2026-01-01T00:00:00.000Z'), note('b', '2026-01-02T00:00:00.000Z')]);
    t.cache.subscribe(() => {});
    await t.settled();
    t.records.set('a', note('a', '2026-03-01T00:00:00.000Z', { title: 'Renamed' }));
    t.records.set('b', note('b', '2026-01-02T00:00:00.000Z', { isDeleted: true }));
    t.records.set('n', note('n', '2026-02-01T00:00:00.000Z'));
    t.publish(['a', 'b', 'n']);
    await t.settled();
    expect(ids(t.cache)).toEqual(['a', 'n']);
    expect(t.cache.getSnapshot().notes[0]?.titleLower).toBe('renamed');
    t.records.delete('n');
    t.publish(['n']);
    await t.settled();
    expect(ids(t.cache)).toEqual(['a']);
    expect(t.reads()).toBe(1);
  });

  it('a change reported while the first read runs is read after it', async () => {
    const t = setup([note('a', '2026-01-01T00:00:00.000Z')]);
    t.cache.subscribe(() => {});
    // The first read is under way; the write lands and is reported before it finishes.
    t.records.set('a', note('a', '2026-05-01T00:00:00.000Z', { title: 'Fresh' }));
    t.publish(['a']);
    await t.settled();
    expect(t.cache.getSnapshot().notes[0]?.title).toBe('Fresh');
  });

  it('"all" (the store emptied or replaced) reads everything again', async () => {
    const t = setup([note('a', '2026-01-01T00:00:00.000Z')]);
    t.cache.subscribe(() => {});
    await t.settled();
    t.records.clear();
    t.publish('all');
    await t.settled();
    expect(ids(t.cache)).toEqual([]);
    expect(t.reads()).toBe(2);
  });

  it('a read started before anyone subscribes is the one read: the first subscriber finds it applied', async () => {
    const t = setup([note('a', '2026-01-01T00:00:00.000Z'), note('b', '2026-01-02T00:00:00.000Z')]);
    await t.cache.load();
    expect(t.cache.getSnapshot()).toMatchObject({ loaded: true });
    expect(ids(t.cache)).toEqual(['b', 'a']);
    t.cache.subscribe(() => {});
    await t.cache.load();
    await t.settled();
    expect(t.reads()).toBe(1);
  });

  it('ignores changes before anyone reads the list', async () => {
    const t = setup([note('a', '2026-01-01T00:00:00.000Z')]);
    t.publish(['a']);
    await t.settled();
    expect(t.reads()).toBe(0);
    expect(t.cache.getSnapshot().loaded).toBe(false);
  });

  it('keeps the order a full sort gives while notes change a few at a time', async () => {
    const day = (n: number) => `2026-01-${String(n).padStart(2, '0')}T00:00:00.000Z`;
    const t = setup(['a', 'b', 'c', 'd', 'e', 'f'].map((id, i) => note(id, day(10 + (i % 3)))));
    t.cache.subscribe(() => {});
    await t.settled();
    const steps: [string, Note | null][] = [
      ['c', note('c', day(20))], // edited: newest
      ['a', note('a', day(1))], // older than all
      ['e', null], // purged
      ['g', note('g', day(11))], // created, tying with others
      ['b', note('b', day(11))], // moved within a tie
      ['zz', null], // never existed
      ['d', { ...note('d', day(12)), isDeleted: true }], // to the trash
    ];
    for (const [id, record] of steps) {
      if (record === null) t.records.delete(id);
      else t.records.set(id, record);
      t.publish([id]);
      await t.settled();
      const expected = [...t.records.values()]
        .filter((n) => !n.isDeleted)
        .sort((x, y) =>
          x.updatedAt !== y.updatedAt ? (x.updatedAt < y.updatedAt ? 1 : -1) : x.id < y.id ? -1 : 1,
        )
        .map((n) => n.id);
      expect(ids(t.cache)).toEqual(expected);
    }
    expect(t.reads()).toBe(1);
  });
});
