// Application frames: IVs from a base nonce and a counter, the associated data that binds a
// frame to its session, request, position and type, and the request body's chunking.
import {
  base64urlFromBytes,
  bytesFromBase64url,
  concatBytes,
  uint64,
  int64,
  uuidBytes,
} from './bytes';
import { aesGcmOpen, aesGcmSeal } from './primitives';
import { FRAME_AD_VERSION, REQUEST_CHUNK_SIZE, type FrameType } from './protocol';

/** The base nonce with its last 8 bytes XORed with the message number. */
export function messageIv(baseNonce: Uint8Array, counter: number): Uint8Array<ArrayBuffer> {
  const count = uint64(counter);
  return Uint8Array.from(baseNonce, (byte, i) => (i < 4 ? byte : byte ^ (count[i - 4] ?? 0)));
}

export interface FrameRoute {
  sessionId: string;
  sequence: number;
  type: FrameType;
  requestId: string;
}

export interface OuterFrame extends FrameRoute {
  ciphertext: string;
}

export function frameAssociatedData(route: FrameRoute): Uint8Array<ArrayBuffer> {
  return concatBytes(
    Uint8Array.of(FRAME_AD_VERSION),
    uuidBytes(route.sessionId),
    int64(route.sequence),
    Uint8Array.of(route.type),
    uuidBytes(route.requestId),
  );
}

/** The outer frame, members in wire order, carrying the inner message encrypted. */
export async function sealFrame(
  key: CryptoKey,
  baseNonce: Uint8Array,
  route: FrameRoute,
  inner: unknown,
): Promise<OuterFrame> {
  const sealed = await aesGcmSeal(
    key,
    messageIv(baseNonce, route.sequence),
    frameAssociatedData(route),
    new TextEncoder().encode(JSON.stringify(inner)),
  );
  return {
    sessionId: route.sessionId,
    sequence: route.sequence,
    type: route.type,
    requestId: route.requestId,
    ciphertext: base64urlFromBytes(sealed),
  };
}

/** The inner message as parsed JSON; a frame that does not decrypt fails with the platform's error. */
export async function openFrame(
  key: CryptoKey,
  baseNonce: Uint8Array,
  frame: OuterFrame,
): Promise<unknown> {
  const plain = await aesGcmOpen(
    key,
    messageIv(baseNonce, frame.sequence),
    frameAssociatedData(frame),
    bytesFromBase64url(frame.ciphertext),
  );
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain)) as unknown;
}

export interface RequestChunk {
  index: number;
  final: boolean;
  data: string;
}

/** An empty body sends no chunk at all. */
export function requestChunks(body: Uint8Array): RequestChunk[] {
  const chunks: RequestChunk[] = [];
  for (let offset = 0, index = 0; offset < body.length; offset += REQUEST_CHUNK_SIZE, index++) {
    const end = Math.min(offset + REQUEST_CHUNK_SIZE, body.length);
    chunks.push({
      index,
      final: end === body.length,
      data: base64urlFromBytes(body.subarray(offset, end)),
    });
  }
  return chunks;
}
