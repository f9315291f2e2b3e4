// What the service decides before it reads a body, and what it refuses to unpack: a request
// without the right token is answered from its head alone, a slow head is cut off, and an
// archive cannot unpack into more than a client could save back.
import { connect, type TLSSocket } from 'node:tls';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

import { call, createAccount, fileForm, issueToken, serviceUrl, sync } from './noteClient';
import { writeZip } from './zipFiles';

const tokens: Record<'none' | 'read' | 'write', string> = { none: '', read: '', write: '' };

beforeAll(() => {
  const account = createAccount();
  tokens.write = account.token;
  tokens.read = issueToken(account.email, 'note.read');
});

afterEach(async () => {
  expect((await call(null, 'GET', '/health')).status).toBe(200);
});

function open(): Promise<TLSSocket> {
  const url = new URL(serviceUrl());
  return new Promise((resolve, reject) => {
    const socket = connect(
      { host: url.hostname, port: Number(url.port), servername: url.hostname },
      () => resolve(socket),
    );
    socket.on('error', reject);
  });
}

// Everything the server sends until it closes the connection.
function answer(socket: TLSSocket): Promise<string> {
  return new Promise((resolve) => {
    let received = '';
    socket.on('data', (chunk: Buffer) => (received += chunk.toString('latin1')));
    socket.on('close', () => resolve(received));
    socket.on('error', () => resolve(received));
  });
}

// The first line of the server's answer, as soon as it arrives.
function statusLine(socket: TLSSocket): Promise<string> {
  return new Promise((resolve) => {
    let received = '';
    socket.on('data', (chunk: Buffer) => {
      received += chunk.toString('latin1');
      const end = received.indexOf('\r\n');
      if (end >= 0) {
        resolve(received.slice(0, end));
        socket.destroy();
      }
    });
    socket.on('close', () => resolve(received));
  });
}

describe('the head decides', () => {
  it.each([
    ['an import without a token', '/c/api/import', 'none', 512 * 1024 * 1024, 401],
    ['a note without a token', '/c/api/notes', 'none', 8 * 1024 * 1024, 401],
    ['an import with a read-only token', '/c/api/import', 'read', 100 * 1024 * 1024, 401],
    ['a note larger than any note', '/c/api/notes', 'write', 17 * 1024 * 1024, 413],
  ] as const)('answers %s before any body is sent', async (_label, path, token, length, status) => {
    const bearer = tokens[token];
    const socket = await open();
    const received = statusLine(socket);
    socket.write(
      `POST ${path} HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n` +
        (bearer ? `Authorization: Bearer ${bearer}\r\n` : '') +
        `Content-Length: ${length}\r\n\r\n`,
    );
    expect(await received).toMatch(new RegExp(`^HTTP/1\\.1 ${status} `));
  });

  it('closes a connection whose head never ends', async () => {
    const socket = await open();
    const received = answer(socket);
    socket.write('GET /c/api/health HTTP/1.1\r\nHost: localhost\r\n');
    const slowly = setInterval(() => socket.write('X-Slow: 1\r\n'), 1000);
    const started = Date.now();
    await received.finally(() => clearInterval(slowly));
    expect(Date.now() - started).toBeLessThan(30_000);
  });
});

describe('archive limits', () => {
  it.each([
    [
      'a note larger than a note can be',
      () => writeZip([['Big/huge.md', Buffer.alloc(17 * 1024 * 1024, 0x61)]], true),
      /"Big\/huge\.md".*16 MB/,
    ],
    [
      'zeros that unpack to hundreds of megabytes',
      () =>
        writeZip(
          Array.from({ length: 20 }, (_, i) => [`z${i}.md`, Buffer.alloc(15 * 1024 * 1024)]),
          true,
        ),
      /unpacks to more than 256 MB/,
    ],
  ])('refuses %s and stores nothing', async (_label, build, message) => {
    const account = createAccount();
    const bytes = build();
    expect(bytes.length).toBeLessThan(1024 * 1024);
    const reply = await call(account.token, 'POST', '/import', undefined, {
      rawBody: fileForm(bytes, 'bomb.zip', 'application/zip'),
    });
    expect(reply.status).toBe(400);
    expect((reply.json as { error: string }).error).toMatch(message);
    expect(await sync(account)).toMatchObject({ notes: [], notebooks: [] });
  });
});
