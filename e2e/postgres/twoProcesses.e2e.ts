// Two note service processes on one PostgreSQL database, as behind a load balancer: writers
// on both at once while readers pull through both in turn. Every change must reach every
// reader exactly once per pull, no edit may be refused that the contract accepts, and the
// account's cursor must count exactly its accepted writes. Runs when the suite's services
// run on PostgreSQL (KORVO_NOTE_DATABASE=postgres).
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createAccount, serviceUrl, type Account, type SyncJson } from '../note-service/noteClient';
import { onPostgres, startSecondProcess, type SecondProcess } from './secondProcess';

const WRITERS_PER_PROCESS = 3;
const EDITS_PER_WRITER = 12;

async function call(base: string, account: Account, method: string, path: string, body?: unknown) {
  const response = await fetch(`${base}/api${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${account.token}`,
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const text = await response.text();
  return { status: response.status, json: text ? (JSON.parse(text) as unknown) : undefined };
}

describe.skipIf(!onPostgres)('two service processes on one PostgreSQL database', () => {
  let second: SecondProcess | undefined;

  beforeAll(async () => {
    second = await startSecondProcess();
  });

  afterAll(() => {
    second?.stop();
  });

  it('hands every concurrent change to readers on both, once, with an exact counter', async () => {
    const bases = [serviceUrl(), second?.url ?? ''];
    const account = createAccount();
    const refused: string[] = [];
    let writes = 0;

    const writer = async (base: string, n: number) => {
      const created = await call(base, account, 'POST', '/notes', {
        id: randomUUID(),
        notebookId: null,
        title: `writer ${n}`,
        contentMarkdown: '',
        format: 'md',
      });
      if (created.status !== 200) refused.push(`create ${created.status}`);
      else writes++;
      let note = created.json as { id: string; commitId: string; title: string };
      for (let i = 0; i < EDITS_PER_WRITER; i++) {
        const edited = await call(base, account, 'PUT', `/notes/${note.id}`, {
          title: note.title,
          titleManual: true,
          contentMarkdown: `edit ${i} of writer ${n}`,
          tagIds: [],
          baseCommitId: note.commitId,
        });
        if (edited.status !== 200) {
          refused.push(`edit ${edited.status}`);
          return;
        }
        writes++;
        note = edited.json as typeof note;
      }
    };

    let writing = true;
    const reader = async (first: number) => {
      const seen = new Map<string, string>();
      const duplicates: string[] = [];
      let cursor: string | undefined;
      for (let turn = first; ; turn++) {
        const last = !writing;
        const query = cursor === undefined ? '' : `?since=${encodeURIComponent(cursor)}`;
        const reply = await call(bases[turn % 2] ?? '', account, 'GET', `/sync${query}`);
        expect(reply.status).toBe(200);
        const changes = reply.json as SyncJson;
        const ids = changes.notes.map((note) => note.id);
        if (new Set(ids).size !== ids.length) duplicates.push(changes.serverTime);
        for (const note of changes.notes) seen.set(note.id, note.commitId);
        cursor = changes.serverTime;
        if (last) break;
      }
      return { seen, duplicates, cursor };
    };

    const writers = bases.flatMap((base, p) =>
      Array.from({ length: WRITERS_PER_PROCESS }, (_, i) => writer(base, p * 10 + i)),
    );
    const readers = [reader(0), reader(1), reader(0), reader(1)];
    await Promise.all(writers);
    writing = false;
    const results = await Promise.all(readers);

    expect(refused).toEqual([]);
    expect(writes).toBe(bases.length * WRITERS_PER_PROCESS * (1 + EDITS_PER_WRITER));
    const everything = (await call(bases[1] ?? '', account, 'GET', '/sync')).json as SyncJson;
    const final = new Map(everything.notes.map((note) => [note.id, note.commitId]));
    expect(final.size).toBe(bases.length * WRITERS_PER_PROCESS);
    for (const { seen, duplicates, cursor } of results) {
      expect(duplicates).toEqual([]);
      expect(seen).toEqual(final);
      // One counter value per accepted write of this account, and no other account's.
      expect(cursor?.split('.')[1]).toBe(String(writes));
    }
    expect(everything.serverTime.split('.')[1]).toBe(String(writes));
  });
});
