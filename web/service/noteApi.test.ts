import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import {
  EXPORT_FAILED,
  EXPORT_NOT_STREAMABLE,
  EXPORT_TOO_LARGE,
  IMAGE_UPLOAD_FAILED,
  IMPORT_FAILED,
  TOKEN_REJECTED,
} from './noteApi';
import { createRequestLayer } from './requestLayer';
import { PUBLIC_API, createTestEnv, json, signedIn } from './testRequestEnv';

function setup() {
  const session = signedIn();
  const test = createTestEnv(session);
  return { ...test, session, api: createRequestLayer(test.env).noteApi };
}

const NOTE = {
  id: 'n1',
  notebookId: null,
  title: 'T',
  titleManual: false,
  format: 'txt',
  contentMarkdown: 'body',
  contentHtml: null,
  tagIds: [],
  updatedAt: '2026-03-09T10:00:00.000Z',
  isDeleted: false,
  commitId: 'c1',
};
const NOTEBOOK = {
  id: 'nb1',
  name: 'Inbox',
  parentId: null,
  sortOrder: 0,
  updatedAt: '2026-03-09T10:00:00.000Z',
  isDeleted: false,
};
const SYNC = { notebooks: [NOTEBOOK], tags: [], notes: [NOTE], serverTime: 'T1' };

describe('noteApi paths and bodies', () => {
  it('writes each path and leaves absent fields out of the body', async () => {
    const { api, sent, reply } = setup();
    for (const body of [SYNC, SYNC, NOTE, NOTE, NOTE, NOTEBOOK]) reply(() => json(body));
    await api.sync();
    await api.sync('2026-03-09T10:00:00.000Z+1/2&x');
    await api.getNote('n1', true);
    await api.createNote(null, 'T', 'body');
    await api.updateNote('n1', 'T', 'body', ['t1'], undefined, false);
    await api.createNotebook('Inbox');
    expect(sent.map((r) => [r.init.method, r.url.slice(PUBLIC_API.length), r.init.body])).toEqual([
      ['GET', '/sync', undefined],
      ['GET', '/sync?since=2026-03-09T10%3A00%3A00.000Z%2B1%2F2%26x', undefined],
      ['GET', '/notes/n1?render=true', undefined],
      ['POST', '/notes', '{"notebookId":null,"title":"T","contentMarkdown":"body","format":"txt"}'],
      [
        'PUT',
        '/notes/n1',
        '{"title":"T","contentMarkdown":"body","tagIds":["t1"],"titleManual":false}',
      ],
      ['POST', '/notebooks', '{"name":"Inbox","parentId":null}'],
    ]);
  });
});

describe('records from the service', () => {
  it.each<[string, () => unknown, string]>([
    ['a note without a commit id', () => ({ ...NOTE, commitId: undefined }), 'commitId'],
    ['a note with an unknown format', () => ({ ...NOTE, format: 'html' }), 'format'],
    ['a note whose tags are not strings', () => ({ ...NOTE, tagIds: [1] }), 'tagIds'],
    ['a note that is not an object', () => 'note', 'id'],
    ['a notebook without a sort order', () => ({ ...NOTEBOOK, sortOrder: 'x' }), 'sortOrder'],
  ])('refuses %s with the field named', async (_label, body, field) => {
    const { api, reply } = setup();
    const isNotebook = field === 'sortOrder';
    reply(() => json(body()));
    const call = isNotebook ? api.createNotebook('Inbox') : api.getNote('n1');
    await expect(call).rejects.toMatchObject({
      name: 'MalformedRecordError',
      message: expect.stringContaining(`"${field}"`),
    });
  });

  it('refuses a whole sync response for one bad record, and a conflict carrying a bad note', async () => {
    const { api, reply } = setup();
    reply(() => json({ ...SYNC, notes: [NOTE, { ...NOTE, id: '' }] }));
    await expect(api.sync()).rejects.toMatchObject({ name: 'MalformedRecordError' });
    reply(() => json({ error: 'Conflict', ...NOTE, isDeleted: 'no' }, 409));
    await expect(api.updateNote('n1', 'T', 'b', [], 'c0', false)).rejects.toMatchObject({
      name: 'MalformedRecordError',
    });
    reply(() => json({ error: 'Conflict', ...NOTE, extra: 1 }, 409));
    await expect(api.updateNote('n1', 'T', 'b', [], 'c0', false)).rejects.toMatchObject({
      status: 409,
      conflict: { ...NOTE, extra: 1, error: 'Conflict' },
    });
  });

  it('keeps the further fields a record carries', async () => {
    const { api, reply } = setup();
    reply(() => json({ ...NOTE, isPurged: true }));
    expect(await api.getNote('n1')).toEqual({ ...NOTE, isPurged: true });
  });
});

