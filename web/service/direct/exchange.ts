// Carrying the one request of a session: the head and body out as sequenced, encrypted
// frames, the response back in strict order, its body streamed as the caller reads.
import { bytesFromBase64url } from './bytes';
import { openFrame, requestChunks, sealFrame, type OuterFrame } from './frames';
import type { EstablishedSession } from './handshake';
import type { DirectSocket, OuterReceiver } from './outerMessages';
import { DirectMessage, FrameType } from './protocol';

export interface DirectRequest {
  method: string;
  pathAndQuery: string;
  headers: Record<string, string>;
  body: Uint8Array;
}

const NO_BODY = new Set([101, 204, 205, 304]);

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

function responseHeaders(value: unknown): Headers {
  const headers = new Headers();
  const pairs = Array.isArray(value) ? (value as unknown[]) : Object.entries(record(value));
  for (const pair of pairs) {
    if (!Array.isArray(pair)) continue;
    const [name, text] = pair as unknown[];
    if (typeof name === 'string' && typeof text === 'string') headers.append(name, text);
  }
  return headers;
}

/** Reads frames of one request, checking routing, sequence and chunk order. */
function responseReader(session: EstablishedSession, receiver: OuterReceiver, requestId: string) {
  let sequence = 1;
  let index = 0;
  const nextFrame = async (type: FrameType): Promise<Record<string, unknown>> => {
    const frame = record(await receiver.next());
    if (
      frame.sessionId !== session.sessionId ||
      frame.requestId !== requestId ||
      frame.type !== type ||
      frame.sequence !== sequence ||
      typeof frame.ciphertext !== 'string'
    )
      throw new Error(DirectMessage.routing);
    sequence++;
    return record(
      await openFrame(session.keys.appS2c, session.keys.nonceS2c, frame as unknown as OuterFrame),
    );
  };
  return {
    head: () => nextFrame(FrameType.ResponseHead),
    async chunk(): Promise<{ bytes: Uint8Array<ArrayBuffer>; final: boolean }> {
      const chunk = await nextFrame(FrameType.ResponseChunk);
      if (chunk.index !== index) throw new Error(DirectMessage.chunkOrder);
      index++;
      const bytes =
        typeof chunk.data === 'string' ? bytesFromBase64url(chunk.data) : new Uint8Array();
      return { bytes, final: chunk.final === true };
    },
  };
}

/**
 * Sends the request and resolves with the response once its head is in. `finish` is called
 * exactly once, when the exchange is over for any reason.
 */
export async function carryRequest(
  socket: DirectSocket,
  receiver: OuterReceiver,
  session: EstablishedSession,
  request: DirectRequest,
  finish: () => void,
): Promise<Response> {
  const requestId = crypto.randomUUID();
  const { appC2s, nonceC2s } = session.keys;
  let sequence = 1;
  const send = async (type: FrameType, inner: unknown) => {
    const route = { sessionId: session.sessionId, sequence: sequence++, type, requestId };
    socket.send(JSON.stringify(await sealFrame(appC2s, nonceC2s, route, inner)));
  };

  await send(FrameType.RequestHead, {
    method: request.method,
    pathAndQuery: request.pathAndQuery,
    headers: request.headers,
    contentLength: request.body.length,
  });
  for (const chunk of requestChunks(request.body)) await send(FrameType.RequestChunk, chunk);

  const reader = responseReader(session, receiver, requestId);
  const head = await reader.head();
  const status = typeof head.status === 'number' ? head.status : 0;
  const headers = responseHeaders(head.headers);

  if (NO_BODY.has(status)) {
    while (!(await reader.chunk()).final);
    finish();
    // The platform cannot represent a 101 response; a request never asks to switch protocols.
    if (status === 101) throw new Error(DirectMessage.sessionFailed);
    return new Response(null, { status, headers });
  }

  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const { bytes, final } = await reader.chunk();
        if (bytes.length > 0) controller.enqueue(bytes);
        if (final) {
          controller.close();
          finish();
        }
      } catch (error) {
        controller.error(error);
        finish();
      }
    },
    cancel() {
      finish();
    },
  });
  return new Response(body, { status, headers });
}
