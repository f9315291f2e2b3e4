import { afterEach, describe, expect, it } from 'vitest';
import { openNoteCacheDatabase } from './database';
import { LocalWriteError } from './localWriteError';
import { createNoteCache, type NoteCache } from './noteCache';
import type { Note, Notebook, OutboxEntry, SyncResponse } from './noteRecords';
import { createForeignDatabase, deleteDatabase, inspectDatabase } from './testDatabases';

// Names outside the note-cache pattern, so the account-database search never sees them.
const used: string[] = [];
function freshCache(): NoteCache {
  const databaseName = `test-cache-${crypto.randomUUID()}`;
  used.push(databaseName);
  return createNoteCache({ databaseName, indexedDB });
}

afterEach(async () => {
  await Promise.all(used.splice(0).map(deleteDatabase));
});

function note(id: string, fields: Partial<Note> = {}): Note {
  return {
    id,
    notebookId: null,
    title: id,
    titleManual: false,
    format: 'txt',
    contentMarkdown: '',
    contentHtml: null,
    tagIds: [],
    updatedAt: '2026-01-01T00:00:00.000Z',
    isDeleted: false,
    commitId: 'c1',
    ...fields,
  };
}

const notebook: Notebook = {
  id: 'nb1',
  name: 'Work',
  parentId: null,
  sortOrder: 0,
  updatedAt: '2026-01-02T00:00:00.000Z',
  isDeleted: false,
};

function edit(noteId: string, opId: string, at: number): OutboxEntry {
  return {
    opId,
    noteId,
    at,
    kind: 'note-edit',
    title: 'mine',
    titleManual: false,
    contentMarkdown: 'mine',
    tagIds: [],
  };
}

/** Reads or writes one draft through a second connection, as no module of the app does. */
async function withDrafts<T>(name: string, query: (drafts: IDBObjectStore) => IDBRequest<T>) {
  const db = await openNoteCacheDatabase(name, indexedDB);
  try {
    return await new Promise<T>((resolve, reject) => {
      const request = query(db.transaction('drafts', 'readwrite').objectStore('drafts'));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('Draft request failed.'));
    });
  } finally {
    db.close();
  }
}

/** What an incremental pull carries for a note purged on another device. */
function purged(id: string): Note {
  return note(id, { isDeleted: true, commitId: 'c9', isPurged: true } as Partial<Note>);
}

