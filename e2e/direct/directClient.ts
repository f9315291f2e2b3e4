// The web client's Direct channel run in Node against the real services: its own
// installation key and DPoP proofs, and sockets from the ws package (which trusts the CA
// that scripts/with-services.sh hands to Node).
import './publicServiceGlobal';
import { webcrypto } from 'node:crypto';
import WebSocket from 'ws';
import type { InstallationKey, PublicJwk } from '../../web/identity/installationKey';
import { createDirectFetch } from '../../web/service/direct/directSession';
import type { DirectSocket } from '../../web/service/direct/outerMessages';
import { createStatusKeySet } from '../../web/service/direct/statusKeys';
import type { DpopProofMaker } from '../../web/service/direct/tokenExchange';
import type { DirectFetch, FetchLike } from '../../web/service/requestEnv';
import { servicesEnv } from '../servicesEnv';

const encode = (bytes: ArrayBuffer | Uint8Array | string) =>
  Buffer.from(
    typeof bytes === 'string' ? Buffer.from(bytes, 'utf8') : new Uint8Array(bytes),
  ).toString('base64url');

async function sha256(text: string): Promise<string> {
  return encode(await webcrypto.subtle.digest('SHA-256', Buffer.from(text, 'utf8')));
}

export async function makeInstallationKey(): Promise<InstallationKey> {
  const pair = await webcrypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, [
    'sign',
    'verify',
  ]);
  const jwk = await webcrypto.subtle.exportKey('jwk', pair.publicKey);
  const publicJwk: PublicJwk = { kty: 'EC', crv: 'P-256', x: jwk.x ?? '', y: jwk.y ?? '' };
  const thumbprint = await sha256(
    JSON.stringify({ crv: 'P-256', kty: 'EC', x: publicJwk.x, y: publicJwk.y }),
  );
  return { privateKey: pair.privateKey, publicJwk, thumbprint };
}

/** A DPoP proof with the given claims over the standard ones (a test may spoil any). */
export async function signProof(
  key: InstallationKey,
  method: string,
  url: string,
  claims: Record<string, unknown>,
): Promise<string> {
  const target = new URL(url);
  target.search = '';
  target.hash = '';
  const header = encode(JSON.stringify({ typ: 'dpop+jwt', alg: 'ES256', jwk: key.publicJwk }));
  const payload = encode(
    JSON.stringify({
      jti: webcrypto.randomUUID(),
      htm: method.toUpperCase(),
      htu: target.href,
      iat: Math.floor(Date.now() / 1000),
      ...claims,
    }),
  );
  const signature = await webcrypto.subtle.sign(
    { name: 'ECDSA', hash: 'SHA-256' },
    key.privateKey,
    Buffer.from(`${header}.${payload}`, 'utf8'),
  );
  return `${header}.${payload}.${encode(signature)}`;
}

export const accessTokenHash = sha256;

export function proofMaker(key: InstallationKey): DpopProofMaker {
  return async (method, url, options) =>
    signProof(key, method, url, {
      nonce: options.nonce,
      ath: await sha256(options.accessToken),
    });
}

const controlFetch: FetchLike = (url, init = {}) => fetch(url, { ...init, redirect: 'error' });

export function publicNoteApi(): string {
  return `${servicesEnv('KORVO_SERVICE_URL')}/api`;
}

export function nodeDirectFetch(
  key: InstallationKey,
  openSocket: (url: string) => DirectSocket = (url) =>
    new WebSocket(url) as unknown as DirectSocket,
  api = publicNoteApi(),
): DirectFetch {
  return createDirectFetch({
    publicNoteApi: api,
    controlFetch,
    statusKeys: createStatusKeySet(controlFetch, api),
    installationKey: () => Promise.resolve(key),
    createDpopProof: proofMaker(key),
    openSocket,
  });
}
