import { afterEach, describe, expect, it } from 'vitest';
import { createDiscardedTextStore } from './discardedTexts';
import { createNoteCache } from './noteCache';
import { deleteDatabase } from './testDatabases';

const used: string[] = [];
afterEach(async () => {
  await Promise.all(used.splice(0).map(deleteDatabase));
});

function fresh() {
  const databaseName = `test-discarded-${crypto.randomUUID()}`;
  used.push(databaseName);
  let clock = 1_000;
  return {
    texts: createDiscardedTextStore({ databaseName, indexedDB, now: () => (clock += 1_000) }),
    cache: createNoteCache({ databaseName, indexedDB }),
  };
}

describe('discarded texts', () => {
  it('keeps each note its own entries, newest first, past the drafts a push clears', async () => {
    const { texts, cache } = fresh();
    await texts.keep({ noteId: 'a', text: 'first', reason: 'conflict' });
    await texts.keep({ noteId: 'b', text: 'other note', reason: 'conflict' });
    await texts.keep({ noteId: 'a', text: 'second', reason: 'restore' });
    await cache.deleteDraft('a');
    const listed = await texts.list('a');
    expect(listed.map((entry) => [entry.text, entry.reason])).toEqual([
      ['second', 'restore'],
      ['first', 'conflict'],
    ]);
    expect(listed[0]?.savedAt).toBe(new Date(4_000).toISOString());
  });

  it('goes with the rest of the local data', async () => {
    const { texts, cache } = fresh();
    await texts.keep({ noteId: 'a', text: 'gone', reason: 'conflict' });
    await cache.clearLocalData();
    expect(await texts.list('a')).toEqual([]);
  });

  it('reports a store that cannot be opened', async () => {
    const texts = createDiscardedTextStore({ databaseName: 'x', indexedDB: null });
    await expect(texts.keep({ noteId: 'a', text: 't', reason: 'conflict' })).rejects.toThrow();
  });
});
