// Thin wrappers over Web Crypto for the channel's primitives, so that the known-answer tests
// exercise exactly the calls the session makes.

export async function sha256(data: Uint8Array<ArrayBuffer>): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await crypto.subtle.digest('SHA-256', data));
}

/** HKDF-SHA256 (RFC 5869); the platform refuses lengths above 255 × 32 bytes. */
export async function hkdfSha256(
  ikm: Uint8Array<ArrayBuffer>,
  salt: Uint8Array<ArrayBuffer>,
  info: Uint8Array<ArrayBuffer>,
  length: number,
): Promise<Uint8Array<ArrayBuffer>> {
  const key = await crypto.subtle.importKey('raw', ikm, 'HKDF', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'HKDF', hash: 'SHA-256', salt, info },
    key,
    length * 8,
  );
  return new Uint8Array(bits);
}

export function importAesKey(raw: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt', 'decrypt']);
}

/** AES-GCM with a 128-bit tag appended to the ciphertext. */
export async function aesGcmSeal(
  key: CryptoKey,
  iv: Uint8Array<ArrayBuffer>,
  additionalData: Uint8Array<ArrayBuffer>,
  plaintext: Uint8Array<ArrayBuffer>,
): Promise<Uint8Array<ArrayBuffer>> {
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData, tagLength: 128 },
    key,
    plaintext,
  );
  return new Uint8Array(sealed);
}

/** Fails with the platform's error when the tag does not verify. */
export async function aesGcmOpen(
  key: CryptoKey,
  iv: Uint8Array<ArrayBuffer>,
  additionalData: Uint8Array<ArrayBuffer>,
  sealed: Uint8Array<ArrayBuffer>,
): Promise<Uint8Array<ArrayBuffer>> {
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv, additionalData, tagLength: 128 },
    key,
    sealed,
  );
  return new Uint8Array(plain);
}

export interface P256Jwk {
  x: string;
  y: string;
}

function publicJwk(key: P256Jwk): JsonWebKey {
  return { kty: 'EC', crv: 'P-256', x: key.x, y: key.y, ext: true };
}

export function importEcdsaPublicKey(key: P256Jwk): Promise<CryptoKey> {
  return crypto.subtle.importKey(
    'jwk',
    publicJwk(key),
    { name: 'ECDSA', namedCurve: 'P-256' },
    false,
    ['verify'],
  );
}

/** ES256 in r‖s form; any other length (a DER signature, say) counts as invalid. */
export async function verifyEs256(
  key: CryptoKey,
  signature: Uint8Array<ArrayBuffer>,
  data: Uint8Array<ArrayBuffer>,
): Promise<boolean> {
  if (signature.length !== 64) return false;
  return crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, signature, data);
}

/** The 32-byte x-coordinate of the shared point. */
export async function ecdhAgree(
  privateKey: CryptoKey,
  peer: P256Jwk,
): Promise<Uint8Array<ArrayBuffer>> {
  const peerKey = await crypto.subtle.importKey(
    'jwk',
    publicJwk(peer),
    { name: 'ECDH', namedCurve: 'P-256' },
    false,
    [],
  );
  const bits = await crypto.subtle.deriveBits({ name: 'ECDH', public: peerKey }, privateKey, 256);
  return new Uint8Array(bits);
}
