// The script the desktop host places in its pages, run in a fresh document per test with a
// scripted WebKit message channel standing in for the host.
import { readFileSync } from 'node:fs';
import { fileURLToPath, URL as NodeURL } from 'node:url';
import { JSDOM, VirtualConsole } from 'jsdom';
import { describe, expect, it } from 'vitest';

const source = readFileSync(
  fileURLToPath(new NodeURL('./host-interface.js', import.meta.url)),
  'utf8',
);

type Message = Record<string, unknown>;
type Answer = (message: Message) => unknown;

interface HostShape {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
  http: {
    open(request: {
      method: string;
      url: string;
      headers: [string, string][];
      body: Uint8Array | null;
      maxRedirections: number;
    }): Promise<unknown>;
    send(id: number): Promise<unknown>;
    read(bodyId: number): Promise<{ chunk: Uint8Array; done: boolean }>;
    cancel(id: number): Promise<void>;
    cancelBody(bodyId: number): Promise<void>;
  };
}

// A page with the script in it. `answer` plays the host: its value resolves the message's
// promise, a thrown value rejects it.
function page(answer: Answer = () => null, html = '') {
  // Errors the page reports (a throwing event handler) are kept instead of printed.
  const reported: string[] = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => reported.push(error.message));
  const dom = new JSDOM(`<!doctype html><html><body>${html}</body></html>`, {
    runScripts: 'outside-only',
    virtualConsole,
  });
  const messages: Message[] = [];
  const fetched: string[] = [];
  const window = dom.window as unknown as Record<string, unknown> & typeof dom.window;
  window.webkit = {
    messageHandlers: {
      korvoHost: {
        postMessage(text: string) {
          const message = JSON.parse(text) as Message;
          messages.push(message);
          return new Promise((resolve) => resolve(answer(message)));
        },
      },
    },
  };
  let bodyChunks: Uint8Array[] = [];
  let bodyCancelled = false;
  window.fetch = (url: RequestInfo | URL) => {
    fetched.push(String(url));
    let index = 0;
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        const chunk = bodyChunks[index++];
        if (chunk) controller.enqueue(chunk);
        else controller.close();
      },
      cancel() {
        bodyCancelled = true;
      },
    });
    return Promise.resolve(new Response(stream));
  };
  dom.window.eval(source);
  return {
    dom,
    messages,
    fetched,
    reported,
    host: window.__KORVO_HOST__ as HostShape,
    setBody(chunks: Uint8Array[]) {
      bodyChunks = chunks;
    },
    bodyCancelled: () => bodyCancelled,
    // What the host runs to deliver an event: see EventHub::emit.
    deliver(event: string, handlers: number[], payload: unknown) {
      dom.window.eval(
        `window.__KORVO_HOST_DELIVER__(${JSON.stringify({ event, handlers, payload })});`,
      );
    },
  };
}

