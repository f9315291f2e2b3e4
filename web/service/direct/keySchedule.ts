// The session's keys, all derived from the two ECDH agreements and the transcript hash.
import { concatBytes, utf8 } from './bytes';
import { hkdfSha256, importAesKey, sha256 } from './primitives';
import { KEY_LABEL_PREFIX } from './protocol';

export interface SessionKeys {
  handshakeC2s: CryptoKey;
  handshakeS2c: CryptoKey;
  handshakeNonceC2s: Uint8Array<ArrayBuffer>;
  handshakeNonceS2c: Uint8Array<ArrayBuffer>;
  appC2s: CryptoKey;
  appS2c: CryptoKey;
  nonceC2s: Uint8Array<ArrayBuffer>;
  nonceS2c: Uint8Array<ArrayBuffer>;
}

/** The raw bytes behind `SessionKeys`; kept apart so that tests can compare them. */
export interface SessionSecrets {
  hsC2s: Uint8Array<ArrayBuffer>;
  hsS2c: Uint8Array<ArrayBuffer>;
  handshakeNonceC2s: Uint8Array<ArrayBuffer>;
  handshakeNonceS2c: Uint8Array<ArrayBuffer>;
  appC2s: Uint8Array<ArrayBuffer>;
  appS2c: Uint8Array<ArrayBuffer>;
  nonceC2s: Uint8Array<ArrayBuffer>;
  nonceS2c: Uint8Array<ArrayBuffer>;
}

/** Zeroes both agreements once the secrets are derived, whether or not derivation succeeds. */
export async function deriveSessionSecrets(
  instanceAgreement: Uint8Array<ArrayBuffer>,
  ephemeralAgreement: Uint8Array<ArrayBuffer>,
  transcriptHash: Uint8Array<ArrayBuffer>,
): Promise<SessionSecrets> {
  const ikm = concatBytes(instanceAgreement, ephemeralAgreement);
  try {
    const derive = (label: string, length: number) =>
      hkdfSha256(ikm, transcriptHash, utf8(KEY_LABEL_PREFIX + label), length);
    const hsC2s = await derive('handshake/c2s', 32);
    const hsS2c = await derive('handshake/s2c', 32);
    return {
      hsC2s,
      hsS2c,
      handshakeNonceC2s: (await sha256(hsC2s)).slice(0, 12),
      handshakeNonceS2c: (await sha256(hsS2c)).slice(0, 12),
      appC2s: await derive('application/c2s/key', 32),
      appS2c: await derive('application/s2c/key', 32),
      nonceC2s: await derive('application/c2s/nonce', 12),
      nonceS2c: await derive('application/s2c/nonce', 12),
    };
  } finally {
    ikm.fill(0);
    instanceAgreement.fill(0);
    ephemeralAgreement.fill(0);
  }
}

export async function importSessionKeys(secrets: SessionSecrets): Promise<SessionKeys> {
  return {
    handshakeC2s: await importAesKey(secrets.hsC2s),
    handshakeS2c: await importAesKey(secrets.hsS2c),
    handshakeNonceC2s: secrets.handshakeNonceC2s,
    handshakeNonceS2c: secrets.handshakeNonceS2c,
    appC2s: await importAesKey(secrets.appC2s),
    appS2c: await importAesKey(secrets.appS2c),
    nonceC2s: secrets.nonceC2s,
    nonceS2c: secrets.nonceS2c,
  };
}
