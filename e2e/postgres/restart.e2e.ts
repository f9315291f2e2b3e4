// The database restarts under a running note service (an upgrade, a failover): every
// connection in the service's pool is then closed, and none of them may fail a request.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { call, createAccount, createNote } from '../note-service/noteClient';
import { servicesEnv } from '../servicesEnv';
import { onPostgres } from './secondProcess';

const cluster = (command: 'start' | 'stop') =>
  execFileSync(join(import.meta.dirname, '../../scripts/postgres.sh'), [
    command,
    servicesEnv('KORVO_PG_DATA'),
  ]);

describe.skipIf(!onPostgres)('a PostgreSQL restart under the note service', () => {
  it('answers every request after the restart, on fresh connections', async () => {
    const account = createAccount();
    const note = await createNote(account, { title: 'before' });
    // Fill the pool with several connections at once.
    const reads = await Promise.all(
      Array.from({ length: 8 }, () => call(account.token, 'GET', `/notes/${note.id}`)),
    );
    expect(reads.map((reply) => reply.status)).toEqual(Array(8).fill(200));

    cluster('stop');
    cluster('start');

    const after = await Promise.all(
      Array.from({ length: 8 }, () => call(account.token, 'GET', `/notes/${note.id}`)),
    );
    expect(after.map((reply) => reply.status)).toEqual(Array(8).fill(200));
    const written = await createNote(account, { title: 'after' });
    const sync = await call(account.token, 'GET', '/sync');
    expect((sync.json as { notes: { id: string }[] }).notes.map((n) => n.id).sort()).toEqual(
      [note.id, written.id].sort(),
    );
  });
});
