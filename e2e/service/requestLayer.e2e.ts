// The request layer and the endpoint catalogue against the running local services.

import { randomUUID } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { ApiError } from '../../web/service/apiError';
import { SESSION_EXPIRED } from '../../web/service/request';
import { createRequestLayer } from '../../web/service/requestLayer';
import { desktopPage } from './pageEnv';
import { SERVICE_URL, createAccount, type TestAccount } from './serviceAccounts';

// The service-selection module reads its build setting when it loads; point it at this run.
(globalThis as Record<string, unknown>).__PUBLIC_SERVICE_URL__ = SERVICE_URL;
const { probeService } = await import('../../web/service/probeService');

const BASE = `${SERVICE_URL}/api`;
// A 1x1 transparent PNG.
const PNG = Uint8Array.from(
  atob(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  ),
  (c) => c.charCodeAt(0),
);

let account: TestAccount;
beforeAll(() => {
  account = createAccount();
});

function page() {
  const state = desktopPage(account);
  return { ...state, ...createRequestLayer(state.env) };
}

async function collect(stream: ReadableStream<Uint8Array> | null): Promise<Uint8Array> {
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

describe('notes on the service', () => {
  it('creates, updates, and gets the service note back with a stale update', async () => {
    const { noteApi } = page();
    const id = randomUUID();
    const created = await noteApi.createNote(null, 'First', 'one', 'md', id);
    expect(created).toMatchObject({ id, title: 'First', contentMarkdown: 'one', format: 'md' });
    expect(created.commitId).not.toBe('');

    const updated = await noteApi.updateNote(id, 'Second', 'two', [], created.commitId, true);
    expect(updated).toMatchObject({
      id,
      title: 'Second',
      contentMarkdown: 'two',
      titleManual: true,
    });
    expect(updated.commitId).not.toBe(created.commitId);

    const stale = await noteApi
      .updateNote(id, 'Mine', 'mine', [], created.commitId, true)
      .catch((e: unknown) => e);
    expect(stale).toBeInstanceOf(ApiError);
    expect(stale).toMatchObject({
      status: 409,
      conflict: { id, commitId: updated.commitId, contentMarkdown: 'two' },
    });
    expect((await noteApi.getNote(id)).contentMarkdown).toBe('two');
  });

  it('yields nothing for an answer without content', async () => {
    const { noteApi } = page();
    const { id } = await noteApi.createNote(null, 'Doomed', 'x', 'txt', randomUUID());
    expect(await noteApi.deleteNote(id)).toBeUndefined();
    expect(await noteApi.getNote(id)).toMatchObject({ id, isDeleted: true });
    expect(await noteApi.purgeNote(id)).toBeUndefined();
  });

  it('pulls everything, then what changed since the cursor, with the cursor encoded', async () => {
    const { noteApi, sent } = page();
    const all = await noteApi.sync();
    expect(sent.at(-1)).toBe(`${BASE}/sync`);
    expect(all).toMatchObject({ notebooks: expect.any(Array), notes: expect.any(Array) });
    expect(typeof all.serverTime).toBe('string');

    const later = await noteApi.createNote(null, 'Later', 'after the cursor', 'txt', randomUUID());
    const changed = await noteApi.sync(all.serverTime);
    expect(sent.at(-1)).toBe(`${BASE}/sync?since=${encodeURIComponent(all.serverTime)}`);
    expect(changed.notes.map((note) => note.id)).toContain(later.id);
  });
});

describe('files on the service', () => {
  it('uploads an image that is then served with the token', async () => {
    const { noteApi, noteFetch, getNoteRequestContext } = page();
    const { url } = await noteApi.uploadImage(new File([PNG], 'dot.png', { type: 'image/png' }));
    expect(typeof url).toBe('string');

    const { base, token } = await getNoteRequestContext();
    const address = new URL(url.replace(/^\/?(c\/)?api\//, ''), `${base}/`).href;
    const image = await noteFetch(address, { headers: { Authorization: `Bearer ${token}` } });
    expect(image.status).toBe(200);
    expect(await collect(image.body)).toEqual(PNG);
  });

  it('streams the export archive into a writable and hands it over whole', async () => {
    const { noteApi } = page();
    await noteApi.createNote(null, 'Exported', 'in the archive', 'md', randomUUID());
    const chunks: Uint8Array[] = [];
    let closed = false;
    await noteApi.exportVaultTo(
      new WritableStream<Uint8Array>({
        write: (chunk) => void chunks.push(chunk),
        close: () => void (closed = true),
      }),
    );
    expect(closed).toBe(true);
    const streamed = Buffer.concat(chunks);
    expect([...streamed.subarray(0, 4)]).toEqual([0x50, 0x4b, 0x03, 0x04]); // "PK\3\4"

    const whole = new Uint8Array(await (await noteApi.exportVault()).arrayBuffer());
    expect([...whole.subarray(0, 4)]).toEqual([0x50, 0x4b, 0x03, 0x04]);
  });
});

describe('service probe', () => {
  it('accepts the running service and refuses one that does not answer', async () => {
    const { noteFetch } = page();
    await expect(probeService(SERVICE_URL, noteFetch)).resolves.toBeUndefined();
    await expect(probeService('https://localhost:9/c', noteFetch)).rejects.toThrow(
      'The selected Direct service is unavailable.',
    );
  });
});

describe('account API', () => {
  it('gives the profile with isVerified', async () => {
    const { noteApi } = page();
    const profile = await noteApi.me();
    expect(profile).toMatchObject({ id: account.accountId, email: account.email });
    expect(profile.isVerified).toBe(profile.emailVerified);
  });

  it("ends the session on the account API's 401 but not on the note service's", async () => {
    const expired = desktopPage(account, account.token('account', -60));
    const { accountRequest, requestJson } = createRequestLayer(expired.env);

    const noteRefusal = await requestJson(BASE, 'GET', '/sync', undefined, () =>
      account.token('note.read note.write', -60),
    ).catch((e: unknown) => e);
    expect(noteRefusal).toMatchObject({ name: 'ApiError', status: 401 });
    expect(expired.cleared).toEqual([]);

    await expect(accountRequest('GET', '/profile')).rejects.toMatchObject({
      status: 401,
      message: SESSION_EXPIRED,
    });
    expect(expired.cleared).toEqual([account.accountId]);
    expect(expired.logouts()).toBe(1);
  });
});
