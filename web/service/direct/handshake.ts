// The authenticated handshake: the instance proves its registered identity by signing the
// transcript, both sides derive the session keys, and the client proves its token inside
// the encrypted channel before any request travels.
import type { DirectInstance } from '../directInstances';
import { base64urlFromBytes, bytesFromBase64url, utf8, uuidBytes } from './bytes';
import { deriveSessionSecrets, importSessionKeys, type SessionKeys } from './keySchedule';
import type { DirectSocket, OuterReceiver } from './outerMessages';
import {
  aesGcmOpen,
  aesGcmSeal,
  ecdhAgree,
  importEcdsaPublicKey,
  sha256,
  type P256Jwk,
} from './primitives';
import { DIRECT_PROTOCOL_VERSION, DirectMessage, SESSION_PATH } from './protocol';
import { acceptanceInput, handshakeTranscript } from './transcript';
import { verifyEs256 } from './primitives';

export interface HandshakeParams {
  instance: DirectInstance;
  accountId: string;
  accessToken: string;
  tokenJti: string;
  instanceStatus: string;
  thumbprint: string;
  createDpopProof(
    method: string,
    url: string,
    options: { nonce: string; accessToken: string },
  ): Promise<string>;
}

export interface EstablishedSession {
  sessionId: string;
  keys: SessionKeys;
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

function p256(value: unknown): P256Jwk | undefined {
  const { kty, crv, x, y } = record(value);
  return kty === 'EC' && crv === 'P-256' && typeof x === 'string' && typeof y === 'string'
    ? { x, y }
    : undefined;
}

function decodeOr(encoded: unknown, message: string): Uint8Array<ArrayBuffer> {
  try {
    if (typeof encoded === 'string') return bytesFromBase64url(encoded);
  } catch {
    // falls through to the step's own message
  }
  throw new Error(message);
}

export async function runHandshake(
  socket: DirectSocket,
  receiver: OuterReceiver,
  params: HandshakeParams,
): Promise<EstablishedSession> {
  const { instance } = params;
  const { identity } = instance;
  const ephemeral = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, false, [
    'deriveBits',
  ])) as CryptoKeyPair;
  const clientKey = p256(await crypto.subtle.exportKey('jwk', ephemeral.publicKey));
  if (!clientKey) throw new Error(DirectMessage.notP256);
  const clientNonce = crypto.getRandomValues(new Uint8Array(32));

  socket.send(
    JSON.stringify({
      version: DIRECT_PROTOCOL_VERSION,
      instanceId: instance.id,
      instanceEpoch: instance.epoch,
      hostname: instance.hostname,
      nasKeyVersion: identity.keyVersion,
      clientEphemeralKey: { kty: 'EC', crv: 'P-256', x: clientKey.x, y: clientKey.y },
      clientNonce: base64urlFromBytes(clientNonce),
    }),
  );

  const hello = record(await receiver.next());
  const serverKey = p256(hello.serverEphemeralKey);
  const serverNonceText = hello.serverNonce;
  const serverNonce = decodeOr(serverNonceText, DirectMessage.serverHelloMismatch);
  if (
    hello.version !== DIRECT_PROTOCOL_VERSION ||
    hello.signingKeyId !== identity.signingKeyId ||
    serverNonce.length !== 32 ||
    typeof serverNonceText !== 'string' ||
    !serverKey
  )
    throw new Error(DirectMessage.serverHelloMismatch);

  const transcript = handshakeTranscript({
    instanceId: instance.id,
    instanceEpoch: instance.epoch,
    hostname: instance.hostname,
    nasKeyVersion: identity.keyVersion,
    clientEphemeralKey: clientKey,
    clientNonce,
    serverEphemeralKey: serverKey,
    serverNonce,
    signingKeyId: identity.signingKeyId,
  });
  const signingKey = await importEcdsaPublicKey(identity.signingKey);
  const signature = decodeOr(hello.signature, DirectMessage.handshakeSignature);
  if (!(await verifyEs256(signingKey, signature, transcript)))
    throw new Error(DirectMessage.handshakeSignature);

  const transcriptHash = await sha256(transcript);
  const keys = await importSessionKeys(
    await deriveSessionSecrets(
      await ecdhAgree(ephemeral.privateKey, identity.agreementKey),
      await ecdhAgree(ephemeral.privateKey, serverKey),
      transcriptHash,
    ),
  );

  const dpopProof = await params.createDpopProof(
    'GET',
    `https://${instance.hostname}${SESSION_PATH}`,
    {
      nonce: serverNonceText,
      accessToken: params.accessToken,
    },
  );
  const auth = JSON.stringify({
    accessToken: params.accessToken,
    dpopProof,
    subject: params.accountId,
    tokenJti: params.tokenJti,
    dpopThumbprint: params.thumbprint,
    statusJws: params.instanceStatus,
    transcriptHash: base64urlFromBytes(transcriptHash),
  });
  const sealed = await aesGcmSeal(
    keys.handshakeC2s,
    keys.handshakeNonceC2s,
    transcriptHash,
    utf8(auth),
  );
  socket.send(JSON.stringify({ ciphertext: base64urlFromBytes(sealed) }));

  const acceptMessage = record(await receiver.next());
  const opened = await aesGcmOpen(
    keys.handshakeS2c,
    keys.handshakeNonceS2c,
    transcriptHash,
    decodeOr(acceptMessage.ciphertext, DirectMessage.acceptanceSignature),
  );
  let accept: Record<string, unknown>;
  try {
    accept = record(JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(opened)));
  } catch {
    throw new Error(DirectMessage.acceptanceSignature);
  }
  const input = acceptanceInput(transcript, params.accountId, params.tokenJti, params.thumbprint);
  const accepted =
    accept.transcriptHash === base64urlFromBytes(await sha256(input)) &&
    (await verifyEs256(
      signingKey,
      decodeOr(accept.nasSignature, DirectMessage.acceptanceSignature),
      input,
    ));
  if (!accepted) throw new Error(DirectMessage.acceptanceSignature);
  if (typeof accept.sessionId !== 'string') throw new Error(DirectMessage.uuidInvalid);
  // Every frame's associated data carries the session id's bytes: refuse a bad one now.
  uuidBytes(accept.sessionId);
  return { sessionId: accept.sessionId, keys };
}
