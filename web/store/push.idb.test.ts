// The push and the note operations over the real note cache (IndexedDB in Chromium, and
// fake-indexeddb in the unit run), for the cases where store timing matters.
import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { createNoteCache } from './noteCache';
import { createNoteOperations } from './noteOperations';
import type { Note } from './noteRecords';
import { pushOutbox } from './push';
import { createSerialLock } from './serialLock';
import { createFakeService } from './testing/fakeService';

let databases = 0;

/** Resolves once the service has received `count` requests, i.e. the push is on the wire. */
async function requestsReached(calls: string[], count: number): Promise<void> {
  while (calls.length < count) await new Promise((resolve) => setTimeout(resolve, 1));
}

function setup() {
  const store = createNoteCache({
    databaseName: `korvo-push-test-${Date.now()}-${++databases}`,
    indexedDB: globalThis.indexedDB,
  });
  const service = createFakeService();
  const lock = createSerialLock();
  const ops = createNoteOperations({
    store,
    api: service,
    queryClient: new QueryClient(),
    requestSync: async () => {},
    lock,
  });
  const conflicts: Note[] = [];
  const push = () =>
    pushOutbox({
      store,
      api: service,
      lock,
      conflicted: new Set(),
      onConflict: (_id, note) => conflicts.push(note),
    });
  return { store, service, ops, push, conflicts };
}

describe('push over IndexedDB', () => {
  it('saves typed while the create and then the edit are on the wire all arrive, without conflicts', async () => {
    const env = setup();
    const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: '' });
    const releaseCreate = env.service.holdNext();
    const first = env.push();
    await requestsReached(env.service.calls, 1);
    await env.ops.saveNote({ id: note.id, contentMarkdown: 'typed during the create' });
    releaseCreate();
    await first;
    expect((await env.store.getNote(note.id))?.contentMarkdown).toBe('typed during the create');

    const releaseEdit = env.service.holdNext();
    const second = env.push();
    await requestsReached(env.service.calls, 2);
    await env.ops.saveNote({ id: note.id, contentMarkdown: 'typed during the edit' });
    releaseEdit();
    await second;
    await env.push();

    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(note.id)?.contentMarkdown).toBe('typed during the edit');
    expect(await env.store.listOutbox()).toEqual([]);
    const local = await env.store.getNote(note.id);
    expect(local?.commitId).toBe(env.service.notes.get(note.id)?.commitId);
  });

  it('a conflict leaves the service note locally and holds the text in the outbox', async () => {
    const env = setup();
    const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'base' });
    await env.push();
    const stored = env.service.notes.get(note.id);
    if (!stored) throw new Error('not created');
    env.service.notes.set(note.id, { ...stored, contentMarkdown: 'theirs', commitId: 'elsewhere' });
    await env.ops.saveNote({ id: note.id, contentMarkdown: 'mine' });
    await env.push();
    expect(env.conflicts.map((conflict) => conflict.contentMarkdown)).toEqual(['theirs']);
    expect((await env.store.getNote(note.id))?.contentMarkdown).toBe('theirs');
    expect(await env.store.listOutbox()).toMatchObject([
      { kind: 'note-edit', contentMarkdown: 'mine' },
    ]);
  });
});
