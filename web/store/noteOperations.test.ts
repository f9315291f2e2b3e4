import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { Note, OutboxEntry } from './noteRecords';
import { LocalWriteError } from './localWriteError';
import { createNoteOperations, type NoteOperations } from './noteOperations';
import { pushOutbox } from './push';
import { createSerialLock } from './serialLock';
import { queryKeys } from './queryKeys';
import { createFakeService } from './testing/fakeService';
import { createMemoryStore, type MemoryStore } from './testing/memoryStore';

const SENT: Note = {
  id: 'sent',
  notebookId: null,
  title: 'Sent',
  titleManual: false,
  format: 'md',
  contentMarkdown: '# Sent',
  contentHtml: null,
  tagIds: ['t1'],
  updatedAt: '2026-01-01T00:00:00.000Z',
  isDeleted: false,
  commitId: 'c1',
};

function setup() {
  const store = createMemoryStore();
  const queryClient = new QueryClient();
  let clock = 1_000;
  let ids = 0;
  const syncRequests: number[] = [];
  const service = createFakeService();
  const ops = createNoteOperations({
    store,
    queryClient,
    api: { restoreVersion: async () => SENT, getNote: (id) => service.getNote(id) },
    requestSync: async () => void syncRequests.push(clock),
    lock: createSerialLock(),
    now: () => (clock += 10),
    newId: () => `id${String(++ids).padStart(2, '0')}`,
  });
  return { store, ops, queryClient, syncRequests, service };
}

/** The outbox in push order, each entry as its kind and the field that matters for it. */
function outboxView(store: MemoryStore): string[] {
  return [...store.outbox.values()]
    .sort((a, b) => a.at - b.at)
    .map((entry: OutboxEntry) => {
      switch (entry.kind) {
        case 'note-create':
          return `create ${entry.noteId} ${JSON.stringify(entry.contentMarkdown)}`;
        case 'note-edit':
          return `edit ${entry.noteId} ${JSON.stringify(entry.contentMarkdown)} base=${entry.baseCommitId ?? '-'}`;
        case 'note-move':
          return `move ${entry.noteId} ${entry.notebookId ?? 'root'}`;
        case 'note-rename':
          return `rename ${entry.noteId} ${JSON.stringify(entry.title)}`;
        case 'note-format':
          return `format ${entry.noteId} ${entry.format}`;
        default:
          return `${entry.kind.slice(5)} ${entry.noteId}`;
      }
    });
}

type Step = (ops: NoteOperations) => Promise<unknown>;
const create: Step = (ops) => ops.createNote({ notebookId: null, title: '', contentMarkdown: '' });

describe('outbox coalescing', () => {
  it.each<[string, Step[], string[]]>([
    [
      'a save while the create is queued rewrites the create in place',
      [
        create,
        (ops) => ops.saveNote({ id: 'id01', contentMarkdown: 'one' }),
        (ops) => ops.saveNote({ id: 'id01', contentMarkdown: 'two' }),
      ],
      ['create id01 "two"'],
    ],
    [
      'saves of a sent note leave one edit on the known commit',
      [
        (ops) => ops.saveNote({ id: 'sent', contentMarkdown: 'a' }),
        (ops) => ops.saveNote({ id: 'sent', contentMarkdown: 'b' }),
      ],
      ['edit sent "b" base=c1'],
    ],
    ['deleting a never-sent note leaves nothing', [create, (ops) => ops.deleteNote('id01')], []],
    ['purging a never-sent note leaves nothing', [create, (ops) => ops.purgeNote('id01')], []],
    [
      'two moves leave one move to the last notebook, at the end',
      [
        (ops) => ops.moveNote('sent', 'nb1'),
        (ops) => ops.renameNote('sent', 'x'),
        (ops) => ops.moveNote('sent', 'nb2'),
      ],
      ['rename sent "x"', 'move sent nb2'],
    ],
    [
      'delete drops unsent edits, restore queues only itself',
      [
        (ops) => ops.saveNote({ id: 'sent', contentMarkdown: 'lost' }),
        (ops) => ops.deleteNote('sent'),
        (ops) => ops.restoreNote('sent'),
      ],
      ['delete sent', 'restore sent'],
    ],
    [
      'purge of a sent note is alone',
      [
        (ops) => ops.changeFormat('sent', 'txt'),
        (ops) => ops.deleteNote('sent'),
        (ops) => ops.purgeNote('sent'),
      ],
      ['purge sent'],
    ],
    [
      'a blank rename queues the blank text as typed',
      [(ops) => ops.renameNote('sent', 'Mine'), (ops) => ops.renameNote('sent', '   ')],
      ['rename sent "   "'],
    ],
  ])('%s', async (_label, steps, expected) => {
    const { store, ops } = setup();
    await store.putNote(SENT);
    for (const step of steps) await step(ops);
    expect(outboxView(store)).toEqual(expected);
  });
});

