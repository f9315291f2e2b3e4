// Hostile input: each gets a clear JSON error, stores nothing and leaves the service up.
import { connect } from 'node:tls';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import {
  type Account,
  call,
  createAccount,
  fileForm,
  pngBytes,
  serviceUrl,
  sync,
} from './noteClient';
import { writeZip } from './zipFiles';

let mallory: Account;

beforeAll(() => {
  mallory = createAccount();
});

afterEach(async () => {
  expect((await call(null, 'GET', '/health')).status).toBe(200);
});

async function expectNothingStored(): Promise<void> {
  expect(await sync(mallory)).toMatchObject({ notes: [], notebooks: [] });
}

function expectJsonError(
  reply: { status: number; json: unknown; text: string },
  status: number,
): void {
  expect(reply.status).toBe(status);
  expect(typeof (reply.json as { error: unknown }).error).toBe('string');
  expect(reply.text).not.toMatch(/sqlite|SELECT|INSERT|\/tmp\/|\.cpp|what\(\)/i);
}

describe('hostile input', () => {
  it.each([
    ['malformed JSON', '{"name": "x",', 400],
    ['JSON that is not an object', '["name"]', 400],
    ['a name of the wrong type', '{"name": 42, "parentId": null}', 400],
    ['a parent id that is not a UUID', '{"name": "x", "parentId": "../../etc"}', 400],
  ])('refuses %s', async (_label, body, status) => {
    const reply = await call(mallory.token, 'POST', '/notebooks', undefined, {
      headers: { 'Content-Type': 'application/json' },
      rawBody: body,
    });
    expectJsonError(reply, status);
    await expectNothingStored();
  });

  it.each([
    ['a note id that is not a UUID', { id: "1' OR '1'='1", title: '', contentMarkdown: '' }],
    ['an id with a path in it', { id: '../../notes.db', title: '', contentMarkdown: '' }],
    ['an unknown format', { title: '', contentMarkdown: '', format: 'exe' }],
  ])('refuses to create a note with %s', async (_label, body) => {
    expectJsonError(await call(mallory.token, 'POST', '/notes', body), 400);
    await expectNothingStored();
  });

  it.each([
    '/notes/not-a-uuid',
    '/notes/%2e%2e%2fsync',
    "/notes/1'%20OR%201=1",
    '/notebooks/x%00y/notes',
  ])('answers 404 for the path %s', async (path) => {
    expectJsonError(await call(mallory.token, 'GET', path), 404);
  });

  it('keeps SQL metacharacters in names as plain text', async () => {
    const name = 'Robert\'); DROP TABLE notes;-- "%_\\';
    const reply = await call(mallory.token, 'POST', '/notebooks', { name, parentId: null });
    expect(reply.status).toBe(200);
    expect((await sync(mallory)).notebooks.map((n) => n.name)).toEqual([name]);
    await call(mallory.token, 'DELETE', '/account/data');
  });

  it('ignores the file name of an upload and serves nothing outside the uploads', async () => {
    const reply = await call(mallory.token, 'POST', '/upload', undefined, {
      rawBody: fileForm(pngBytes, '../../../notes.db', 'image/png'),
    });
    expect(reply.status).toBe(200);
    expect((reply.json as { url: string }).url).toMatch(/^upload\/[A-Za-z0-9_-]+\.png$/);
    for (const path of [
      '/upload/..%2Fnotes.db',
      '/upload/../notes.db',
      '/upload/%2e%2e%2f%2e%2e%2fnotes.db',
    ]) {
      expect((await call(mallory.token, 'GET', path)).status, path).toBe(404);
    }
  });

  it.each([
    ['no boundary', 'multipart/form-data', 'x'],
    [
      'a body that ends early',
      'multipart/form-data; boundary=b',
      '--b\r\nContent-Disposition: form-data; name="file"\r\n\r\nabc',
    ],
    [
      'a part without a name',
      'multipart/form-data; boundary=b',
      '--b\r\nContent-Disposition: form-data\r\n\r\nabc\r\n--b--',
    ],
    [
      'no file field',
      'multipart/form-data; boundary=b',
      '--b\r\nContent-Disposition: form-data; name="other"\r\n\r\nabc\r\n--b--',
    ],
  ])('refuses multipart with %s', async (_label, contentType, body) => {
    const reply = await call(mallory.token, 'POST', '/upload', undefined, {
      headers: { 'Content-Type': contentType },
      rawBody: body,
    });
    expectJsonError(reply, 400);
  });

  it('refuses an oversized JSON body with 413', async () => {
    const huge = JSON.stringify({ name: 'x'.repeat(17 * 1024 * 1024), parentId: null });
    const reply = await call(mallory.token, 'POST', '/notebooks', undefined, {
      headers: { 'Content-Type': 'application/json' },
      rawBody: huge,
    });
    expectJsonError(reply, 413);
    await expectNothingStored();
  });

  it.each([
    ['a path that climbs out', [['../evil.md', 'x']] as [string, string][]],
    ['an absolute path', [['/etc/evil.md', 'x']] as [string, string][]],
    ['not a ZIP at all', null],
  ])('refuses an import with %s and stores nothing', async (_label, entries) => {
    const bytes = entries
      ? writeZip([['fine.md', 'fine'], ...entries])
      : Buffer.from('PK? not really');
    const reply = await call(mallory.token, 'POST', '/import', undefined, {
      rawBody: fileForm(bytes, 'a.zip', 'application/zip'),
    });
    expectJsonError(reply, 400);
    await expectNothingStored();
  });

  it('imports a plain ZIP of folders and Markdown files', async () => {
    const bytes = writeZip([
      ['Ideas/first.md', '# First'],
      ['Ideas/Deeper/second.txt', 'second'],
      ['top.md', 'top'],
      ['Ideas/picture.exe', 'MZ'],
    ]);
    const reply = await call(mallory.token, 'POST', '/import', undefined, {
      rawBody: fileForm(bytes, 'a.zip', 'application/zip'),
    });
    expect(reply.json).toEqual({ notebooks: 2, notes: 3, images: 0 });
    const { notes } = await sync(mallory);
    expect(notes.map((n) => [n.title, n.format]).sort()).toEqual([
      ['first', 'md'],
      ['second', 'txt'],
      ['top', 'md'],
    ]);
    await call(mallory.token, 'DELETE', '/account/data');
  });

  it('answers a malformed request line with 400 and keeps serving', async () => {
    const url = new URL(serviceUrl());
    const answer = await new Promise<string>((resolve, reject) => {
      const socket = connect(
        { host: url.hostname, port: Number(url.port), servername: url.hostname },
        () => {
          socket.write('NOT A REQUEST\r\n\r\n');
        },
      );
      let received = '';
      socket.on('data', (chunk: Buffer) => (received += chunk.toString('latin1')));
      socket.on('end', () => resolve(received));
      socket.on('close', () => resolve(received));
      socket.on('error', reject);
    });
    expect(answer).toMatch(/^HTTP\/1\.1 400/);
    expect(answer).toContain('"error"');
  });
});
