// Two clients of one account against the running note service, with the service's answers
// passing through a proxy that can fail them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { NoteFormat } from '../../web/store/noteRecords';
import { startFaultProxy, type FaultProxy } from './faultProxy';
import {
  createAccount,
  serviceUrl,
  servicesRunning,
  stopNoteService,
  type TestAccount,
} from './services';
import { createSyncClient } from './syncClient';

describe.skipIf(!servicesRunning)('sync against the running note service', () => {
  let proxy: FaultProxy;
  let account: TestAccount;

  beforeAll(async () => {
    proxy = await startFaultProxy(serviceUrl());
  });
  afterAll(async () => {
    await proxy?.close();
  });

  const twoClients = async () => {
    account = createAccount();
    proxy.plan = () => 'pass';
    return [
      await createSyncClient(account, proxy.url),
      await createSyncClient(account, proxy.url),
    ] as const;
  };

  it('edits on both sides: the second gets a 409, keeps the service note, reports once, and still pushes other notes', async () => {
    const [a, b] = await twoClients();
    const n1 = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'shared' });
    const n2 = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'other' });
    await a.engine.requestSync();
    await b.engine.requestSync();
    await a.ops.saveNote({ id: n1.id, contentMarkdown: 'from A' });
    await b.ops.saveNote({ id: n1.id, contentMarkdown: 'from B' });
    await b.ops.saveNote({ id: n2.id, contentMarkdown: 'other from B' });
    await a.engine.requestSync();
    await b.engine.requestSync();

    expect(b.conflicts.map((conflict) => [conflict.id, conflict.server.contentMarkdown])).toEqual([
      [n1.id, 'from A'],
    ]);
    expect((await b.store.getNote(n1.id))?.contentMarkdown).toBe('from A');
    expect(await b.store.listOutbox()).toMatchObject([
      { kind: 'note-edit', noteId: n1.id, contentMarkdown: 'from B' },
    ]);
    await a.engine.requestSync();
    expect((await a.store.getNote(n2.id))?.contentMarkdown).toBe('other from B');

    // Keep mine: the held text goes again, based on the service's revision.
    const server = b.conflicts[0]?.server;
    await b.ops.saveNote({ id: n1.id, contentMarkdown: 'from B', tagIds: server?.tagIds ?? [] });
    b.engine.clearConflict(n1.id);
    await b.engine.requestSync();
    await a.engine.requestSync();
    expect(b.conflicts).toHaveLength(1);
    expect((await a.store.getNote(n1.id))?.contentMarkdown).toBe('from B');
    expect(await b.store.listOutbox()).toEqual([]);
  });

  it('an entry the service refuses with 400 is parked and not sent again', async () => {
    const [a] = await twoClients();
    const note = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
    await a.engine.requestSync();
    await a.ops.changeFormat(note.id, 'html' as NoteFormat);
    const sent = proxy.answered.length;
    await a.engine.requestSync();
    const formatCalls = () =>
      proxy.answered.slice(sent).filter((call) => call.path.endsWith('/format'));
    expect(formatCalls().map((call) => call.status)).toEqual([400]);
    expect(await a.store.listOutbox()).toMatchObject([
      { kind: 'note-format', refused: { status: 400 } },
    ]);
    await a.engine.requestSync();
    expect(formatCalls()).toHaveLength(1);
  });

  it('with the service stopped every entry stays in order; after the restart each arrives exactly once', async () => {
    const [a, b] = await twoClients();
    const kept = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'kept' });
    await a.engine.requestSync();
    const start = await stopNoteService();
    // Counted now (nothing is answered while the service is down): the engine's own retry may
    // get the entries out as soon as the service is back, before the test asks for a run.
    const sent = proxy.answered.length;
    try {
      const fresh = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'one' });
      await a.ops.saveNote({ id: fresh.id, contentMarkdown: 'one, edited offline' });
      await a.ops.saveNote({ id: kept.id, contentMarkdown: 'kept, edited offline' });
      await a.ops.renameNote(kept.id, 'Renamed offline');
      const queued = await a.store.listOutbox();
      expect(queued.map((entry) => entry.kind)).toEqual([
        'note-create',
        'note-edit',
        'note-rename',
      ]);
      await a.engine.requestSync();
      await a.engine.requestSync();
      // Unchanged but for the mark a create gets once it has been sent out.
      expect(await a.store.listOutbox()).toEqual(
        queued.map((entry) => (entry.kind === 'note-create' ? { ...entry, sent: true } : entry)),
      );
    } finally {
      await start();
    }
    await a.engine.requestSync();
    await a.engine.requestSync();
    expect(await a.store.listOutbox()).toEqual([]);
    const writes = proxy.answered.slice(sent).filter((call) => call.method !== 'GET');
    expect(writes.map((call) => call.method)).toEqual(['POST', 'PUT', 'PATCH']);
    expect(writes.every((call) => call.status < 300 && call.delivered)).toBe(true);

    await b.engine.requestSync();
    const onB = (await b.store.listNotes())
      .map((note) => [note.title, note.contentMarkdown])
      .sort();
    expect(onB).toEqual([
      ['Renamed offline', 'kept, edited offline'],
      ['one, edited offline', 'one, edited offline'],
    ]);
  });
});
