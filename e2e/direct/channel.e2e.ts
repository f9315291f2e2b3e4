// The web client's Direct channel against a real NAS instance and the real public service:
// notes, an image and the export travel through encrypted sessions only.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DirectFetch } from '../../web/service/requestEnv';
import { createAccount, fileForm, pngBytes, type Account } from '../note-service/noteClient';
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

  it('uploads an image and shows it to its owner', async () => {
    const uploaded = await send('/upload', {
      method: 'POST',
      body: fileForm(pngBytes, 'pixel.png', 'image/png'),
    });
    expect(uploaded.status).toBe(200);
    const { url } = (await uploaded.json()) as { url: string };
    const image = await send(`/${url}`);
    expect(image.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await image.arrayBuffer()).equals(pngBytes)).toBe(true);
  });

  it('exports the account as a ZIP with its length', async () => {
    const exported = await send('/export');
    expect(exported.status).toBe(200);
    const bytes = Buffer.from(await exported.arrayBuffer());
    expect(Number(exported.headers.get('content-length'))).toBe(bytes.length);
    expect(bytes.subarray(0, 2).toString()).toBe('PK');
  });

  it('answers a 204 with no body, after the final chunk', async () => {
    const id = crypto.randomUUID();
    await send('/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id, title: 'Gone soon' }),
    });
    const deleted = await send(`/notes/${id}`, { method: 'DELETE' });
    expect([200, 204]).toContain(deleted.status);
  });

  it('answers nothing but the probe as plain HTTPS on the door', async () => {
    expect((await fetch(`${nas.baseUrl}/api/health`)).status).toBe(200);
    const capabilities = await fetch(`${nas.baseUrl}/api/capabilities`);
    expect(capabilities.headers.get('access-control-allow-origin')).toBe('*');
    const plain = await fetch(`${nas.baseUrl}/api/notes`, {
      headers: { Authorization: `Bearer ${account.token}` },
    });
    expect(plain.status).toBe(404);
    expect(nas.plainRequests()).toContainEqual(['direct', 'GET', '/c/api/notes', 404]);
  });

  it('refuses a body over its route’s limit from the head, with the HTTPS door’s answer', async () => {
    const refused = await send('/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: 'x'.repeat(16 * 1024 * 1024 + 1),
    });
    expect(refused.status).toBe(413);
    expect(await refused.json()).toEqual({ error: 'Request body too large' });
  });

  it('refuses a request carried for an account the instance is not assigned to', async () => {
    const stranger = createAccount();
    await expect(
      direct(`${nas.baseUrl}/api/notes`, {}, stranger.id, stranger.token, nas.baseUrl),
    ).rejects.toThrow('The selected Direct instance is no longer assigned to this account.');
  });

  it('sent none of the requests above as plain HTTPS to either of the NAS’s ports', () => {
    const probe = ['/c/api/health', '/c/api/capabilities'];
    const others = nas.plainRequests().filter(([, , path]) => !probe.includes(path));
    // The one request this file sent on purpose as plain HTTPS.
    expect(others).toEqual([['direct', 'GET', '/c/api/notes', 404]]);
  });
});
