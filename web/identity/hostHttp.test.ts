import { describe, expect, it } from 'vitest';
import {
  hostInvoke,
  platformFromUserAgent,
  type HostHttp,
  type HostHttpRequest,
} from './hostBridge';
import { fetchThroughHost } from './hostHttp';

/** A host HTTP client answering with one scripted response whose body arrives in the given chunks. */
function scriptedHttp(status: number, chunks: string[], headers: [string, string][] = []) {
  const log: string[] = [];
  const opened: HostHttpRequest[] = [];
  let gate: (() => void) | undefined;
  const waitGate = () => new Promise<void>((resolve) => (gate = resolve));
  const http: HostHttp & { hold: 'send' | 'read' | undefined } = {
    hold: undefined,
    async open(request) {
      opened.push(request);
      return 7;
    },
    async send(id) {
      log.push(`send ${id}`);
      if (http.hold === 'send') await waitGate();
      return { status, statusText: 'Status', url: 'https://final.test/x', headers, bodyId: 9 };
    },
    async read(id) {
      log.push(`read ${id}`);
      if (http.hold === 'read') await waitGate();
      const chunk = chunks.shift();
      return { chunk: new TextEncoder().encode(chunk ?? ''), done: chunks.length === 0 };
    },
    async cancel(id) {
      log.push(`cancel ${id}`);
    },
    async cancelBody(id) {
      log.push(`cancelBody ${id}`);
    },
  };
  return { http, log, opened, release: () => gate?.() };
}

describe('hostFetch', () => {
  it('sends the request to the host and streams the body back as a standard response', async () => {
    const { http, opened } = scriptedHttp(201, ['par', 'ts', ''], [['X-Test', 'one']]);
    const response = await fetchThroughHost(http, 'https://api.test/notes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"a":1}',
      redirect: 'error',
      maxRedirections: 0,
    });
    expect(opened[0]).toMatchObject({
      method: 'POST',
      url: 'https://api.test/notes',
      headers: [['content-type', 'application/json']],
      maxRedirections: 0,
    });
    expect(new TextDecoder().decode(opened[0]?.body ?? undefined)).toBe('{"a":1}');
    expect([
      response.status,
      response.statusText,
      response.url,
      response.headers.get('x-test'),
    ]).toEqual([201, 'Status', 'https://final.test/x', 'one']);
    expect(await response.text()).toBe('parts');
  });

  it.each([101, 103, 204, 205, 304])('gives status %i no body', async (status) => {
    const { http, log } = scriptedHttp(status, ['never read']);
    const response = await fetchThroughHost(http, 'https://api.test/', {});
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(log).toEqual(['send 7', 'cancelBody 9']);
  });

  it('refuses a redirect response when redirects are refused', async () => {
    const { http, log } = scriptedHttp(302, [''], [['Location', 'https://elsewhere.test/']]);
    await expect(
      fetchThroughHost(http, 'https://api.test/', { redirect: 'error', maxRedirections: 0 }),
    ).rejects.toThrow(TypeError);
    expect(log).toContain('cancelBody 9');
  });

  it('cancels the request when aborted before the response arrives', async () => {
    const { http, log } = scriptedHttp(200, ['body']);
    http.hold = 'send';
    const controller = new AbortController();
    const response = fetchThroughHost(http, 'https://api.test/', { signal: controller.signal });
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort();
    await expect(response).rejects.toThrow('Request cancelled');
    expect(log).toContain('cancel 7');
  });

  it('cancels the body when aborted while it is read', async () => {
    const { http, log, release } = scriptedHttp(200, ['first', 'second']);
    const controller = new AbortController();
    const response = await fetchThroughHost(http, 'https://api.test/', {
      signal: controller.signal,
    });
    const reader = response.body?.getReader();
    expect(new TextDecoder().decode((await reader?.read())?.value)).toBe('first');
    http.hold = 'read';
    const next = reader?.read();
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort();
    await expect(next).rejects.toThrow('Request cancelled');
    release();
    expect(log).toContain('cancelBody 9');
  });

  it('refuses an already aborted signal before reaching the host', async () => {
    const { http, opened } = scriptedHttp(200, ['']);
    await expect(
      fetchThroughHost(http, 'https://api.test/', { signal: AbortSignal.abort() }),
    ).rejects.toThrow('Request cancelled');
    expect(opened).toEqual([]);
  });
});

describe('host detection', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120', true, 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit', true, 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', true, 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', true, 'unknown'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', false, 'web'],
  ])('reads %s (host %s) as %s', (userAgent, desktop, platform) => {
    expect(platformFromUserAgent(userAgent, desktop)).toBe(platform);
  });

  it('refuses host commands outside the desktop shell', async () => {
    await expect(hostInvoke('win_close')).rejects.toThrow('not running in the desktop shell');
  });
});