describe('note cache', () => {
  it('creates the six stores of schema version 2 when first used', async () => {
    const cache = freshCache();
    expect(await cache.readCursor()).toBeNull();
    const [name] = used;
    expect(await inspectDatabase(name ?? '')).toEqual({
      version: 2,
      stores: ['drafts', 'meta', 'notebooks', 'notes', 'outbox', 'tags'],
    });
  });

  it('lists notes, trash and the outbox in their orders', async () => {
    const cache = freshCache();
    await cache.putNote(note('b', { notebookId: 'nb1' }));
    await cache.putNote(note('a'));
    await cache.putNote(note('t1', { isDeleted: true, updatedAt: '2026-01-01T00:00:00.000Z' }));
    await cache.putNote(note('t2', { isDeleted: true, updatedAt: '2026-03-01T00:00:00.000Z' }));
    await cache.putOutboxEntry(edit('a', 'op-z', 5));
    await cache.putOutboxEntry(edit('a', 'op-b', 9));
    await cache.putOutboxEntry(edit('b', 'op-a', 5));

    expect((await cache.listNotes()).map((n) => n.id)).toEqual(['a', 'b']);
    expect((await cache.listNotes('nb1')).map((n) => n.id)).toEqual(['b']);
    expect((await cache.listTrash()).map((n) => n.id)).toEqual(['t2', 't1']);
    expect((await cache.listOutbox()).map((e) => e.opId)).toEqual(['op-a', 'op-z', 'op-b']);
    expect(await cache.getNote('missing')).toBeNull();
  });

  it('applies a sync response but keeps a note whose edit is not pushed yet', async () => {
    const cache = freshCache();
    const mine = note('edited', { contentMarkdown: 'my unpushed text' });
    await cache.putNote(mine);
    await cache.putNote(note('plain', { contentMarkdown: 'old' }));
    await cache.putOutboxEntry(edit('edited', 'op-1', 1));

    await cache.applySyncResponse({
      notebooks: [notebook],
      tags: [{ id: 'tag1', name: 'red' }],
      notes: [
        note('edited', { contentMarkdown: 'service text', commitId: 'c2' }),
        note('plain', { contentMarkdown: 'new', commitId: 'c2' }),
      ],
      serverTime: '2026-05-01T10:00:00.000Z',
    });

    expect(await cache.getNote('edited')).toEqual(mine);
    expect((await cache.getNote('plain'))?.contentMarkdown).toBe('new');
    expect(await cache.listNotebooks()).toEqual([notebook]);
    expect(await cache.readCursor()).toBe('2026-05-01T10:00:00.000Z');
  });

  it('keeps a revision newer than the pulled one, which another page stored while the pull was on its way', async () => {
    const cache = freshCache();
    const newer = note('moved', {
      notebookId: 'nb1',
      commitId: 'c3',
      updatedAt: '2026-01-01T00:00:02.000Z',
    });
    await cache.putNote(newer);
    await cache.putNote(note('behind', { commitId: 'c1' }));

    await cache.applySyncResponse({
      notebooks: [],
      tags: [],
      notes: [
        note('moved', { commitId: 'c2', updatedAt: '2026-01-01T00:00:01.000Z' }),
        note('behind', { commitId: 'c2', updatedAt: '2026-01-01T00:00:01.000Z' }),
      ],
      serverTime: 'T2',
    });

    expect(await cache.getNote('moved')).toEqual(newer);
    expect((await cache.getNote('behind'))?.commitId).toBe('c2');
    expect(await cache.readCursor()).toBe('T2');
  });

  it('keeps a note deleted or purged here in the trash or gone while that is not pushed yet', async () => {
    const cache = freshCache();
    await cache.putNote(note('deleted', { isDeleted: true, contentMarkdown: 'unsent text' }));
    await cache.putOutboxEntry({ opId: 'op-1', at: 1, kind: 'note-delete', noteId: 'deleted' });
    await cache.putOutboxEntry({ opId: 'op-2', at: 2, kind: 'note-purge', noteId: 'purged' });

    // A pull that left the service before either change got there.
    const theirs = note('deleted', { contentMarkdown: 'service text', commitId: 'c2' });
    await cache.applySyncResponse({
      notebooks: [],
      tags: [],
      notes: [theirs, note('purged')],
      serverTime: 'T2',
    });

    expect(await cache.getNote('deleted')).toEqual({ ...theirs, isDeleted: true });
    expect(await cache.getNote('purged')).toBeNull();
    expect(await cache.listNotes()).toEqual([]);
  });

  it('lets the last queued delete, purge or restore decide what a pull stores', async () => {
    const cache = freshCache();
    const queue = (noteId: string, kinds: ('note-delete' | 'note-restore' | 'note-purge')[]) =>
      Promise.all(
        kinds.map((kind, i) =>
          cache.putOutboxEntry({ opId: `${noteId}-${i}`, at: i + 1, kind, noteId }),
        ),
      );
    await queue('back', ['note-delete', 'note-restore']);
    await queue('away', ['note-restore', 'note-delete']);
    await cache.applySyncResponse({
      notebooks: [],
      tags: [],
      notes: [note('back', { isDeleted: true }), note('away')],
      serverTime: 'T2',
    });
    expect(await cache.getNote('back')).toMatchObject({ isDeleted: false });
    expect(await cache.getNote('away')).toMatchObject({ isDeleted: true });
  });

  it('forgets notes the service purged, but not one whose text is still unsent', async () => {
    const cache = freshCache();
    const [name = ''] = used;
    const unsent = note('unsent', { contentMarkdown: 'my unpushed text' });
    await cache.putNote(note('trashed', { isDeleted: true, contentMarkdown: 'old text' }));
    await cache.putNote(unsent);
    await cache.putOutboxEntry(edit('unsent', 'op-1', 1));
    await withDrafts(name, (drafts) => drafts.put('draft', 'trashed'));

    await cache.applySyncResponse({
      notebooks: [],
      tags: [],
      notes: [purged('trashed'), purged('never-seen'), purged('unsent'), note('live')],
      serverTime: 'T2',
    });

    expect(await cache.getNote('trashed')).toBeNull();
    expect(await cache.getNote('never-seen')).toBeNull();
    expect(await cache.getNote('unsent')).toEqual(unsent);
    expect(await cache.listTrash()).toEqual([]);
    expect((await cache.listNotes()).map((n) => n.id)).toEqual(['live', 'unsent']);
    expect(await withDrafts(name, (drafts) => drafts.get('trashed'))).toBeUndefined();
    expect(await cache.readCursor()).toBe('T2');
  });

  it('writes a change of one note whole or not at all', async () => {
    const cache = freshCache();
    await cache.putNote(note('n1', { contentMarkdown: 'before' }));
    await cache.putOutboxEntry(edit('n1', 'op-1', 1));
    // The outbox refuses an entry without its key: the whole change goes, the note's too.
    const keyless = { ...edit('n1', 'op-2', 2), opId: undefined } as unknown as OutboxEntry;
    await expect(
      cache.changeNote('n1', () => ({
        writes: {
          note: note('n1', { contentMarkdown: 'after' }),
          remove: ['op-1'],
          put: [keyless],
        },
        result: null,
      })),
    ).rejects.toThrow();
    expect((await cache.getNote('n1'))?.contentMarkdown).toBe('before');
    expect((await cache.listOutbox()).map((entry) => entry.opId)).toEqual(['op-1']);

    // A decision that throws writes nothing either.
    await expect(
      cache.changeNote('n1', () => {
        throw new Error('no');
      }),
    ).rejects.toThrow('no');
  });

  it("sees another window's outbox writes in the next change", async () => {
    const here = freshCache();
    const [name = ''] = used;
    const there = createNoteCache({ databaseName: name, indexedDB });
    await here.putOutboxEntry(edit('n1', 'op-1', 1));
    await there.changeNote('n1', () => ({
      writes: { remove: ['op-1'], put: [edit('n1', 'op-2', 2)] },
      result: null,
    }));
    const seen = await here.changeNote('n1', ({ outbox }) => ({
      writes: {},
      result: outbox.map((entry) => entry.opId),
    }));
    expect(seen).toEqual(['op-2']);
  });

  it('keeps working after another page deleted the database under it', async () => {
    const name = `test-cache-${crypto.randomUUID()}`;
    used.push(name);
    let outdated = 0;
    const cache = createNoteCache({ databaseName: name, indexedDB, onOutdated: () => outdated++ });
    await cache.putNote(note('n1'));
    await deleteDatabase(name);
    await cache.putNote(note('n2'));
    expect((await cache.getNote('n2'))?.id).toBe('n2');
    expect(outdated).toBe(0);
  });

  it('tells the page, once, that another window upgraded the database past this build', async () => {
    const name = `test-cache-${crypto.randomUUID()}`;
    used.push(name);
    let outdated = 0;
    const cache = createNoteCache({ databaseName: name, indexedDB, onOutdated: () => outdated++ });
    await cache.putNote(note('n1'));
    // The upgrade waits for this page's connection to close, so it is told before any write.
    await createForeignDatabase(name, 3, ['summaries']);
    expect(outdated).toBe(1);
    await expect(cache.putNote(note('n2'))).rejects.toBeInstanceOf(LocalWriteError);
    await expect(cache.putOutboxEntry(edit('n2', 'op-1', 1))).rejects.toBeInstanceOf(
      LocalWriteError,
    );
    expect(outdated).toBe(1);
  });

  it('tells a page that starts on a database already upgraded past this build', async () => {
    const name = `test-future-${crypto.randomUUID()}`;
    used.push(name);
    await createForeignDatabase(name, 3, ['notes', 'meta']);
    let outdated = 0;
    const cache = createNoteCache({ databaseName: name, indexedDB, onOutdated: () => outdated++ });
    expect(await cache.listNotes()).toEqual([]);
    expect(outdated).toBe(1);
  });

  it('keeps nothing of a sync response that the store refuses, cursor included', async () => {
    const cache = freshCache();
    const keyless = { title: 'no id' } as unknown as Note;
    const response: SyncResponse = {
      notebooks: [notebook],
      tags: [],
      notes: [keyless],
      serverTime: 'T2',
    };
    await expect(cache.applySyncResponse(response)).rejects.toThrow();
    expect(await cache.listNotebooks()).toEqual([]);
    expect(await cache.readCursor()).toBeNull();
  });

  it('claims the database, emptying it when another account owned it', async () => {
    const cache = freshCache();
    let cleared = 0;
    await cache.claim('alice', () => cleared++);
    await cache.putNote(note('n1'));
    await cache.claim('alice', () => cleared++);
    expect([cleared, (await cache.listNotes()).length]).toEqual([0, 1]);

    await cache.claim('bob', () => cleared++);
    expect(cleared).toBe(1);
    expect(await cache.listNotes()).toEqual([]);
    expect(await cache.readStoredUserId()).toBe('bob');
  });

  it('empties another database by name, and this one through the same call', async () => {
    const cache = freshCache();
    const other = freshCache();
    await cache.putNote(note('n1'));
    await other.putNote(note('n2'));
    const [thisName, otherName] = used;

    await cache.clearNamedDatabase(otherName ?? '');
    expect(await other.listNotes()).toEqual([]);
    expect(await cache.listNotes()).toHaveLength(1);
    await cache.clearNamedDatabase(thisName ?? '');
    expect(await cache.listNotes()).toEqual([]);
  });

  it('rejects clearing a named database it cannot open', async () => {
    const future = `test-future-${crypto.randomUUID()}`;
    used.push(future);
    await createForeignDatabase(future, 3, ['notes']);
    await expect(freshCache().clearNamedDatabase(future)).rejects.toThrow();
  });
});

