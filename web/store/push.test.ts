import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../service/apiError';
import { createNoteOperations } from './noteOperations';
import type { Note } from './noteRecords';
import { refusedChanges } from './noteQueries';
import { pushOutbox } from './push';
import { createSerialLock } from './serialLock';
import { createFakeService } from './testing/fakeService';
import { createMemoryStore } from './testing/memoryStore';

function setup() {
  const store = createMemoryStore();
  const service = createFakeService();
  let clock = 1_000;
  const lock = createSerialLock();
  const ops = createNoteOperations({
    lock,
    store,
    api: service,
    queryClient: new QueryClient(),
    requestSync: async () => {},
    now: () => (clock += 10),
  });
  const conflicts: [string, Note][] = [];
  const conflicted = new Set<string>();
  const push = () =>
    pushOutbox({
      lock,
      store,
      api: service,
      conflicted,
      onConflict: (id, note) => conflicts.push([id, note]),
    });
  return { store, service, ops, push, conflicts, conflicted };
}

type Env = ReturnType<typeof setup>;

/** A push whose first request waits on the wire until `meanwhile` has run. */
async function pushWhile(env: Env, meanwhile: () => Promise<unknown>): Promise<void> {
  const release = env.service.holdNext();
  const pushing = env.push();
  await new Promise((resolve) => setTimeout(resolve, 0));
  await meanwhile();
  release();
  await pushing;
}

/** A note both sides know, at the service's commit. */
async function synced(env: Env, text: string): Promise<Note> {
  const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: text });
  await env.push();
  const stored = await env.store.getNote(note.id);
  if (stored === null) throw new Error('the note was not stored');
  return stored;
}

describe('push outcomes', () => {
  it('a 409 stores the service note, reports it once, holds that note and still pushes other notes', async () => {
    const env = setup();
    const a = await synced(env, 'a');
    const b = await synced(env, 'b');
    env.service.notes.set(a.id, {
      ...a,
      contentMarkdown: 'theirs',
      commitId: 'other',
    });
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'mine' });
    await env.ops.moveNote(a.id, 'nb');
    await env.ops.saveNote({ id: b.id, contentMarkdown: 'b2' });

    expect(await env.push()).toEqual({ ok: true, changed: true });
    expect(env.conflicts.map(([id, note]) => [id, note.contentMarkdown])).toEqual([
      [a.id, 'theirs'],
    ]);
    expect((await env.store.getNote(a.id))?.contentMarkdown).toBe('theirs');
    expect(env.service.notes.get(b.id)?.contentMarkdown).toBe('b2');
    expect([...env.store.outbox.values()].map((entry) => entry.kind)).toEqual([
      'note-edit',
      'note-move',
    ]);

    // Held entries stay out of later runs until the conflict is cleared.
    env.service.calls.length = 0;
    await env.push();
    expect(env.service.calls).toEqual([]);
  });

  it.each([400, 404, 413, 422])(
    'a %i parks the refused entry with its reason and the rest of the outbox goes on',
    async (status) => {
      const env = setup();
      const a = await synced(env, 'a');
      const b = await synced(env, 'b');
      await env.ops.saveNote({ id: a.id, contentMarkdown: 'refused text' });
      await env.ops.moveNote(a.id, 'nb');
      await env.ops.saveNote({ id: b.id, contentMarkdown: 'b2' });
      env.service.failNext(new ApiError(status, 'Not like this'));

      expect(await env.push()).toEqual({ ok: true, changed: true });
      expect([...env.store.outbox.values()]).toMatchObject([
        {
          kind: 'note-edit',
          contentMarkdown: 'refused text',
          refused: { status, message: 'Not like this' },
        },
      ]);
      expect(env.service.notes.get(a.id)?.notebookId).toBe('nb');
      expect(env.service.notes.get(b.id)?.contentMarkdown).toBe('b2');
      // The text stays here, and a later pull does not take it back.
      expect((await env.store.getNote(a.id))?.contentMarkdown).toBe('refused text');
      await env.service.sync().then((response) => env.store.applySyncResponse(response));
      expect((await env.store.getNote(a.id))?.contentMarkdown).toBe('refused text');
      // Parked: not sent again as it is.
      env.service.calls.length = 0;
      await env.push();
      expect(env.service.calls).toEqual([]);
    },
  );

  it.each([429, 500, 503])('a %i holds the whole outbox for the next run', async (status) => {
    const env = setup();
    const a = await synced(env, 'a');
    await env.ops.renameNote(a.id, 'First');
    await env.ops.moveNote(a.id, 'nb');
    env.service.failNext(new ApiError(status, 'busy'));
    expect(await env.push()).toEqual({ ok: false, changed: false });
    expect(env.store.outbox.size).toBe(2);
    expect([...env.store.outbox.values()].every((entry) => entry.refused === undefined)).toBe(true);
  });

  it('a refused create holds the later changes of that note only; a new save tries it again', async () => {
    const env = setup();
    const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
    await env.ops.moveNote(note.id, 'nb');
    const other = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'y' });
    env.service.failNext(new ApiError(400, 'The title is too long.'));
    await env.push();
    expect(env.service.calls).toEqual([`create ${note.id}`, `create ${other.id}`]);
    expect(
      [...env.store.outbox.values()].map((entry) => [entry.kind, entry.refused?.status]),
    ).toEqual([
      ['note-create', 400],
      ['note-move', undefined],
    ]);

    await env.ops.saveNote({ id: note.id, contentMarkdown: 'shorter' });
    await env.push();
    expect(env.service.notes.get(note.id)).toMatchObject({
      contentMarkdown: 'shorter',
      notebookId: 'nb',
    });
    expect(env.store.outbox.size).toBe(0);
  });

  it('a delete or purge of a note the service no longer has is done, not parked', async () => {
    const env = setup();
    const a = await synced(env, 'a');
    const b = await synced(env, 'b');
    env.service.notes.delete(a.id);
    env.service.notes.delete(b.id);
    await env.ops.deleteNote(a.id);
    await env.ops.purgeNote(b.id);
    await env.push();
    expect(env.store.outbox.size).toBe(0);
    expect(await env.store.getNote(a.id)).toBeNull();
    expect(await env.store.getNote(b.id)).toBeNull();
  });

  it('a network failure keeps every entry in order', async () => {
    const env = setup();
    const a = await synced(env, 'a');
    await env.ops.renameNote(a.id, 'x');
    await env.ops.moveNote(a.id, 'nb');
    const before = await env.store.listOutbox();
    env.service.failNext(new TypeError('Failed to fetch'));
    expect(await env.push()).toEqual({ ok: false, changed: false });
    expect(await env.store.listOutbox()).toEqual(before);
  });
});