describe('exportVault', () => {
  it.each<[string, string | null, number | 'ok']>([
    ['exactly 256 MiB', '268435456', 'ok'],
    ['one byte more', '268435457', 413],
    ['no length', null, 'ok'],
    ['a length that is not a number', 'lots', 'ok'],
  ])('with %s', async (_label, length, expected) => {
    const { api, reply } = setup();
    reply(() => {
      const response = new Response('PK', { status: 200 });
      if (length !== null) response.headers.set('Content-Length', length);
      return response;
    });
    const result = api.exportVault();
    if (expected === 'ok') {
      expect(await (await result).text()).toBe('PK');
      return;
    }
    const error = await result.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 413, message: EXPORT_TOO_LARGE });
  });

  it('reports a failed export with its status', async () => {
    const { api, reply } = setup();
    reply(() => json({ error: 'Storage offline' }, 502));
    await expect(api.exportVault()).rejects.toMatchObject({ status: 502, message: EXPORT_FAILED });
    reply(() => new Response(null, { status: 404 }));
    await expect(api.exportNotebook('nb1')).rejects.toMatchObject({
      status: 404,
      message: EXPORT_FAILED,
    });
  });
});

describe('exportVaultTo', () => {
  it('streams the archive into the writable and closes it', async () => {
    const { api, reply, sent, session } = setup();
    const bytes = new TextEncoder();
    const archive = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.encode('PK'));
        controller.enqueue(bytes.encode('\u0003\u0004'));
        controller.close();
      },
    });
    reply(() => new Response(archive));
    const chunks: Uint8Array[] = [];
    let closed = false;
    const writable = new WritableStream<Uint8Array>({
      write: (chunk) => void chunks.push(chunk),
      close: () => void (closed = true),
    });
    await api.exportVaultTo(writable);
    expect(chunks.map((chunk) => new TextDecoder().decode(chunk))).toEqual(['PK', '\u0003\u0004']);
    expect(closed).toBe(true);
    expect(new Headers(sent[0]?.init.headers).get('Authorization')).toBe(
      `Bearer ${session.noteToken}`,
    );
  });

  it('refuses a failed or bodiless response', async () => {
    const { api, reply } = setup();
    reply(() => new Response('nope', { status: 500 }));
    await expect(api.exportVaultTo(new WritableStream())).rejects.toMatchObject({
      status: 500,
      message: EXPORT_FAILED,
    });
    reply(() => new Response(null, { status: 200 }));
    await expect(api.exportVaultTo(new WritableStream())).rejects.toMatchObject({
      status: 500,
      message: EXPORT_NOT_STREAMABLE,
    });
  });
});

describe('multipart uploads', () => {
  it('sends the file as the one field "file" with its own name and type', async () => {
    const { api, reply, sent } = setup();
    reply(() => json({ url: 'upload/a.png' }));
    const file = new File(['png'], 'a.png', { type: 'image/png' });
    expect(await api.uploadImage(file)).toEqual({ url: 'upload/a.png' });
    const form = sent[0]?.init.body as FormData;
    expect(sent[0]?.url).toBe(`${PUBLIC_API}/upload`);
    expect([...form.keys()]).toEqual(['file']);
    expect(form.get('file')).toMatchObject({ name: 'a.png', type: 'image/png' });
  });

  it.each<[string, 'uploadImage' | 'importVault', () => Response, Record<string, unknown>]>([
    [
      'a rejected token',
      'uploadImage',
      () => json({ error: 'expired' }, 401),
      { status: 401, message: TOKEN_REJECTED },
    ],
    [
      'an upload failure without a message',
      'uploadImage',
      () => new Response('x', { status: 500 }),
      { status: 500, message: IMAGE_UPLOAD_FAILED },
    ],
    [
      'an upload failure with the service fields',
      'uploadImage',
      () => json({ error: 'Too large.', code: 'TOO_LARGE', needVerify: false }, 413),
      { status: 413, message: 'Too large.', code: 'TOO_LARGE', needVerify: false },
    ],
    [
      'an import with a rejected token',
      'importVault',
      () => new Response(null, { status: 401 }),
      { status: 401, message: TOKEN_REJECTED },
    ],
    [
      'an import failure',
      'importVault',
      () => new Response('bad', { status: 400 }),
      { status: 400, message: IMPORT_FAILED },
    ],
  ])('%s', async (_label, method, response, expected) => {
    const { api, reply } = setup();
    reply(response);
    const error = await api[method](new File(['x'], 'x.bin')).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject(expected);
  });
});
