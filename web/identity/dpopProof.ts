// DPoP proof JWTs (RFC 9449) signed with the installation key.
import { base64urlEncode, base64urlEncodeText, sha256Base64url } from './base64url';
import { getInstallationKey } from './installationKey';

export interface DpopProofOptions {
  nonce?: string;
  accessToken?: string;
}

export async function createDpopProof(
  method: string,
  url: string,
  options: DpopProofOptions = {},
): Promise<string> {
  const { privateKey, publicJwk } = await getInstallationKey();
  const header = base64urlEncodeText(
    JSON.stringify({ typ: 'dpop+jwt', alg: 'ES256', jwk: publicJwk }),
  );
  const claims: Record<string, string | number> = {
    jti: crypto.randomUUID().replace(/-/g, ''),
    htm: method.toUpperCase(),
    htu: targetUri(url),
    iat: Math.floor(Date.now() / 1000),
  };
  if (options.nonce !== undefined) claims.nonce = options.nonce;
  if (options.accessToken !== undefined) claims.ath = await sha256Base64url(options.accessToken);
  const signingInput = `${header}.${base64urlEncodeText(JSON.stringify(claims))}`;
  const signature = await crypto.subtle.sign(
    { name: 'ECDSA', hash: 'SHA-256' },
    privateKey,
    new TextEncoder().encode(signingInput),
  );
  return `${signingInput}.${base64urlEncode(rawEcdsaSignature(new Uint8Array(signature)))}`;
}

function targetUri(url: string): string {
  const parsed = new URL(url);
  parsed.search = '';
  parsed.hash = '';
  return parsed.href;
}

/**
 * JWS wants r‖s (32 + 32 bytes); some platforms hand back DER instead. Each DER
 * integer may carry a leading zero or be shorter than 32 bytes, so it is
 * right-aligned into its half.
 */
export function rawEcdsaSignature(signature: Uint8Array): Uint8Array {
  if (signature.length === 64) return signature;
  const invalid = () => new Error('Invalid ECDSA signature.');
  if (signature[0] !== 0x30) throw invalid();
  let offset = 1;
  const lengthByte = signature[offset++] ?? 0;
  if (lengthByte >= 0x80) offset += lengthByte - 0x80;
  const raw = new Uint8Array(64);
  for (const half of [0, 32]) {
    if (signature[offset++] !== 0x02) throw invalid();
    const length = signature[offset++];
    if (length === undefined || offset + length > signature.length) throw invalid();
    let value = signature.subarray(offset, offset + length);
    offset += length;
    if (value[0] === 0 && value.length > 1) value = value.subarray(1);
    if (value.length > 32) value = value.subarray(value.length - 32);
    raw.set(value, half + 32 - value.length);
  }
  return raw;
}
