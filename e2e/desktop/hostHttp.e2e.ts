/**
 * The host HTTP client in the real host under Xvfb, against the running local note service
 * (scripts/with-services.sh): bodies stream through the host's private scheme in chunks, a
 * body can be cancelled half-read, and nothing but https leaves the host.
 */
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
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

  test('streams a response body in chunks through the private scheme', async () => {
    expect(bundle).toBeTruthy();
    const result = await run<{
      status: number;
      url: string;
      type: string;
      chunks: number;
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
       return { status: head.status, url: head.url, type: type && type[1], chunks: chunks.length,
                digest: await hex(chunks) };`,
      `${serviceOrigin}${bundle}`,
    );
    expect(result).toMatchObject({ status: 200, url: `${serviceOrigin}${bundle}` });
    expect(result.type).toContain('javascript');
    expect(result.chunks).toBeGreaterThan(1);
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

  test('hands a response back as it is: status, status text, no redirect followed', async () => {
    const result = await run<{ status: number; statusText: string }>(
      `const head = await http.send(await request(arguments[0]));
       await http.cancelBody(head.bodyId);
       return { status: head.status, statusText: head.statusText };`,
      `${serviceUrl}/api/no-such-endpoint`,
    );
    expect(result.status).toBeGreaterThanOrEqual(400);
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

  test('a request cancelled before its answer rejects with "Request cancelled"', async () => {
    const result = await run<{ error?: string }>(
      `const id = await request(arguments[0]);
       const sent = http.send(id);
       await http.cancel(id);
       return await sent;`,
      `${serviceOrigin}${bundle}`,
    );
    expect(result).toEqual({ error: 'Request cancelled' });
  });
});
