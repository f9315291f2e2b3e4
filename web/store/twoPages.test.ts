// Two pages on one database, each with its own lock and sync engine, as two windows of the
// app are: an answer or a pull of one page that was on its way while the other stored newer
// revisions must not put an older revision back.
import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { createChainedLock } from '../identity/credentialLock';
import type { DatabaseTurn } from './databaseTurn';
import { createNoteOperations } from './noteOperations';
import type { Note, SyncResponse } from './noteRecords';
import type { NoteServiceApi } from './ports';
import { createSerialLock } from './serialLock';
import { createSyncEngine } from './syncEngine';
import { createFakeService } from './testing/fakeService';
import { createMemoryStore } from './testing/memoryStore';

/** The answer is made by the service at once and handed over when `deliver` is called. */
function late<T>(answer: () => Promise<T>) {
  let deliver = () => {};
  const delivered = new Promise<void>((resolve) => (deliver = resolve));
  const call = async () => {
    const made = await answer();
    await delivered;
    return made;
  };
  return { call, deliver };
}

function setup() {
  const store = createMemoryStore();
  const service = createFakeService();
  const page = (api: NoteServiceApi, turn?: DatabaseTurn) => {
    const lock = createSerialLock();
    const ops = createNoteOperations({
      lock,
      turn,
      store,
      api,
      queryClient: new QueryClient(),
      requestSync: async () => {},
    });
    return { ops, engine: createSyncEngine({ store, api, lock, turn }) };
  };
  return { store, service, page };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('two pages on one database', () => {
  it("a pull of the other page answered before this page's move keeps the move's revision, so the next edit is not refused", async () => {
    const { store, service, page } = setup();
    const existing = await service.createNote(null, '', 'text', 'md', 'n1');
    const first = page(service);
    await first.engine.requestSync();
    const pull = late<SyncResponse>(() => service.sync(undefined));
    const second = page({ ...service, sync: pull.call });
    const pulling = second.engine.requestSync();
    await settle();

    await first.ops.moveNote(existing.id, 'nb');
    await first.engine.requestSync();
    pull.deliver();
    await pulling;
    await first.ops.saveNote({ id: existing.id, contentMarkdown: 'mine' });
    await first.engine.requestSync();

    expect(service.notes.get(existing.id)).toMatchObject({
      contentMarkdown: 'mine',
      notebookId: 'nb',
    });
    expect(await store.listOutbox()).toEqual([]);
  });

  it("a create answered late to the other page does not put the note's first revision back over newer ones", async () => {
    const { store, service, page } = setup();
    const first = page(service);
    const note = await first.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
    const create = late<Note>(() => service.createNote(null, '', 'x', 'md', note.id));
    const second = page({ ...service, createNote: create.call });
    const pushing = second.engine.requestSync();
    await settle();

    await first.engine.requestSync(); // the retried create finds the note made
    await first.ops.moveNote(note.id, 'nb');
    await first.engine.requestSync();
    create.deliver();
    await pushing;

    expect(await store.getNote(note.id)).toEqual(service.notes.get(note.id));
    expect(await store.listOutbox()).toEqual([]);
  });

  it("waits while the other page's edit of the note is on the wire, and sends a newer save on the revision it made", async () => {
    const { store, service, page } = setup();
    const existing = await service.createNote(null, '', 'text', 'md', 'n1');
    const turn = createChainedLock();
    const edit = late<Note>(() => service.updateNote('n1', '', 'one', [], 'c1', false));
    const first = page({ ...service, updateNote: edit.call }, turn);
    const second = page(service, turn);
    await first.engine.requestSync();
    await first.ops.saveNote({ id: existing.id, contentMarkdown: 'one' });
    const pushing = first.engine.requestSync();
    await settle();

    await second.ops.saveNote({ id: existing.id, contentMarkdown: 'two' });
    const following = second.engine.requestSync();
    await settle();
    edit.deliver();
    await Promise.all([pushing, following]);

    expect(service.calls.filter((call) => call.startsWith('edit'))).toEqual([
      'edit n1 one base=c1',
      'edit n1 two base=c2',
    ]);
    expect(await store.listOutbox()).toEqual([]);
  });

  // "Use theirs" fetches the service's copy; stored after the other page's newer answer, that
  // copy put the revision before it back, and the next edit was refused as a conflict.
  it("use theirs while the other page deletes the note keeps it in the trash at the delete's revision", async () => {
    const { store, service, page } = setup();
    await service.createNote(null, '', 'text', 'md', 'n1');
    const turn = createChainedLock();
    const fetch = late<Note>(() => service.getNote('n1'));
    const first = page(service, turn);
    const second = page({ ...service, getNote: fetch.call }, turn);
    await first.engine.requestSync();
    const theirs = await store.getNote('n1');
    if (!theirs) throw new Error('not pulled');
    const discarding = second.ops.discardPendingContent('n1', theirs);
    await settle();

    await first.ops.deleteNote('n1');
    const pushing = first.engine.requestSync();
    await settle();
    fetch.deliver();
    await Promise.all([discarding, pushing]);

    expect(await store.getNote('n1')).toEqual(service.notes.get('n1'));
    expect(service.notes.get('n1')?.isDeleted).toBe(true);
  });

  it("use theirs with a copy older than the other page's answer keeps the newer revision, and a save made meanwhile is based on it", async () => {
    const { store, service, page } = setup();
    await service.createNote(null, '', 'text', 'md', 'n1');
    const turn = createChainedLock();
    const fetch = late<Note>(() => service.getNote('n1'));
    const first = page(service, turn);
    const second = page({ ...service, getNote: fetch.call }, turn);
    await first.engine.requestSync();
    const theirs = await store.getNote('n1');
    if (!theirs) throw new Error('not pulled');
    await first.ops.saveNote({ id: 'n1', contentMarkdown: 'mine' });
    await first.engine.requestSync();

    const discarding = second.ops.discardPendingContent('n1', theirs);
    await settle();
    await first.ops.saveNote({ id: 'n1', contentMarkdown: 'next' });
    fetch.deliver();
    await discarding;
    await first.engine.requestSync();

    expect(service.calls.filter((call) => call.startsWith('edit'))).toEqual([
      'edit n1 mine base=c1',
      'edit n1 next base=c2',
    ]);
    expect(await store.listOutbox()).toEqual([]);
  });
});