describe('outbox order', () => {
  it('keeps the order of changes made within one millisecond, whatever their ids', async () => {
    const store = createMemoryStore();
    let ids = 100;
    const ops = createNoteOperations({
      store,
      queryClient: new QueryClient(),
      api: { restoreVersion: async () => SENT, getNote: async () => SENT },
      requestSync: async () => undefined,
      lock: createSerialLock(),
      now: () => 5_000,
      // Ids that sort against the order of the changes.
      newId: () => `id${String(--ids)}`,
    });
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'edited' });
    await ops.renameNote('sent', 'Renamed');
    expect(outboxView(store).map((line) => line.split(' ')[0])).toEqual(['edit', 'rename']);
  });
});

describe('a change the device cannot store', () => {
  it.each<[string, (ops: NoteOperations) => Promise<unknown>]>([
    ['save', (ops) => ops.saveNote({ id: 'sent', contentMarkdown: 'typed words' })],
    ['create', (ops) => ops.createNote({ notebookId: null, title: 'T', contentMarkdown: '' })],
    ['rename', (ops) => ops.renameNote('sent', 'New')],
    ['delete', (ops) => ops.deleteNote('sent')],
    ['purge', (ops) => ops.purgeNote('sent')],
  ])('a %s rejects and leaves the note and the outbox as they were', async (_label, change) => {
    const { store, ops } = setup();
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'queued before' });
    const before = { note: await store.getNote('sent'), outbox: outboxView(store) };
    store.failWrites = true;
    await expect(change(ops)).rejects.toBeInstanceOf(LocalWriteError);
    expect({ note: await store.getNote('sent'), outbox: outboxView(store) }).toEqual(before);
  });

  it('a failed save keeps the typed text in the note query for the screen', async () => {
    const { store, ops, queryClient } = setup();
    await store.putNote(SENT);
    queryClient.setQueryData(queryKeys.note('sent'), SENT);
    store.failWrites = true;
    await expect(ops.saveNote({ id: 'sent', contentMarkdown: 'typed words' })).rejects.toThrow();
    expect(queryClient.getQueryData<Note>(queryKeys.note('sent'))?.contentMarkdown).toBe(
      'typed words',
    );
    store.failWrites = false;
    await ops.saveNote({ id: 'sent', contentMarkdown: 'typed words' });
    expect(outboxView(store)).toEqual(['edit sent "typed words" base=c1']);
  });
});

