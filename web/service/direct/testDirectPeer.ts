// A scripted Direct world for the channel's unit tests: the public service's control
// endpoints and a NAS that runs the server side of the handshake with Web Crypto, with
// switches that make either side misbehave.
import type { InstallationKey } from '../../identity/installationKey';
import { jwkThumbprint } from '../../identity/installationKey';
import { base64urlFromBytes, bytesFromBase64url, utf8 } from './bytes';
import { openFrame, sealFrame, type OuterFrame } from './frames';
import { deriveSessionSecrets, importSessionKeys, type SessionKeys } from './keySchedule';
import { aesGcmOpen, aesGcmSeal, ecdhAgree, sha256 } from './primitives';
import { FrameType, STATUS_AUDIENCE, STATUS_TOKEN_TYPE } from './protocol';
import { createStatusKeySet } from './statusKeys';
import { acceptanceInput, handshakeTranscript } from './transcript';
import type { DirectChannelDeps } from './directSession';

export const ACCOUNT = 'account-1';
export const INSTANCE_ID = '6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5';
export const HOSTNAME = 'nas.example:7445';
export const BASE_URL = `https://${HOSTNAME}`;
export const SESSION_ID = 'a1b2c3d4-e5f6-4789-8abc-def012345678';

export interface Faults {
  instanceMissing?: boolean;
  protocolVersion?: number;
  helloVersion?: number;
  signingKeyId?: string;
  serverNonceLength?: number;
  signWithOtherKey?: boolean;
  derSignature?: boolean;
  /** Signs a transcript whose hostname differs from the one the client sent. */
  tamperTranscript?: boolean;
  statusClaims?: Record<string, unknown>;
  statusKid?: string;
  /** The kid becomes known to the key set only from this fetch on (1-based). */
  kidKnownFromFetch?: number;
  responseSequenceSkip?: boolean;
  chunkIndexSkip?: boolean;
  corruptResponse?: boolean;
  closeMidResponse?: boolean;
  /** Epoch the status endpoint answers with during the request. */
  recheckEpoch?: number;
  holdResponse?: boolean;
  tokenWithoutJti?: boolean;
}

export interface Response204 {
  status: number;
  headers: [string, string][];
  chunks: Uint8Array[];
}

function jwt(header: unknown, claims: unknown, signature = 'c2ln'): string {
  return `${base64urlFromBytes(utf8(JSON.stringify(header)))}.${base64urlFromBytes(utf8(JSON.stringify(claims)))}.${signature}`;
}

async function ecdsaPair() {
  return (await crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, [
    'sign',
    'verify',
  ])) as CryptoKeyPair;
}

async function publicXy(key: CryptoKey) {
  const { x, y } = await crypto.subtle.exportKey('jwk', key);
  return { kty: 'EC' as const, crv: 'P-256' as const, x: x ?? '', y: y ?? '' };
}

async function sign(key: CryptoKey, data: Uint8Array<ArrayBuffer>) {
  return new Uint8Array(await crypto.subtle.sign({ name: 'ECDSA', hash: 'SHA-256' }, key, data));
}

function derOf(raw: Uint8Array): Uint8Array<ArrayBuffer> {
  const integer = (half: Uint8Array) => {
    let bytes = Array.from(half);
    while (bytes.length > 1 && bytes[0] === 0) bytes = bytes.slice(1);
    if ((bytes[0] ?? 0) & 0x80) bytes = [0, ...bytes];
    return [0x02, bytes.length, ...bytes];
  };
  const body = [...integer(raw.subarray(0, 32)), ...integer(raw.subarray(32))];
  return Uint8Array.from([0x30, body.length, ...body]);
}

export class FakeSocket extends EventTarget {
  readyState = 0;
  readonly sent: unknown[] = [];
  closed: { code: number; reason: string } | undefined;
  constructor(private readonly peer: (socket: FakeSocket, message: unknown) => void) {
    super();
    setTimeout(() => {
      if (this.readyState !== 0) return;
      this.readyState = 1;
      this.dispatchEvent(new Event('open'));
    });
  }
  send(data: string) {
    const message: unknown = JSON.parse(data);
    this.sent.push(message);
    this.peer(this, message);
  }
  close(code = 1000, reason = '') {
    if (this.readyState >= 2) return;
    this.closed = { code, reason };
    this.readyState = 3;
    setTimeout(() => this.dispatchEvent(new Event('close')));
  }
  /** The server's side of sending. */
  deliver(message: unknown) {
    if (this.readyState !== 1) return;
    this.dispatchEvent(new MessageEvent('message', { data: JSON.stringify(message) }));
  }
  serverClose() {
    this.readyState = 3;
    this.dispatchEvent(new Event('close'));
  }
}

