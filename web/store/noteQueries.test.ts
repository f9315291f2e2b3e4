import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../service/apiError';
import type { Note } from './noteRecords';
import { createNoteQueries } from './noteQueries';
import { queryKeys } from './queryKeys';
import { createFakeService } from './testing/fakeService';
import { createMemoryStore } from './testing/memoryStore';

const note = (id: string, updatedAt: string, isDeleted = false): Note => ({
  id,
  notebookId: null,
  title: id,
  titleManual: false,
  format: 'md',
  contentMarkdown: `\n  first line of ${id}  \nmore`,
  contentHtml: null,
  tagIds: [],
  updatedAt,
  isDeleted,
  commitId: 'c',
});

async function setup() {
  const store = createMemoryStore();
  const service = createFakeService();
  for (const record of [
    note('a', '2026-01-02T00:00:00.000Z'),
    note('b', '2026-01-03T00:00:00.000Z'),
    note('c', '2026-01-02T00:00:00.000Z'),
    note('t1', '2026-01-01T00:00:00.000Z', true),
    note('t2', '2026-01-05T00:00:00.000Z', true),
  ]) {
    await store.putNote(record);
  }
  return { store, service, queries: createNoteQueries({ store, api: service }) };
}

describe('note queries', () => {
  it('lists summaries newest first, equal times in id order, and the trash apart', async () => {
    const { queries } = await setup();
    const notes = await queries.notes().queryFn();
    expect(notes.map((summary) => summary.id)).toEqual(['b', 'a', 'c']);
    expect(notes[0]).toEqual({
      id: 'b',
      notebookId: null,
      title: 'b',
      format: 'md',
      preview: 'first line of b',
      tagIds: [],
      updatedAt: '2026-01-03T00:00:00.000Z',
      isDeleted: false,
    });
    expect((await queries.trash().queryFn()).map((summary) => summary.id)).toEqual(['t2', 't1']);
  });

  it('a note missing locally comes from the service and is kept; a missing one fails with its ApiError', async () => {
    const { store, service, queries } = await setup();
    service.notes.set('remote', note('remote', '2026-02-01T00:00:00.000Z'));
    expect((await queries.note('remote').queryFn()).id).toBe('remote');
    expect(await store.getNote('remote')).not.toBeNull();
    await expect(queries.note('nowhere').queryFn()).rejects.toBeInstanceOf(ApiError);
  });

  it('a note fetched from the service is shown even when this device cannot keep it', async () => {
    const { store, service, queries } = await setup();
    service.notes.set('remote', note('remote', '2026-02-01T00:00:00.000Z'));
    store.failWrites = true;
    expect((await queries.note('remote').queryFn()).id).toBe('remote');
  });

  it('lists the notes with a refused change, the first refusal of each', async () => {
    const { store, queries } = await setup();
    const refusal = { status: 413, message: 'Request body too large' };
    await store.putOutboxEntry({ opId: 'o1', noteId: 'a', at: 1, kind: 'note-delete' });
    await store.putOutboxEntry({
      opId: 'o2',
      noteId: 'b',
      at: 2,
      kind: 'note-restore',
      refused: refusal,
    });
    expect(await queries.refused().queryFn()).toEqual([{ noteId: 'b', refusal }]);
  });

  it('is off without a note id, and prefetch reads only the local store', async () => {
    const { service, queries } = await setup();
    expect(queries.note(null)).toMatchObject({ queryKey: ['note', 'none'], enabled: false });
    expect(queries.versions(undefined)).toMatchObject({
      queryKey: ['versions', 'none'],
      enabled: false,
    });
    service.notes.set('remote', note('remote', '2026-02-01T00:00:00.000Z'));
    const queryClient = new QueryClient();
    await queries.prefetchNote(queryClient, 'remote');
    expect(queryClient.getQueryData(queryKeys.note('remote'))).toBeNull();
    expect(service.calls).toEqual([]);
  });
});
