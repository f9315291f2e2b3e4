// The whole client side of a Direct request against a scripted public service and NAS.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bytesFromBase64url } from './bytes';
import { createDirectFetch } from './directSession';
import { DirectMessage, FrameType, REQUEST_CHUNK_SIZE, SESSION_PATH } from './protocol';
import {
  ACCOUNT,
  BASE_URL,
  createDirectWorld,
  type Faults,
  type Response204,
} from './testDirectPeer';

async function run(
  faults: Faults = {},
  init: RequestInit = {},
  url = `${BASE_URL}/c/notes?since=1`,
  response?: Response204,
) {
  const world = await createDirectWorld(faults, response);
  const directFetch = createDirectFetch(world.deps);
  const result = directFetch(url, init, ACCOUNT, world.noteToken, `${BASE_URL}/`);
  return { world, result };
}

/** Reads through the stream's own reader, which passes on the error that ended it. */
async function readBody(response: Response): Promise<string> {
  const reader = response.body?.getReader();
  let text = '';
  for (;;) {
    const chunk = await reader?.read();
    if (!chunk || chunk.done) return text;
    text += new TextDecoder().decode(chunk.value);
  }
}

afterEach(() => {
  vi.useRealTimers();
});

describe('directFetch', () => {
  it('carries a GET in exactly three outer messages and streams the answer', async () => {
    const { world, result } = await run(
      {},
      {
        headers: {
          Authorization: 'Bearer x',
          Cookie: 'c=1',
          Accept: 'application/json',
          'X-Trace': 'a',
        },
      },
    );
    const response = await result;
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe('text/plain');
    expect(await response.text()).toBe('hello world');

    const [socket] = world.sockets();
    expect(socket?.sent).toHaveLength(3);
    const frame = socket?.sent[2] as { type: number; sequence: number };
    expect([frame.type, frame.sequence]).toEqual([FrameType.RequestHead, 1]);
    expect(world.received.head).toEqual({
      method: 'GET',
      pathAndQuery: '/c/notes?since=1',
      headers: { accept: 'application/json', 'x-trace': 'a' },
      contentLength: 0,
    });
    expect(socket?.closed).toEqual({ code: 1000, reason: 'done' });
    expect(world.received.auth).toMatchObject({ subject: ACCOUNT, tokenJti: 'direct-jti-1' });
    const sessionProof = world.log.proofs[1];
    expect(sessionProof?.slice(0, 2)).toEqual(['GET', `https://nas.example:7445${SESSION_PATH}`]);
    expect(world.log.proofs[0]?.slice(0, 2)).toEqual([
      'POST',
      expect.stringMatching(/\/direct\/token$/),
    ]);
  });

  it('sends a body one byte over the chunk size as two chunks', async () => {
    const body = new Uint8Array(REQUEST_CHUNK_SIZE + 1).fill(7);
    const { world, result } = await run({}, { method: 'PUT', body });
    await (await result).text();
    const [socket] = world.sockets();
    const frames = (socket?.sent.slice(3) ?? []) as { sequence: number; type: number }[];
    expect(frames.map((frame) => [frame.type, frame.sequence])).toEqual([
      [2, 2],
      [2, 3],
    ]);
    const chunks = world.received.chunks as { index: number; final: boolean; data: string }[];
    expect(chunks.map((c) => [c.index, c.final, bytesFromBase64url(c.data).length])).toEqual([
      [0, false, REQUEST_CHUNK_SIZE],
      [1, true, 1],
    ]);
    expect(world.received.head).toMatchObject({
      method: 'PUT',
      contentLength: REQUEST_CHUNK_SIZE + 1,
    });
  });

  it('drains a 204 to its final chunk and returns no body', async () => {
    const { world, result } = await run({}, { method: 'DELETE' }, `${BASE_URL}/c/notes/1`, {
      status: 204,
      headers: [],
      chunks: [],
    });
    const response = await result;
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
    expect(world.sockets()[0]?.closed).toEqual({ code: 1000, reason: 'done' });
  });

  it('carries a request whose host differs only in letter case', async () => {
    const { result } = await run({}, {}, 'https://NAS.Example:7445/c/notes');
    expect((await result).status).toBe(200);
  });

  it('fetches the status keys again exactly once for an unknown kid', async () => {
    const { world, result } = await run({ kidKnownFromFetch: 2 });
    expect((await result).status).toBe(200);
    expect(world.log.jwksFetches).toBe(2);
  });

  it.each<[string, Faults, string, string?]>([
    ['instance not assigned', { instanceMissing: true }, DirectMessage.notAssigned],
    ['wrong protocol version', { protocolVersion: 1 }, DirectMessage.unsupportedProtocol],
    ['ServerHello version', { helloVersion: 3 }, DirectMessage.serverHelloMismatch],
    ['wrong signing key id', { signingKeyId: 'nas-sign-2' }, DirectMessage.serverHelloMismatch],
    ['31-byte server nonce', { serverNonceLength: 31 }, DirectMessage.serverHelloMismatch],
    ['bad server signature', { signWithOtherKey: true }, DirectMessage.handshakeSignature],
    ['DER server signature', { derSignature: true }, DirectMessage.handshakeSignature],
    ['tampered transcript field', { tamperTranscript: true }, DirectMessage.handshakeSignature],
    [
      'status token expired now',
      { statusClaims: { exp: Math.floor(Date.now() / 1000) } },
      DirectMessage.statusMismatch,
    ],
    [
      'status token wrong audience',
      { statusClaims: { aud: 'other' } },
      DirectMessage.statusMismatch,
    ],
    ['status token unknown kid', { statusKid: 'status-9' }, DirectMessage.statusSignature],
    ['Direct token without jti', { tokenWithoutJti: true }, DirectMessage.jtiMissing],
    [
      'instance epoch changed before the request',
      { statusClaims: { instance_epoch: 6 } },
      DirectMessage.statusMismatch,
    ],
  ])('refuses %s', async (_, faults, message) => {
    const { world, result } = await run(faults);
    await expect(result).rejects.toThrow(message);
    if (faults.statusKid) expect(world.log.jwksFetches).toBe(2);
    const socket = world.sockets()[0];
    if (socket) expect(socket.closed).toEqual({ code: 1000, reason: 'done' });
  });

  it.each<[string, Faults, Record<string, unknown>]>([
    [
      'response frame out of sequence',
      { responseSequenceSkip: true },
      { message: DirectMessage.routing },
    ],
    ['chunk index out of order', { chunkIndexSkip: true }, { message: DirectMessage.chunkOrder }],
    ['undecryptable frame', { corruptResponse: true }, { name: 'OperationError' }],
    [
      'session closed mid-response',
      { closeMidResponse: true },
      { message: DirectMessage.sessionClosed },
    ],
  ])('errors the body stream on %s', async (_, faults, expected) => {
    const { result } = await run(faults);
    const failure: unknown = await readBody(await result).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect({
      ...(failure as Error),
      name: (failure as Error).name,
      message: (failure as Error).message,
    }).toMatchObject(expected);
  });

  it('refuses a request to another host', async () => {
    const { result } = await run({}, {}, 'https://other.example/c/notes');
    await expect(result).rejects.toThrow(DirectMessage.wrongHostname);
  });

  it('closes with 4000 when the caller aborts while the server is answering', async () => {
    const controller = new AbortController();
    const { world, result } = await run({ holdResponse: true }, { signal: controller.signal });
    await vi.waitFor(() => expect(world.received.head).toBeDefined());
    controller.abort();
    await expect(result).rejects.toThrow(DirectMessage.aborted);
    expect(world.sockets()[0]?.closed).toEqual({ code: 4000, reason: 'request_aborted' });
  });

  it('closes with 4000 when the caller aborts while the body streams', async () => {
    const controller = new AbortController();
    const { world, result } = await run({}, { signal: controller.signal });
    const response = await result;
    controller.abort();
    await expect(readBody(response)).rejects.toThrow(DirectMessage.aborted);
    expect(world.sockets()[0]?.closed).toEqual({ code: 4000, reason: 'request_aborted' });
  });

  it.each<[string, Faults, (controller: AbortController) => void]>([
    ['the caller aborts', {}, (controller) => controller.abort()],
    ['the NAS closes the session', { closeMidResponse: true }, () => {}],
  ])('ends the exchange when %s while nobody reads the body', async (_, faults, end) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const controller = new AbortController();
    const { world, result } = await run(faults, { signal: controller.signal });
    const response = await result;
    end(controller);
    await vi.waitFor(() => expect(world.sockets()[0]?.readyState).toBe(3));
    await new Promise((settle) => setTimeout(settle));
    vi.advanceTimersByTime(30_000);
    expect(world.log.control.filter((path) => path.endsWith('/status'))).toEqual([]);
    await response.body?.cancel();
  });

  it('fails with 4003 when the instance epoch changes during the request', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { world, result } = await run({ holdResponse: true, recheckEpoch: 6 });
    await vi.waitFor(() => expect(world.received.head).toBeDefined());
    vi.advanceTimersByTime(10_000);
    await expect(result).rejects.toThrow(DirectMessage.sessionClosed);
    expect(world.sockets()[0]?.closed).toEqual({ code: 4003, reason: 'instance_status_changed' });
  });
});