describe('drag region', () => {
  const marker = 'data-korvo-drag-region';
  // [what it shows, markup (the pressed element has id "p"), click count, expected message]
  const cases: [string, string, number, string | null][] = [
    ['bar background, one press', `<div ${marker} id="p"></div>`, 1, 'drag.start'],
    ['bar background, double press', `<div ${marker} id="p"></div>`, 2, 'win_toggle_maximize'],
    ['marker "true"', `<div ${marker}="true" id="p"></div>`, 1, 'drag.start'],
    ['child of an empty marker', `<div ${marker}><span id="p">KorvoNote</span></div>`, 1, null],
    ['child of "true"', `<div ${marker}="true"><span id="p">x</span></div>`, 1, null],
    ['child of "deep"', `<div ${marker}="deep"><span id="p">x</span></div>`, 1, 'drag.start'],
    [
      '"false" inside "deep"',
      `<div ${marker}="deep"><p ${marker}="false" id="p"></p></div>`,
      1,
      null,
    ],
    ['button', `<div ${marker}="deep"><button><span id="p">x</span></button></div>`, 1, null],
    ['link', `<div ${marker}="deep"><a href="#" id="p">x</a></div>`, 1, null],
    ['input', `<div ${marker}="deep"><input id="p"></div>`, 1, null],
    ['label', `<div ${marker}="deep"><label id="p">x</label></div>`, 1, null],
    [
      'summary',
      `<div ${marker}="deep"><details><summary id="p">x</summary></details></div>`,
      1,
      null,
    ],
    ['content-editable', `<div ${marker}="deep"><div contenteditable id="p"></div></div>`, 1, null],
    [
      'content-editable "false"',
      `<div ${marker}="deep"><div contenteditable="false" id="p"></div></div>`,
      1,
      'drag.start',
    ],
    ['tab-index 0', `<div ${marker}="deep"><div tabindex="0" id="p"></div></div>`, 1, null],
    [
      'tab-index -1',
      `<div ${marker}="deep"><div tabindex="-1" id="p"></div></div>`,
      1,
      'drag.start',
    ],
    ['role tab', `<div ${marker}="deep"><div role="tab" id="p"></div></div>`, 1, null],
    ['role switch', `<div ${marker}="deep"><div role="switch" id="p"></div></div>`, 2, null],
    [
      'role presentation',
      `<div ${marker}="deep"><div role="presentation" id="p"></div></div>`,
      1,
      'drag.start',
    ],
    ['a marked button drags', `<button ${marker} id="p">x</button>`, 1, 'drag.start'],
    ['no marker at all', `<div><span id="p">x</span></div>`, 1, null],
    [
      'svg icon in "deep"',
      `<div ${marker}="deep"><svg><rect id="p"></rect></svg></div>`,
      1,
      'drag.start',
    ],
    ['svg icon in an empty marker', `<div ${marker}><svg id="p"></svg></div>`, 1, null],
    ['triple press', `<div ${marker} id="p"></div>`, 3, null],
  ];

  it.each(cases)('%s', async (_label, html, clicks, expected) => {
    const { dom, messages } = page(() => null, html);
    let pageHeard = false;
    dom.window.document.addEventListener('mousedown', () => (pageHeard = true));
    const press = new dom.window.MouseEvent('mousedown', {
      button: 0,
      detail: clicks,
      bubbles: true,
      cancelable: true,
    });
    dom.window.document.getElementById('p')?.dispatchEvent(press);
    await Promise.resolve();

    const sent = messages.map((m) => (m.kind === 'invoke' ? m.command : m.kind));
    expect(sent).toEqual(expected === null ? [] : [expected]);
    // A drag press is the window's alone: no default action, no page handler.
    expect(press.defaultPrevented).toBe(expected !== null);
    expect(pageHeard).toBe(expected === null);
  });

  it('ignores every button but the primary one', () => {
    const { dom, messages } = page(() => null, `<div ${marker} id="p"></div>`);
    const press = new dom.window.MouseEvent('mousedown', { button: 2, detail: 1, bubbles: true });
    dom.window.document.getElementById('p')?.dispatchEvent(press);
    expect(messages).toEqual([]);
  });
});