describe('changes made while an entry is on the wire', () => {
  it('a save during an edit push is rebased onto the new commit, not refused as a conflict', async () => {
    const env = setup();
    const a = await synced(env, 'one');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'two' });
    await pushWhile(env, async () => {
      await env.ops.saveNote({ id: a.id, contentMarkdown: 'three' });
    });
    expect((await env.store.getNote(a.id))?.contentMarkdown).toBe('three');

    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(a.id)?.contentMarkdown).toBe('three');
    expect(env.store.outbox.size).toBe(0);
    expect((await env.store.getNote(a.id))?.commitId).toBe(env.service.notes.get(a.id)?.commitId);
  });

  it('an edit replaced by a newer save while an earlier entry is on the wire is not sent', async () => {
    const env = setup();
    const a = await synced(env, 'one');
    await env.ops.renameNote(a.id, 'Typed');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'two' });
    await pushWhile(env, async () => {
      await env.ops.saveNote({ id: a.id, contentMarkdown: 'three' });
    });
    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.calls.filter((call) => call.startsWith('edit'))).toHaveLength(1);
    expect(env.service.notes.get(a.id)?.contentMarkdown).toBe('three');
    expect(env.store.outbox.size).toBe(0);
  });

  it.each([
    ['deleted', (env: Env, id: string) => env.ops.deleteNote(id)],
    ['purged', (env: Env, id: string) => env.ops.purgeNote(id)],
  ])(
    'a note %s here while an earlier change of it is on the wire does not come back',
    async (_label, throwAway) => {
      const env = setup();
      const a = await synced(env, 'one');
      await env.ops.renameNote(a.id, 'Typed');
      await pushWhile(env, async () => {
        await throwAway(env, a.id);
      });
      expect(await env.store.listNotes()).toEqual([]);
      await env.push();
      expect(env.service.calls.at(-1)).toMatch(/^(delete|purge) /);
      expect(await env.store.listNotes()).toEqual([]);
    },
  );

  it.each([
    ['deleted', (env: Env, id: string) => env.ops.deleteNote(id)],
    ['purged', (env: Env, id: string) => env.ops.purgeNote(id)],
  ])(
    'a never-sent note %s while its create is on the wire is gone from both sides',
    async (_label, throwAway) => {
      const env = setup();
      const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
      await pushWhile(env, () => throwAway(env, note.id));
      await env.push();
      await env.service.sync().then((response) => env.store.applySyncResponse(response));
      expect(await env.store.listNotes()).toEqual([]);
      expect(env.service.notes.get(note.id)?.isDeleted ?? true).toBe(true);
      expect(env.store.outbox.size).toBe(0);
    },
  );

  it('text saved into a note purged here (still open) is kept and parked, not deleted with it', async () => {
    const env = setup();
    const a = await synced(env, 'one');
    await env.ops.deleteNote(a.id);
    await env.push();
    await env.ops.purgeNote(a.id);
    await pushWhile(env, () => env.ops.saveNote({ id: a.id, contentMarkdown: 'typed after' }));
    await env.push();
    expect((await env.store.getNote(a.id))?.contentMarkdown).toBe('typed after');
    expect([...env.store.outbox.values()]).toMatchObject([{ refused: { status: 404 } }]);
    const copy = await env.ops.saveRefusedAsNewNote(a.id);
    await env.push();
    expect(env.service.notes.get(copy.id)?.contentMarkdown).toBe('typed after');
  });

  it('a delete while an out-of-date edit is on the wire is no conflict and keeps the note in the trash', async () => {
    const env = setup();
    const a = await synced(env, 'one');
    env.service.notes.set(a.id, { ...a, contentMarkdown: 'theirs', commitId: 'other' });
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'mine' });
    await pushWhile(env, () => env.ops.deleteNote(a.id));
    expect(env.conflicts).toEqual([]);
    expect(await env.store.getNote(a.id)).toMatchObject({ isDeleted: true });
    await env.push();
    expect(env.service.notes.get(a.id)?.isDeleted).toBe(true);
  });

  it('an answer after a delete and then a restore here stores the note live', async () => {
    const env = setup();
    const a = await synced(env, 'one');
    await env.ops.renameNote(a.id, 'Typed');
    await pushWhile(env, async () => {
      await env.ops.deleteNote(a.id);
      await env.ops.restoreNote(a.id);
    });
    expect(await env.store.getNote(a.id)).toMatchObject({ isDeleted: false });
    await env.service.sync().then((response) => env.store.applySyncResponse(response));
    expect(await env.store.getNote(a.id)).toMatchObject({ isDeleted: false });
  });

  it('a save during the create push stays queued and its text is not replaced by the older copy', async () => {
    const env = setup();
    const note = await env.ops.createNote({
      notebookId: null,
      title: '',
      contentMarkdown: 'first',
    });
    await pushWhile(env, async () => {
      await env.ops.saveNote({ id: note.id, contentMarkdown: 'second' });
    });
    expect((await env.store.getNote(note.id))?.contentMarkdown).toBe('second');
    expect([...env.store.outbox.values()]).toMatchObject([
      { kind: 'note-edit', contentMarkdown: 'second' },
    ]);

    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(note.id)?.contentMarkdown).toBe('second');
    expect(env.store.outbox.size).toBe(0);
  });
});

