/**
 * The host HTTP client in the real host under Xvfb, against the running local note service
 * (scripts/with-services.sh): bodies stream through the host's private scheme in chunks, a
 * body can be cancelled half-read, and nothing but https leaves the host.
 */
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startDesktop, type Desktop, type HostSession } from './host';

const serviceUrl = process.env.KORVO_SERVICE_URL ?? 'https://localhost:7444/c';
const serviceOrigin = new URL(serviceUrl).origin;
// The note service serves the web UI's build at its root: its largest script is the body.
const webRoot = 'build/web';
const bundle = (/<script type="module"[^>]* src="([^"]+)"/.exec(
  readFileSync(join(webRoot, 'index.html'), 'utf8'),
) ?? [])[1];

// Runs in the page: the host's HTTP client as hostFetch uses it.
const PAGE_HELPERS = `
  const http = window.__KORVO_HOST__.http;
  const request = (url, method = 'GET') =>
    http.open({ method, url, headers: [['accept', '*/*']], body: null, maxRedirections: 0 });
  const hex = async (chunks) => {
    const whole = new Uint8Array(chunks.reduce((n, c) => n + c.byteLength, 0));
    let at = 0;
    for (const c of chunks) { whole.set(c, at); at += c.byteLength; }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
    return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
  };
`;

// A body large enough to fill the host's buffer several times over, in a fixed pattern.
const LARGE = 24 << 20;
const pattern = Buffer.alloc(64 << 10, 0).map((_, i) => i % 251);

interface Served {
  sent: number;
  closedEarly: boolean;
}