describe('local records', () => {
  it('a never-sent note deleted is gone, not in the trash', async () => {
    const { store, ops } = setup();
    const note = await ops.createNote({ notebookId: 'nb', title: 'Draft', contentMarkdown: '' });
    expect(note).toMatchObject({
      title: 'Draft',
      titleManual: true,
      format: 'txt',
      commitId: '',
      contentHtml: null,
    });
    await ops.deleteNote(note.id);
    expect(await store.getNote(note.id)).toBeNull();
    expect(await store.listTrash()).toEqual([]);
  });

  it('a manual title survives saves; a blank rename goes back to the automatic title', async () => {
    const { store, ops } = setup();
    await store.putNote(SENT);
    await ops.renameNote('sent', 'Mine');
    expect(await ops.saveNote({ id: 'sent', contentMarkdown: '# Other' })).toMatchObject({
      title: 'Mine',
      titleManual: true,
    });
    expect(await ops.renameNote('sent', ' ')).toMatchObject({ title: 'Other', titleManual: false });
  });

  it('a save of a note known only to the cache keeps the cached fields and bases the edit on its revision', async () => {
    const { store, ops, queryClient } = setup();
    queryClient.setQueryData(queryKeys.note('sent'), { ...SENT, notebookId: 'nb9' });
    const saved = await ops.saveNote({ id: 'sent', contentMarkdown: 'Fresh words' });
    expect(saved).toMatchObject({
      notebookId: 'nb9',
      title: 'Fresh words',
      tagIds: ['t1'],
      commitId: 'c1',
    });
    expect(queryClient.getQueryData(queryKeys.note('sent'))).toEqual(saved);
    expect(outboxView(store)).toEqual(['edit sent "Fresh words" base=c1']);
  });

  it('a save of a note known to neither store nor cache names the empty revision, so the service cannot be overwritten unseen', async () => {
    const { store, ops } = setup();
    await ops.saveNote({ id: 'stranger', contentMarkdown: 'words' });
    expect(outboxView(store)).toEqual(['edit stranger "words" base=']);
  });

  it('changes of notes absent locally yield null but still queue', async () => {
    const { store, ops, syncRequests } = setup();
    expect(await ops.moveNote('ghost', 'nb')).toBeNull();
    expect(outboxView(store)).toEqual(['move ghost nb']);
    expect(syncRequests).toHaveLength(1);
  });

  it('a save asks for no sync run; other changes do', async () => {
    const { store, ops, syncRequests } = setup();
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'x' });
    expect(syncRequests).toHaveLength(0);
    await ops.restoreNote('sent');
    expect(syncRequests).toHaveLength(1);
  });

  it('discarding pending content keeps the other entries, puts back the service version fetched alone and keeps the cursor', async () => {
    const { store, ops, service } = setup();
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'mine' });
    await ops.moveNote('sent', 'nb');
    const theirs = { ...SENT, contentMarkdown: 'theirs', commitId: 'c9' };
    const newer = { ...theirs, contentMarkdown: 'theirs, later', commitId: 'c10' };
    service.notes.set('sent', newer);
    store.cursor = 'T1';
    await ops.discardPendingContent('sent', theirs);
    expect(outboxView(store)).toEqual(['move sent nb']);
    expect(await store.getNote('sent')).toEqual(newer);
    expect(store.cursor).toBe('T1');
    expect(service.calls).toEqual(['get sent']);
  });

  it('use theirs on a note purged elsewhere forgets it here; offline it keeps the conflict copy', async () => {
    const { store, ops, service } = setup();
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'mine' });
    await ops.moveNote('sent', 'nb');
    await ops.discardPendingContent('sent', SENT);
    expect(await store.getNote('sent')).toBeNull();
    expect(outboxView(store)).toEqual([]);

    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'mine' });
    service.failNext(new TypeError('Failed to fetch'));
    const theirs = { ...SENT, contentMarkdown: 'theirs', commitId: 'c9' };
    await ops.discardPendingContent('sent', theirs);
    expect(await store.getNote('sent')).toEqual(theirs);
  });

  // Pulls that passed while the user's text was queued left the note alone, so the conflict's
  // copy may be older than the service's; no later pull brings the skipped revision back.
  it.each<[string, Note | null, Note | null]>([
    [
      'a newer revision',
      { ...SENT, contentMarkdown: 'theirs, later', commitId: 'c10' },
      { ...SENT, contentMarkdown: 'theirs, later', commitId: 'c10' },
    ],
    ['a purge', null, null],
  ])(
    'use theirs offline shows the conflict copy and fetches the note once back: %s',
    async (_label, onService, expected) => {
      const { store, ops, service } = setup();
      await store.putNote(SENT);
      await ops.saveNote({ id: 'sent', contentMarkdown: 'mine' });
      const theirs = { ...SENT, contentMarkdown: 'theirs', commitId: 'c9' };
      for (let attempt = 0; attempt < 2; attempt++) {
        service.failNext(new TypeError('Failed to fetch'));
        await ops.discardPendingContent('sent', theirs);
      }
      expect(await store.getNote('sent')).toEqual(theirs);
      expect(outboxView(store)).toEqual(['refetch sent']);

      if (onService) service.notes.set('sent', onService);
      const result = await pushOutbox({
        store,
        api: service,
        lock: createSerialLock(),
        conflicted: new Set(),
        onConflict: () => {},
      });
      expect(result.ok).toBe(true);
      expect(await store.getNote('sent')).toEqual(expected);
      expect(outboxView(store)).toEqual([]);
    },
  );
});