describe("an edit queued behind this client's own move, rename or restore", () => {
  it.each([
    ['rename', (env: Env, id: string) => env.ops.renameNote(id, 'Typed title')],
    ['rename to a blank title', (env: Env, id: string) => env.ops.renameNote(id, '')],
    ['move', (env: Env, id: string) => env.ops.moveNote(id, 'nb')],
    [
      'restore',
      async (env: Env, id: string) => {
        await env.ops.deleteNote(id);
        await env.push();
        await env.ops.restoreNote(id);
      },
    ],
  ])('goes through after a %s made a new revision', async (_label, change) => {
    const env = setup();
    const a = await synced(env, '# Start');
    await change(env, a.id);
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'next words' });
    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(a.id)?.contentMarkdown).toBe('next words');
  });

  it('goes through when a rename of its own was queued before it, behind a move on the wire', async () => {
    const env = setup();
    const a = await synced(env, 'start');
    await env.ops.moveNote(a.id, 'nb');
    await pushWhile(env, async () => {
      await env.ops.renameNote(a.id, 'Typed');
      await env.ops.saveNote({ id: a.id, contentMarkdown: 'first words' });
    });
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'more words' });
    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(a.id)).toMatchObject({
      title: 'Typed',
      contentMarkdown: 'more words',
    });
  });

  it('is still refused when someone else changed the text in between', async () => {
    const env = setup();
    const a = await synced(env, 'start');
    await env.ops.moveNote(a.id, 'nb');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'mine' });
    env.service.notes.set(a.id, { ...a, contentMarkdown: 'theirs', commitId: 'other' });
    await env.push();
    expect(env.conflicts.map(([, note]) => note.contentMarkdown)).toEqual(['theirs']);
  });
});

