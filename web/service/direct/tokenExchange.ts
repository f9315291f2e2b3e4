// The Direct access token: a DPoP-bound token for one instance, issued by the public note
// service together with the instance's signed status.
import type { InstallationKey } from '../../identity/installationKey';
import type { DirectInstance } from '../directInstances';
import type { FetchLike } from '../requestEnv';
import { bytesFromBase64url } from './bytes';
import { DIRECT_SCOPES, DirectMessage, exchangeFailedMessage } from './protocol';

export type DpopProofMaker = (
  method: string,
  url: string,
  options: { nonce: string; accessToken: string },
) => Promise<string>;

export interface DirectToken {
  accessToken: string;
  tokenType: 'DPoP';
  instanceStatus: string;
}

/** The claims of a JWT, read without checking its signature. */
export function jwtClaims(token: string): Record<string, unknown> {
  const payload = token.split('.')[1];
  if (payload === undefined) throw new Error(DirectMessage.tokenMalformed);
  try {
    const claims: unknown = JSON.parse(
      new TextDecoder('utf-8', { fatal: true }).decode(bytesFromBase64url(payload)),
    );
    return typeof claims === 'object' && claims !== null ? (claims as Record<string, unknown>) : {};
  } catch {
    throw new Error(DirectMessage.tokenMalformed);
  }
}

async function jsonOrNothing(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export async function exchangeDirectToken(
  fetch: FetchLike,
  publicNoteApi: string,
  makeProof: DpopProofMaker,
  instance: DirectInstance,
  accountId: string,
  noteAccessToken: string,
  key: InstallationKey,
): Promise<DirectToken> {
  const bearer = `Bearer ${noteAccessToken}`;
  const nonceResponse = await fetch(`${publicNoteApi}/direct/token/nonce`, {
    method: 'POST',
    headers: { Authorization: bearer, 'Content-Type': 'application/json' },
    body: JSON.stringify({ dpopJkt: key.thumbprint }),
    redirect: 'error',
  });
  if (!nonceResponse.ok) throw new Error(DirectMessage.nonceFailed);
  const { nonce } = await jsonOrNothing(nonceResponse);
  if (typeof nonce !== 'string') throw new Error(DirectMessage.nonceInvalid);

  const tokenUrl = `${publicNoteApi}/direct/token`;
  const proof = await makeProof('POST', tokenUrl, { nonce, accessToken: noteAccessToken });
  const response = await fetch(tokenUrl, {
    method: 'POST',
    headers: { Authorization: bearer, DPoP: proof, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      instanceId: instance.id,
      scopes: [...DIRECT_SCOPES],
      dpopJkt: key.thumbprint,
    }),
    redirect: 'error',
  });
  if (!response.ok) throw new Error(exchangeFailedMessage(response.status));
  const body = await jsonOrNothing(response);
  const { accessToken, tokenType, instanceStatus } = body;
  if (typeof accessToken !== 'string' || tokenType !== 'DPoP' || typeof instanceStatus !== 'string')
    throw new Error(DirectMessage.exchangeInvalid);
  if (jwtClaims(accessToken).sub !== accountId) throw new Error(DirectMessage.tokenOtherAccount);
  return { accessToken, tokenType, instanceStatus };
}