describe('messages and replies', () => {
  it('is placed only where the host channel exists, and cannot be replaced', () => {
    const plain = new JSDOM('<!doctype html>', { runScripts: 'outside-only' });
    plain.window.eval(source);
    expect((plain.window as unknown as Record<string, unknown>).__KORVO_HOST__).toBeUndefined();

    const { dom, host } = page();
    dom.window.eval('window.__KORVO_HOST__ = { invoke() {} };');
    expect((dom.window as unknown as Record<string, unknown>).__KORVO_HOST__).toBe(host);
  });

  it('sends commands and settles with the host reply or its refusal text', async () => {
    const { dom, host, messages } = page((message) => {
      if (message.command === 'win_is_maximized') return true;
      if (message.command === 'auth_open') throw new Error('invalid authorization URL');
      throw 'unknown command: nope';
    });
    await expect(host.invoke('win_is_maximized')).resolves.toBe(true);
    await expect(host.invoke('auth_open', { authorizeUrl: 'x' })).rejects.toThrow(
      'invalid authorization URL',
    );
    const refused = host.invoke('nope', {});
    await expect(refused).rejects.toBeInstanceOf(dom.window.Error);
    await expect(refused).rejects.toThrow('unknown command: nope');
    expect(messages).toEqual([
      { kind: 'invoke', command: 'win_is_maximized', args: {} },
      { kind: 'invoke', command: 'auth_open', args: { authorizeUrl: 'x' } },
      { kind: 'invoke', command: 'nope', args: {} },
    ]);
  });

  it('delivers events to the subscribed handlers until they unsubscribe', async () => {
    const { host, messages, deliver, reported } = page();
    const heard: string[] = [];
    const offCallback = await host.listen('korvo-auth-callback', (p) => heard.push(`a:${p}`));
    await host.listen('korvo-auth-callback', () => {
      throw new Error('a failing handler');
    });
    await host.listen('korvo-auth-callback', (p) => heard.push(`c:${p}`));
    await host.listen('korvo-auth-cancelled', (p) => heard.push(`d:${p}`));
    expect(messages).toEqual([
      { kind: 'listen', event: 'korvo-auth-callback', handler: 1 },
      { kind: 'listen', event: 'korvo-auth-callback', handler: 2 },
      { kind: 'listen', event: 'korvo-auth-callback', handler: 3 },
      { kind: 'listen', event: 'korvo-auth-cancelled', handler: 4 },
    ]);

    // An id of another event's handler is not a subscription to this one.
    const payload = 'app.korvonote://auth/callback?q="</script>\u2028';
    deliver('korvo-auth-callback', [1, 2, 3, 4], payload);
    expect(heard).toEqual([`a:${payload}`, `c:${payload}`]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(reported.join()).toContain('a failing handler');

    await offCallback();
    await offCallback();
    deliver('korvo-auth-callback', [1, 3], 'again');
    expect(heard).toEqual([`a:${payload}`, `c:${payload}`, 'c:again']);
    expect(messages.slice(4)).toEqual([
      { kind: 'unlisten', event: 'korvo-auth-callback', handler: 1 },
    ]);
  });

  it('keeps no handler when the host refuses the subscription', async () => {
    const { host, deliver } = page(() => {
      throw 'the call cannot be attributed to a window';
    });
    const heard: unknown[] = [];
    await expect(host.listen('e', (p) => heard.push(p))).rejects.toThrow(
      'the call cannot be attributed to a window',
    );
    deliver('e', [1], 'x');
    expect(heard).toEqual([]);
  });
});

describe('HTTP channel', () => {
  const head = { status: 200, statusText: 'OK', url: 'https://a.test/', headers: [], bodyId: 7 };

  it('sends the request body as base64 and streams the response body from the private scheme', async () => {
    const t = page((message) => (message.kind === 'http.open' ? 7 : head));
    const body = Uint8Array.from({ length: 70000 }, (_, i) => i % 256);
    await expect(
      t.host.http.open({
        method: 'POST',
        url: 'https://a.test/',
        headers: [['content-type', 'application/octet-stream']],
        body,
        maxRedirections: 0,
      }),
    ).resolves.toBe(7);
    const sentBody = (t.messages[0] as { body: string }).body;
    expect(Uint8Array.from(Buffer.from(sentBody, 'base64'))).toEqual(body);
    await expect(t.host.http.send(7)).resolves.toEqual(head);

    t.setBody([Uint8Array.of(1, 2), Uint8Array.of(3)]);
    const parts: number[][] = [];
    for (;;) {
      const { chunk, done } = await t.host.http.read(7);
      parts.push([...chunk]);
      if (done) break;
    }
    expect(parts).toEqual([[1, 2], [3], []]);
    expect(t.fetched).toEqual(['korvo://localhost/__host/http/7']);
    expect(t.messages.map((m) => m.kind)).toEqual(['http.open', 'http.send']);
  });

  it('reads a small body that came with its head without a request of its own', async () => {
    const t = page(() => ({ ...head, body: Buffer.from([0, 255, 16]).toString('base64') }));
    await expect(t.host.http.send(7)).resolves.toEqual(head);
    const { chunk, done } = await t.host.http.read(7);
    expect([[...chunk], done]).toEqual([[0, 255, 16], true]);
    expect(t.fetched).toEqual([]);
  });

  it('cancelling a body stops its stream and tells the host', async () => {
    const t = page(() => null);
    t.setBody([Uint8Array.of(1), Uint8Array.of(2)]);
    await t.host.http.read(3);
    await t.host.http.cancelBody(3);
    await t.host.http.cancel(4);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(t.bodyCancelled()).toBe(true);
    expect(t.messages).toEqual([
      { kind: 'http.cancelBody', id: 3 },
      { kind: 'http.cancel', id: 4 },
    ]);
  });

  it('refusals reject with the host text', async () => {
    const t = page(() => {
      throw new Error('URL is outside the host HTTP scope');
    });
    await expect(
      t.host.http.open({
        method: 'GET',
        url: 'http://a.test/',
        headers: [],
        body: null,
        maxRedirections: 0,
      }),
    ).rejects.toThrow('URL is outside the host HTTP scope');
    expect(t.messages[0]).toMatchObject({ kind: 'http.open', body: null, maxRedirections: 0 });
  });
});
