import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import type { Note, OutboxEntry } from './noteRecords';
import { createNoteOperations, type NoteOperations } from './noteOperations';
import { createSerialLock } from './serialLock';
import { queryKeys } from './queryKeys';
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
  const ops = createNoteOperations({
    store,
    queryClient,
    api: { restoreVersion: async () => SENT },
    requestSync: async () => void syncRequests.push(clock),
    lock: createSerialLock(),
    now: () => (clock += 10),
    newId: () => `id${String(++ids).padStart(2, '0')}`,
  });
  return { store, ops, queryClient, syncRequests };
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

  it('a save of a note known only to the cache keeps the cached fields', async () => {
    const { ops, queryClient } = setup();
    queryClient.setQueryData(queryKeys.note('sent'), { ...SENT, notebookId: 'nb9' });
    const saved = await ops.saveNote({ id: 'sent', contentMarkdown: 'Fresh words' });
    expect(saved).toMatchObject({
      notebookId: 'nb9',
      title: 'Fresh words',
      tagIds: ['t1'],
      commitId: 'c1',
    });
    expect(queryClient.getQueryData(queryKeys.note('sent'))).toEqual(saved);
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

  it('discarding pending content keeps the other entries, puts back the service version and pulls everything next', async () => {
    const { store, ops } = setup();
    await store.putNote(SENT);
    await ops.saveNote({ id: 'sent', contentMarkdown: 'mine' });
    await ops.moveNote('sent', 'nb');
    const theirs = { ...SENT, contentMarkdown: 'theirs', commitId: 'c9' };
    store.cursor = 'T1';
    await ops.discardPendingContent('sent', theirs);
    expect(outboxView(store)).toEqual(['move sent nb']);
    expect(await store.getNote('sent')).toEqual(theirs);
    expect(store.cursor).toBeNull();
  });
});