export async function createDirectWorld(faults: Faults = {}, response?: Response204) {
  const statusKey = await ecdsaPair();
  const nasSigning = await ecdsaPair();
  const otherSigning = await ecdsaPair();
  const agreement = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
    'deriveBits',
  ])) as CryptoKeyPair;
  const installation = await ecdsaPair();
  const installationJwk = await publicXy(installation.publicKey);
  const key: InstallationKey = {
    privateKey: installation.privateKey,
    publicJwk: installationJwk,
    thumbprint: await jwkThumbprint(installationJwk),
  };
  const identity = {
    keyVersion: 3,
    signingKeyId: 'nas-sign-1',
    agreementKeyId: 'nas-agree-1',
    signingKey: await publicXy(nasSigning.publicKey),
    agreementKey: await publicXy(agreement.publicKey),
  };
  const epoch = 5;
  const kid = 'status-1';
  const statusToken = async (claims: Record<string, unknown> = {}, tokenKid = kid) => {
    const header = base64urlFromBytes(
      utf8(JSON.stringify({ alg: 'ES256', typ: STATUS_TOKEN_TYPE, kid: tokenKid })),
    );
    const payload = base64urlFromBytes(
      utf8(
        JSON.stringify({
          aud: STATUS_AUDIENCE,
          instance_id: INSTANCE_ID,
          owner_sub: ACCOUNT,
          hostname: HOSTNAME,
          instance_epoch: epoch,
          key_version: identity.keyVersion,
          signing_jkt: await jwkThumbprint(identity.signingKey),
          agreement_jkt: await jwkThumbprint(identity.agreementKey),
          active: true,
          exp: Math.floor(Date.now() / 1000) + 300,
          ...claims,
        }),
      ),
    );
    const signature = await sign(statusKey.privateKey, utf8(`${header}.${payload}`));
    return `${header}.${payload}.${base64urlFromBytes(signature)}`;
  };
  const instanceStatus = await statusToken(faults.statusClaims, faults.statusKid);
  const instanceRecord = {
    id: INSTANCE_ID,
    displayName: 'Home NAS',
    hostname: HOSTNAME,
    baseUrl: BASE_URL,
    status: 'ready',
    verifiedAddressFamilies: ['ipv4'],
    updatedAt: '2026-01-01T00:00:00Z',
    epoch,
    protocolVersion: faults.protocolVersion ?? 2,
    identity,
    instanceStatus,
  };
  const noteToken = jwt({ alg: 'none' }, { sub: ACCOUNT });
  const accessToken = jwt(
    { alg: 'none' },
    faults.tokenWithoutJti ? { sub: ACCOUNT } : { sub: ACCOUNT, jti: 'direct-jti-1' },
  );
  const statusJwk = { ...(await publicXy(statusKey.publicKey)) };

  const log = { jwksFetches: 0, control: [] as string[], proofs: [] as unknown[][] };
  const controlFetch = async (url: string): Promise<Response> => {
    const path = new URL(url).pathname;
    log.control.push(path);
    const json = (body: unknown) => Response.json(body);
    if (path.endsWith('/direct/instances'))
      return json({ instances: faults.instanceMissing ? [] : [instanceRecord] });
    if (path.endsWith('/direct/token/nonce')) return json({ nonce: 'token-nonce' });
    if (path.endsWith('/direct/token'))
      return json({ accessToken, tokenType: 'DPoP', instanceStatus });
    if (path.endsWith('/direct/status-jwks')) {
      log.jwksFetches++;
      const known = log.jwksFetches >= (faults.kidKnownFromFetch ?? 1);
      return json({ keys: known ? [{ ...statusJwk, kid }] : [] });
    }
    if (path.endsWith('/status'))
      return json({
        epoch: faults.recheckEpoch ?? epoch,
        active: true,
        instanceStatus: await statusToken(),
      });
    return new Response(null, { status: 404 });
  };

  const received = {
    head: undefined as unknown,
    chunks: [] as unknown[],
    auth: undefined as unknown,
  };
  let sockets: FakeSocket[] = [];
  const peer = () => {
    let transcriptHash: Uint8Array<ArrayBuffer> | undefined;
    let keys: SessionKeys | undefined;
    let transcript: Uint8Array<ArrayBuffer> | undefined;
    let work = Promise.resolve();
    return (socket: FakeSocket, message: unknown) => {
      work = work.then(async () => {
        const outer = message as Record<string, unknown>;
        if ('version' in outer) {
          const hello = outer as {
            clientEphemeralKey: { x: string; y: string };
            clientNonce: string;
            hostname: string;
          };
          const ephemeral = (await crypto.subtle.generateKey(
            { name: 'ECDH', namedCurve: 'P-256' },
            true,
            ['deriveBits'],
          )) as CryptoKeyPair;
          const serverKey = await publicXy(ephemeral.publicKey);
          const serverNonce = crypto.getRandomValues(
            new Uint8Array(faults.serverNonceLength ?? 32),
          );
          const fields = {
            instanceId: INSTANCE_ID,
            instanceEpoch: epoch,
            hostname: hello.hostname,
            nasKeyVersion: identity.keyVersion,
            clientEphemeralKey: hello.clientEphemeralKey,
            clientNonce: bytesFromBase64url(hello.clientNonce),
            serverEphemeralKey: serverKey,
            serverNonce,
            signingKeyId: identity.signingKeyId,
          };
          transcript = handshakeTranscript(fields);
          const signed = faults.tamperTranscript
            ? handshakeTranscript({ ...fields, hostname: 'other.example' })
            : transcript;
          const raw = await sign(
            faults.signWithOtherKey ? otherSigning.privateKey : nasSigning.privateKey,
            signed,
          );
          transcriptHash = await sha256(transcript);
          // Mirror of the client: instance agreement key × client ephemeral, then ephemeral × ephemeral.
          keys = await importSessionKeys(
            await deriveSessionSecrets(
              await ecdhAgree(agreement.privateKey, hello.clientEphemeralKey),
              await ecdhAgree(ephemeral.privateKey, hello.clientEphemeralKey),
              transcriptHash,
            ),
          );
          socket.deliver({
            version: faults.helloVersion ?? 2,
            signingKeyId: faults.signingKeyId ?? identity.signingKeyId,
            serverNonce: base64urlFromBytes(serverNonce),
            serverEphemeralKey: serverKey,
            signature: base64urlFromBytes(faults.derSignature ? derOf(raw) : raw),
          });
        } else if ('ciphertext' in outer && !('sessionId' in outer) && keys && transcriptHash) {
          const plain = await aesGcmOpen(
            keys.handshakeC2s,
            keys.handshakeNonceC2s,
            transcriptHash,
            bytesFromBase64url(outer.ciphertext as string),
          );
          const auth = JSON.parse(new TextDecoder().decode(plain)) as Record<string, string>;
          received.auth = auth;
          const input = acceptanceInput(
            transcript ?? new Uint8Array(),
            auth.subject ?? '',
            auth.tokenJti ?? '',
            auth.dpopThumbprint ?? '',
          );
          const accept = {
            transcriptHash: base64urlFromBytes(await sha256(input)),
            nasSignature: base64urlFromBytes(await sign(nasSigning.privateKey, input)),
            sessionId: SESSION_ID,
          };
          const sealed = await aesGcmSeal(
            keys.handshakeS2c,
            keys.handshakeNonceS2c,
            transcriptHash,
            utf8(JSON.stringify(accept)),
          );
          socket.deliver({ ciphertext: base64urlFromBytes(sealed) });
        } else if (keys) {
          const frame = outer as unknown as OuterFrame;
          const inner = await openFrame(keys.appC2s, keys.nonceC2s, frame);
          if (frame.type === FrameType.RequestHead) received.head = inner;
          else received.chunks.push(inner);
          const done =
            frame.type === FrameType.RequestChunk
              ? (inner as { final: boolean }).final
              : (inner as { contentLength: number }).contentLength === 0;
          if (done && !faults.holdResponse) await respond(socket, keys, frame.requestId);
        }
      });
    };
  };

  const respond = async (socket: FakeSocket, sessionKeys: SessionKeys, requestId: string) => {
    const answer = response ?? {
      status: 200,
      headers: [['content-type', 'text/plain']],
      chunks: [utf8('hello'), utf8(' world')],
    };
    let sequence = 1;
    const send = async (type: FrameType, inner: unknown) => {
      const route = { sessionId: SESSION_ID, sequence: sequence++, type, requestId };
      const frame = await sealFrame(sessionKeys.appS2c, sessionKeys.nonceS2c, route, inner);
      socket.deliver(frame);
    };
    await send(FrameType.ResponseHead, { status: answer.status, headers: answer.headers });
    const chunks = answer.chunks.length ? answer.chunks : [new Uint8Array()];
    for (let index = 0; index < chunks.length; index++) {
      if (faults.closeMidResponse && index === 1) return socket.serverClose();
      if (faults.responseSequenceSkip && index === 0) sequence++;
      const route = {
        sessionId: SESSION_ID,
        sequence: sequence++,
        type: FrameType.ResponseChunk,
        requestId,
      };
      const frame = await sealFrame(sessionKeys.appS2c, sessionKeys.nonceS2c, route, {
        index: faults.chunkIndexSkip ? index + 1 : index,
        final: index === chunks.length - 1,
        data: base64urlFromBytes(chunks[index] ?? new Uint8Array()),
      });
      if (faults.corruptResponse) frame.ciphertext = frame.ciphertext.slice(0, -2) + 'AA';
      socket.deliver(frame);
    }
  };

  const deps: DirectChannelDeps = {
    publicNoteApi: new URL('/c/api', 'https://localhost:7444').href,
    controlFetch,
    statusKeys: createStatusKeySet(controlFetch, 'https://localhost:7444/c/api'),
    installationKey: async () => key,
    createDpopProof: async (...args) => {
      log.proofs.push(args);
      return 'proof';
    },
    openSocket: () => {
      const socket = new FakeSocket(peer());
      sockets.push(socket);
      return socket;
    },
  };
  return {
    deps,
    log,
    received,
    noteToken,
    sockets: () => sockets,
    reset: () => (sockets = []),
    instanceStatus,
    statusToken,
    instance: instanceRecord,
  };
}
