// Changes the running note service refuses for good, and purges made on another client: the
// refused change is parked with the service's reason, the rest of the outbox goes on, the
// text stays on this device until the user saves it as a new note or discards it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFaultProxy, type FaultProxy } from './faultProxy';
import { createAccount, serviceUrl, servicesRunning } from './services';
import { createSyncClient } from './syncClient';

describe.skipIf(!servicesRunning)('refused changes against the running note service', () => {
  let proxy: FaultProxy;

  beforeAll(async () => {
    proxy = await startFaultProxy(serviceUrl());
  });
  afterAll(async () => {
    await proxy?.close();
  });

  const twoClients = async () => {
    const account = createAccount();
    return [
      await createSyncClient(account, proxy.url),
      await createSyncClient(account, proxy.url),
    ] as const;
  };

  it('a body over the service limit (413) is parked with its reason; later entries of other notes still go', async () => {
    const [a, b] = await twoClients();
    const big = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'small' });
    const other = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'o' });
    await a.engine.requestSync();

    const huge = `# Huge\n${'x'.repeat(17 * 1024 * 1024)}`;
    await a.ops.saveNote({ id: big.id, contentMarkdown: huge });
    await a.ops.saveNote({ id: other.id, contentMarkdown: 'other, edited' });
    await a.engine.requestSync();

    const queued = await a.store.listOutbox();
    expect(queued.map((entry) => [entry.kind, entry.noteId, entry.refused?.status])).toEqual([
      ['note-edit', big.id, 413],
    ]);
    expect(queued[0]?.refused?.message).toBe('Request body too large');
    expect((await a.store.getNote(big.id))?.contentMarkdown).toBe(huge);
    await b.engine.requestSync();
    expect((await b.store.getNote(other.id))?.contentMarkdown).toBe('other, edited');
    expect((await b.store.getNote(big.id))?.contentMarkdown).toBe('small');

    // A shorter text is tried again and goes through.
    await a.ops.saveNote({ id: big.id, contentMarkdown: 'shorter now' });
    await a.engine.requestSync();
    expect(await a.store.listOutbox()).toEqual([]);
    await b.engine.requestSync();
    expect((await b.store.getNote(big.id))?.contentMarkdown).toBe('shorter now');
  });

  it('an edit of a note purged on another client is parked (404), survives pulls, and can be saved as a new note', async () => {
    const [a, b] = await twoClients();
    const note = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'v1' });
    await a.engine.requestSync();
    await b.engine.requestSync();
    await b.ops.deleteNote(note.id);
    await b.ops.purgeNote(note.id);
    await b.engine.requestSync();

    await a.ops.saveNote({ id: note.id, contentMarkdown: 'my words, written offline' });
    await a.engine.requestSync();
    await a.engine.requestSync();
    expect((await a.store.listOutbox()).map((entry) => entry.refused?.status)).toEqual([404]);
    expect((await a.store.getNote(note.id))?.contentMarkdown).toBe('my words, written offline');

    const copy = await a.ops.saveRefusedAsNewNote(note.id);
    await a.engine.requestSync();
    expect(await a.store.listOutbox()).toEqual([]);
    expect(await a.store.getNote(note.id)).toBeNull();
    await b.engine.requestSync();
    expect((await b.store.getNote(copy.id))?.contentMarkdown).toBe('my words, written offline');
  });

  it('an invalid change (400) is parked and not sent again; "Discard my change" puts back the service version', async () => {
    const [a] = await twoClients();
    const note = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'x' });
    await a.engine.requestSync();
    await a.ops.renameNote(note.id, 'T'.repeat(1001));
    const sent = proxy.answered.length;
    await a.engine.requestSync();
    await a.engine.requestSync();
    const renames = proxy.answered.slice(sent).filter((call) => call.method === 'PATCH');
    expect(renames.map((call) => call.status)).toEqual([400]);
    expect(await a.store.listOutbox()).toMatchObject([
      { kind: 'note-rename', refused: { status: 400, message: 'The title is too long.' } },
    ]);

    await a.ops.discardRefusedChange(note.id);
    expect(await a.store.listOutbox()).toEqual([]);
    expect((await a.store.getNote(note.id))?.title).toBe('x');
  });

  it('"use their version" fetches that note alone, keeps the cursor and still learns of purges elsewhere', async () => {
    const [a, b] = await twoClients();
    const shared = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 's' });
    const gone = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 'g' });
    await a.engine.requestSync();
    await b.engine.requestSync();
    await b.ops.saveNote({ id: shared.id, contentMarkdown: 'theirs' });
    await b.engine.requestSync();
    await a.ops.saveNote({ id: shared.id, contentMarkdown: 'mine' });
    await a.engine.requestSync();
    const [conflict] = a.conflicts;
    expect(conflict?.id).toBe(shared.id);

    // Purged elsewhere after this client's last pull: only an incremental pull tells of it.
    await b.ops.deleteNote(gone.id);
    await b.ops.purgeNote(gone.id);
    await b.engine.requestSync();
    const cursor = await a.store.readCursor();
    await a.ops.discardPendingContent(shared.id, conflict?.server ?? shared);
    a.engine.clearConflict(shared.id);
    expect(await a.store.readCursor()).toBe(cursor);
    expect((await a.store.getNote(shared.id))?.contentMarkdown).toBe('theirs');
    await a.engine.requestSync();
    expect(await a.store.getNote(gone.id)).toBeNull();
  });

  it('"use their version" while the service is away shows the conflict copy, then the revision the pulls passed by', async () => {
    const [a, b] = await twoClients();
    const shared = await a.ops.createNote({ notebookId: null, title: '', contentMarkdown: 's' });
    await a.engine.requestSync();
    await b.engine.requestSync();
    await b.ops.saveNote({ id: shared.id, contentMarkdown: 'theirs' });
    await b.engine.requestSync();
    await a.ops.saveNote({ id: shared.id, contentMarkdown: 'mine' });
    await a.engine.requestSync();
    const [conflict] = a.conflicts;
    expect(conflict?.server.contentMarkdown).toBe('theirs');
    // A newer revision that this client's pull passes by while its own text is queued.
    await b.ops.saveNote({ id: shared.id, contentMarkdown: 'theirs, later' });
    await b.engine.requestSync();
    await a.engine.requestSync();

    proxy.plan = () => 'down';
    try {
      await a.ops.discardPendingContent(shared.id, conflict?.server ?? shared);
      a.engine.clearConflict(shared.id);
      expect((await a.store.getNote(shared.id))?.contentMarkdown).toBe('theirs');
    } finally {
      proxy.plan = () => 'pass';
    }
    await a.engine.requestSync();
    expect((await a.store.getNote(shared.id))?.contentMarkdown).toBe('theirs, later');
    expect(await a.store.listOutbox()).toEqual([]);
  });
});
