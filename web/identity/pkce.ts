// PKCE (RFC 7636, S256) and the random values of the authorization request.
import { base64urlEncode, sha256Base64url } from './base64url';

export function randomBase64url(byteCount: number): string {
  return base64urlEncode(crypto.getRandomValues(new Uint8Array(byteCount)));
}

/** 32 random bytes: a 43-character code verifier. */
export function createCodeVerifier(): string {
  return randomBase64url(32);
}

/** 16 random bytes: a 22-character state value. */
export function createState(): string {
  return randomBase64url(16);
}

export function codeChallenge(verifier: string): Promise<string> {
  return sha256Base64url(verifier);
}
