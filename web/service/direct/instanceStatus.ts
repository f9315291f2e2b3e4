// The signed status of a Direct instance: the public service vouches that the instance is
// active, owned by this account and holds the identity keys the handshake will check.
import type { DirectInstance } from '../directInstances';
import { jwkThumbprint } from '../../identity/installationKey';
import { bytesFromBase64url, utf8 } from './bytes';
import { importEcdsaPublicKey, verifyEs256 } from './primitives';
import { DirectMessage, STATUS_AUDIENCE, STATUS_TOKEN_TYPE } from './protocol';
import type { StatusKeySet } from './statusKeys';

function decodeJson(segment: string): unknown {
  try {
    return JSON.parse(
      new TextDecoder('utf-8', { fatal: true }).decode(bytesFromBase64url(segment)),
    );
  } catch {
    return undefined;
  }
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

export async function verifyInstanceStatus(
  token: string,
  instance: DirectInstance,
  accountId: string,
  keys: StatusKeySet,
  nowMs: number = Date.now(),
): Promise<void> {
  const parts = token.split('.');
  const [header, payload, signature] = parts;
  if (parts.length !== 3 || !header || !payload || !signature)
    throw new Error(DirectMessage.statusMalformed);

  const head = record(decodeJson(header));
  if (head.alg !== 'ES256' || head.typ !== STATUS_TOKEN_TYPE || typeof head.kid !== 'string')
    throw new Error(DirectMessage.statusHeader);

  const jwk = await keys.find(head.kid);
  let signatureBytes: Uint8Array<ArrayBuffer>;
  try {
    signatureBytes = bytesFromBase64url(signature);
  } catch {
    throw new Error(DirectMessage.statusSignature);
  }
  const verified =
    jwk !== undefined &&
    (await verifyEs256(
      await importEcdsaPublicKey(jwk),
      signatureBytes,
      utf8(`${header}.${payload}`),
    ));
  if (!verified) throw new Error(DirectMessage.statusSignature);

  const claims = record(decodeJson(payload));
  const { identity } = instance;
  const matches =
    claims.aud === STATUS_AUDIENCE &&
    claims.instance_id === instance.id &&
    claims.owner_sub === accountId &&
    claims.hostname === instance.hostname &&
    claims.instance_epoch === instance.epoch &&
    claims.key_version === identity.keyVersion &&
    claims.signing_jkt === (await jwkThumbprint(identity.signingKey)) &&
    claims.agreement_jkt === (await jwkThumbprint(identity.agreementKey)) &&
    claims.active === true &&
    typeof claims.exp === 'number' &&
    claims.exp > Math.floor(nowMs / 1000);
  if (!matches) throw new Error(DirectMessage.statusMismatch);
}