describe('retries after a lost answer', () => {
  it('a create the service already has is settled, and newer text goes as an edit', async () => {
    const env = setup();
    const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'v1' });
    await env.service.createNote(null, '', 'v1', 'txt', note.id); // applied, answer lost
    await env.ops.saveNote({ id: note.id, contentMarkdown: 'v2' });
    await env.push();
    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.service.notes.get(note.id)?.contentMarkdown).toBe('v2');
    expect(env.store.outbox.size).toBe(0);
  });

  it('a retried create answered with the earlier attempt keeps the newer text queued', async () => {
    const env = setup();
    const note = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'v1' });
    await env.service.createNote(null, '', 'v1', 'txt', note.id); // applied, answer lost
    await env.ops.saveNote({ id: note.id, contentMarkdown: 'v2' });
    const create = env.service.createNote.bind(env.service);
    // A service that answers a repeated create with the note it already has.
    env.service.createNote = async (...args) => {
      const existing = env.service.notes.get(note.id);
      return existing ? structuredClone(existing) : create(...args);
    };
    await env.push();
    expect((await env.store.getNote(note.id))?.contentMarkdown).toBe('v2');
    await env.push();
    expect(env.service.notes.get(note.id)?.contentMarkdown).toBe('v2');
    expect(env.conflicts).toEqual([]);
  });

  it('an edit whose text the service already holds is not a conflict', async () => {
    const env = setup();
    const a = await synced(env, 'v1');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'v2' });
    await env.service.updateNote(a.id, 'v2', 'v2', [], a.commitId, false); // applied, answer lost
    await env.push();
    expect(env.conflicts).toEqual([]);
    expect(env.store.outbox.size).toBe(0);
    expect((await env.store.getNote(a.id))?.commitId).toBe(env.service.notes.get(a.id)?.commitId);
  });
});

describe('a refused change waits for the user', () => {
  it('"Save as a new note" keeps the text as a note of its own and puts the original back', async () => {
    const env = setup();
    const a = await synced(env, 'service text');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'refused text' });
    env.service.failNext(new ApiError(413, 'Request body too large'));
    await env.push();
    expect(refusedChanges(await env.store.listOutbox())).toEqual([
      { noteId: a.id, refusal: { status: 413, message: 'Request body too large' } },
    ]);

    const copy = await env.ops.saveRefusedAsNewNote(a.id);
    await env.push();
    expect(env.service.notes.get(copy.id)?.contentMarkdown).toBe('refused text');
    expect(await env.store.getNote(a.id)).toMatchObject({ contentMarkdown: 'service text' });
    expect(env.store.outbox.size).toBe(0);
  });

  it('"Discard my change" of a note purged elsewhere forgets it; of a refused create, removes it', async () => {
    const env = setup();
    const a = await synced(env, 'service text');
    await env.ops.saveNote({ id: a.id, contentMarkdown: 'mine' });
    env.service.notes.delete(a.id);
    await env.push();
    expect([...env.store.outbox.values()]).toMatchObject([{ refused: { status: 404 } }]);
    await env.ops.discardRefusedChange(a.id);
    expect(await env.store.getNote(a.id)).toBeNull();

    const b = await env.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
    env.service.failNext(new ApiError(400, 'The title is too long.'));
    await env.push();
    await env.ops.discardRefusedChange(b.id);
    expect(await env.store.getNote(b.id)).toBeNull();
    expect(env.store.outbox.size).toBe(0);
  });
});

describe('settling a refused change while the service is away', () => {
  it('"Discard my change" fails and keeps the change, refused and shown, until it can fetch', async () => {
    const env = setup();
    const a = await synced(env, 'text');
    await env.ops.renameNote(a.id, 'Too long');
    env.service.failNext(new ApiError(400, 'The title is too long.'));
    await env.push();
    env.service.failNext(new TypeError('Failed to fetch'));
    await expect(env.ops.discardRefusedChange(a.id)).rejects.toThrow();
    expect(await env.store.getNote(a.id)).toMatchObject({ title: 'Too long' });
    expect([...env.store.outbox.values()]).toMatchObject([{ refused: { status: 400 } }]);
    await env.ops.discardRefusedChange(a.id);
    expect(await env.store.getNote(a.id)).toMatchObject({ title: 'text' });
    expect(env.store.outbox.size).toBe(0);
  });
});
