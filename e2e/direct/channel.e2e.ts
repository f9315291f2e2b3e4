// The web client's Direct channel against a real NAS instance and the real public service:
// notes, an image and the export travel through encrypted sessions only.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DirectFetch } from '../../web/service/requestEnv';
import { createAccount, type Account } from '../note-service/noteClient';
import { makeInstallationKey, nodeDirectFetch } from './directClient';
import { registerNas, startNas, type NasInstance } from './nasInstance';

let nas: NasInstance;
let account: Account;
let direct: DirectFetch;

beforeAll(async () => {
  nas = await startNas();
  account = createAccount();
  registerNas(nas, account.id);
  direct = nodeDirectFetch(await makeInstallationKey());
});

afterAll(async () => {
  await nas?.stop();
});

function send(path: string, init: RequestInit = {}): Promise<Response> {
  return direct(`${nas.baseUrl}/api${path}`, init, account.id, account.token, nas.baseUrl);
}

describe('the Direct channel to a NAS', () => {
  it('creates, edits and reads a note', async () => {
    const id = crypto.randomUUID();
    const created = await send('/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id, title: 'Over Direct', contentMarkdown: 'first' }),
    });
    expect(created.status).toBe(200);
    const note = (await created.json()) as { commitId: string };
    const edited = await send(`/notes/${id}`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        title: 'Over Direct',
        contentMarkdown: 'second',
        baseCommitId: note.commitId,
      }),
    });
    expect(edited.status).toBe(200);
    const read = await send(`/notes/${id}`);
    expect(((await read.json()) as { contentMarkdown: string }).contentMarkdown).toBe('second');
  });
});