describe('an unavailable database', () => {
  const future = `test-future-${crypto.randomUUID()}`;
  it.each([
    [
      'there is no IndexedDB',
      () => createNoteCache({ databaseName: 'test-none', indexedDB: null }),
    ],
    [
      'the database was upgraded past this build',
      async () => {
        used.push(future);
        await createForeignDatabase(future, 3, ['notes', 'meta']);
        return createNoteCache({ databaseName: future, indexedDB });
      },
    ],
  ])('reads as empty and refuses writes when %s', async (_label, make) => {
    const cache = await make();
    // A change the device did not keep is never reported as made.
    await expect(cache.putNote(note('n1'))).rejects.toBeInstanceOf(LocalWriteError);
    await expect(cache.putOutboxEntry(edit('n1', 'op-1', 1))).rejects.toBeInstanceOf(
      LocalWriteError,
    );
    await expect(
      cache.changeNote('n1', () => ({ writes: { note: note('n1') }, result: 1 })),
    ).rejects.toBeInstanceOf(LocalWriteError);
    await expect(cache.writeStoredUserId('alice')).rejects.toBeInstanceOf(LocalWriteError);
    await expect(
      cache.applySyncResponse({ notebooks: [notebook], tags: [], notes: [], serverTime: 'T' }),
    ).rejects.toBeInstanceOf(LocalWriteError);
    await cache.clearLocalData();

    expect(await cache.getNote('n1')).toBeNull();
    expect(await cache.listNotes()).toEqual([]);
    expect(await cache.listTrash()).toEqual([]);
    expect(await cache.listNotebooks()).toEqual([]);
    expect(await cache.listOutbox()).toEqual([]);
    expect(await cache.readCursor()).toBeNull();
    expect(await cache.readStoredUserId()).toBeNull();
  });
});