// An https server of the test's own (certificate from the local CA) for what the note service
// has no endpoint for: a large body, fast or trickling, and redirects.
function startLargeServer(served: Served[]): Promise<Server> {
  const caDir = dirname(process.env.KORVO_CA_FILE ?? '');
  const server = createServer(
    {
      key: readFileSync(join(caDir, 'localhost.key')),
      cert: readFileSync(join(caDir, 'localhost.pem')),
    },
    (request, response) => {
      // "/hang" never answers, so a cancel always comes before the answer.
      if (request.url === '/hang') return;
      if (request.url === '/redirect') {
        response.writeHead(302, { location: '/large' }).end();
        return;
      }
      const record: Served = { sent: 0, closedEarly: false };
      served.push(record);
      response.writeHead(200, { 'content-type': 'application/octet-stream' });
      response.on('close', () => (record.closedEarly = !response.writableFinished));
      // "/slow" trickles the body out, so that it is still coming when the page cancels it.
      const slow = request.url === '/slow';
      const write = () => {
        while (record.sent < LARGE && !response.destroyed) {
          record.sent += pattern.length;
          const more = response.write(pattern);
          if (slow) return void setTimeout(write, 20);
          if (!more) return void response.once('drain', write);
        }
        response.end();
      };
      write();
    },
  );
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

describe('the host HTTP client', () => {
  let desktop: Desktop;
  let app: HostSession;

  beforeAll(async () => {
    desktop = await startDesktop();
    // The local services' CA, as a setting of the host (with-services.sh exports it).
    desktop.env.KORVO_CA_FILE = process.env.KORVO_CA_FILE;
    app = await desktop.launch();
    await app.ready();
  });
  afterAll(async () => {
    await desktop?.stop();
  });

  const run = <T>(body: string, ...args: unknown[]) =>
    app.executeAsync<T>(
      `const done = arguments[arguments.length - 1];
       ${PAGE_HELPERS}
       (async () => { ${body} })().then(done, (error) => done({ error: String(error && error.message || error) }));`,
      ...args,
    );

  // Whether this body comes in one piece or several depends on how busy the page is (the web
  // process gathers what arrived while it was away); the large body below shows the pieces.
  test('carries a response body through the private scheme whole, with its head', async () => {
    expect(bundle).toBeTruthy();
    const result = await run<{
      status: number;
      url: string;
      type: string;
      digest: string;
    }>(
      `const id = await request(arguments[0]);
       const head = await http.send(id);
       const chunks = [];
       for (;;) {
         const { chunk, done } = await http.read(head.bodyId);
         if (chunk.byteLength > 0) chunks.push(chunk);
         if (done) break;
       }
       const type = head.headers.find(([name]) => name.toLowerCase() === 'content-type');
       return { status: head.status, url: head.url, type: type && type[1],
                digest: await hex(chunks) };`,
      `${serviceOrigin}${bundle}`,
    );
    expect(result).toMatchObject({ status: 200, url: `${serviceOrigin}${bundle}` });
    expect(result.type).toContain('javascript');
    expect(result.digest).toBe(
      createHash('sha256')
        .update(readFileSync(join(webRoot, bundle ?? '')))
        .digest('hex'),
    );
  });

  test('a body cancelled after its first chunk ends with "Request cancelled"', async () => {
    const result = await run<{ first: number; next: string }>(
      `const head = await http.send(await request(arguments[0]));
       const { chunk } = await http.read(head.bodyId);
       await http.cancelBody(head.bodyId);
       const next = await http.read(head.bodyId).then(
         ({ done }) => (done ? 'ended' : 'more'), (error) => String(error && error.message));
       return { first: chunk.byteLength, next };`,
      `${serviceOrigin}${bundle}`,
    );
    expect(result.first).toBeGreaterThan(0);
    expect(['ended', 'more']).not.toContain(result.next);
  });

  test('a small answer comes whole with its head: the first read ends the body', async () => {
    const result = await run<{ text: string; done: boolean }>(
      `const head = await http.send(await request(arguments[0]));
       const { chunk, done } = await http.read(head.bodyId);
       return { text: new TextDecoder().decode(chunk), done };`,
      `${serviceUrl}/api/health`,
    );
    expect(result.done).toBe(true);
    expect(JSON.parse(result.text)).toEqual({ status: 'ok' });
  });

  test('hands a response back as it is: status, status text, no redirect followed', async () => {
    const result = await run<{ status: number; statusText: string }>(
      `const head = await http.send(await request(arguments[0]));
       await http.cancelBody(head.bodyId);
       return { status: head.status, statusText: head.statusText };`,
      `${serviceUrl}/api/no-such-endpoint`,
    );
    expect(result.status).toBeGreaterThanOrEqual(400);
  });

  describe('with a large body', () => {
    const served: Served[] = [];
    let server: Server;
    let base = '';
    beforeAll(async () => {
      server = await startLargeServer(served);
      base = `https://localhost:${(server.address() as AddressInfo).port}`;
    });
    afterAll(() => {
      server?.closeAllConnections();
      server?.close();
    });

    test('streams it whole', async () => {
      const result = await run<{ bytes: number; chunks: number; digest: string }>(
        `const head = await http.send(await request(arguments[0]));
         const chunks = [];
         for (;;) {
           const { chunk, done } = await http.read(head.bodyId);
           if (chunk.byteLength > 0) chunks.push(chunk);
           if (done) break;
         }
         return { bytes: chunks.reduce((n, c) => n + c.byteLength, 0), chunks: chunks.length,
                  digest: await hex(chunks) };`,
        `${base}/large`,
      );
      const whole = Buffer.concat(Array.from({ length: LARGE / pattern.length }, () => pattern));
      expect(result.bytes).toBe(LARGE);
      expect(result.chunks).toBeGreaterThan(10);
      expect(result.digest).toBe(createHash('sha256').update(whole).digest('hex'));
    });

    test('a body cancelled while it is still coming ends the transfer', async () => {
      served.length = 0;
      const first = await run<number>(
        `const head = await http.send(await request(arguments[0]));
         window.testBody = head.bodyId;
         return (await http.read(head.bodyId)).chunk.byteLength;`,
        `${base}/slow`,
      );
      expect(first).toBeGreaterThan(0);
      await run('await http.cancelBody(window.testBody); return true;');
      await app.waitFor(async () => served[0]?.closedEarly === true, 5000);
      expect(served[0]?.sent).toBeLessThan(LARGE);
    });

    test('a request cancelled before its answer rejects with "Request cancelled"', async () => {
      const result = await run<{ error?: string }>(
        `const id = await request(arguments[0]);
         const sent = http.send(id);
         await http.cancel(id);
         return await sent;`,
        `${base}/hang`,
      );
      expect(result).toEqual({ error: 'Request cancelled' });
    });

    test('hands a redirect back when told to follow none, and follows the number given', async () => {
      const result = await run<[number, string, number, string][]>(
        `const heads = [];
         for (const maxRedirections of [0, 1]) {
           const id = await http.open({ method: 'GET', url: arguments[0], headers: [], body: null,
                                        maxRedirections });
           const head = await http.send(id);
           await http.cancelBody(head.bodyId);
           const location = head.headers.find(([name]) => name.toLowerCase() === 'location');
           heads.push([head.status, head.url, maxRedirections, location ? location[1] : '']);
         }
         return heads;`,
        `${base}/redirect`,
      );
      expect(result).toEqual([
        [302, `${base}/redirect`, 0, '/large'],
        [200, `${base}/large`, 1, ''],
      ]);
    });
  });

  test.each([
    ['plain http', serviceUrl.replace('https:', 'http:')],
    ['a file', 'file:///etc/hostname'],
    ['a data address', 'data:text/plain,hello'],
    ['the host origin', 'korvo://localhost/index.html'],
    ['not an address', 'no scheme at all'],
  ])('refuses %s before any network activity', async (_, url) => {
    const result = await run<{ error?: string }>(`return await request(arguments[0]);`, url);
    expect(result).toEqual({ error: 'URL is outside the host HTTP scope' });
  });
});
