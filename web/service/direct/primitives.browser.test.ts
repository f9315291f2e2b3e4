// Known-answer tests of the channel's primitives against Project Wycheproof and RFC 5869,
// in real Chromium: the platform's Web Crypto is what the session relies on.
import { describe, expect, it } from 'vitest';
import aesGcm from '../../../testdata/wycheproof/aes_gcm_test.json';
import ecdh from '../../../testdata/wycheproof/ecdh_secp256r1_webcrypto_test.json';
import ecdsaP1363 from '../../../testdata/wycheproof/ecdsa_secp256r1_sha256_p1363_test.json';
import ecdsaDer from '../../../testdata/wycheproof/ecdsa_secp256r1_sha256_test.json';
import hkdf from '../../../testdata/wycheproof/hkdf_sha256_test.json';
import { base64urlFromBytes, bytesFromHex, hexFromBytes } from './bytes';
import {
  aesGcmOpen,
  aesGcmSeal,
  ecdhAgree,
  hkdfSha256,
  importAesKey,
  importEcdsaPublicKey,
  verifyEs256,
} from './primitives';

async function settles<T>(work: Promise<T>): Promise<T | Error> {
  try {
    return await work;
  } catch (error) {
    return error instanceof Error ? error : new Error(String(error));
  }
}

/** Wycheproof writes coordinates as signed big-endian hex; JWK wants exactly 32 bytes. */
function coordinate(hex: string): string {
  const bytes = bytesFromHex(hex.length % 2 ? '0' + hex : hex);
  const trimmed = bytes.length > 32 ? bytes.subarray(bytes.length - 32) : bytes;
  const padded = new Uint8Array(32);
  padded.set(trimmed, 32 - trimmed.length);
  return base64urlFromBytes(padded);
}

describe('ECDSA P-256 / SHA-256 (r‖s)', () => {
  it('verifies every valid vector and refuses every invalid one', async () => {
    let checked = 0;
    for (const group of ecdsaP1363.testGroups) {
      const key = await importEcdsaPublicKey({
        x: coordinate(group.publicKey.wx),
        y: coordinate(group.publicKey.wy),
      });
      for (const test of group.tests) {
        if (test.result === 'acceptable') continue;
        const verified = await settles(
          verifyEs256(key, bytesFromHex(test.sig), bytesFromHex(test.msg)),
        );
        expect(verified === true, `tcId ${test.tcId} ${test.comment}`).toBe(
          test.result === 'valid',
        );
        checked++;
      }
    }
    expect(checked).toBeGreaterThan(200);
  });

  it('counts a DER signature as invalid even when it is a valid signature', async () => {
    let checked = 0;
    for (const group of ecdsaDer.testGroups) {
      const key = await importEcdsaPublicKey({
        x: coordinate(group.publicKey.wx),
        y: coordinate(group.publicKey.wy),
      });
      for (const test of group.tests) {
        if (test.result !== 'valid' || test.sig.length === 128) continue;
        expect(await verifyEs256(key, bytesFromHex(test.sig), bytesFromHex(test.msg))).toBe(false);
        checked++;
      }
    }
    expect(checked).toBeGreaterThan(50);
  });
});

describe('ECDH P-256 (JWK)', () => {
  it('agrees on the shared x-coordinate or refuses the peer key', async () => {
    let checked = 0;
    for (const test of ecdh.testGroups.flatMap((group) => group.tests)) {
      if (test.result === 'acceptable') continue;
      const agreed = await settles(
        (async () => {
          const privateKey = await crypto.subtle.importKey(
            'jwk',
            { ...test.private, ext: true },
            { name: 'ECDH', namedCurve: 'P-256' },
            false,
            ['deriveBits'],
          );
          const peer = test.public as { kty?: string; crv?: string; x?: string; y?: string };
          if (peer.kty !== 'EC' || peer.crv !== 'P-256' || !peer.x || !peer.y)
            throw new Error('Expected a P-256 public key.');
          return ecdhAgree(privateKey, { x: peer.x, y: peer.y });
        })(),
      );
      if (test.result === 'valid') {
        expect(agreed instanceof Uint8Array && hexFromBytes(agreed), `tcId ${test.tcId}`).toBe(
          test.shared,
        );
      } else {
        expect(agreed, `tcId ${test.tcId} ${test.comment}`).toBeInstanceOf(Error);
      }
      checked++;
    }
    expect(checked).toBeGreaterThan(300);
  });
});

describe('AES-256-GCM, 96-bit IV, 128-bit tag', () => {
  const groups = aesGcm.testGroups.filter(
    (group) => group.keySize === 256 && group.ivSize === 96 && group.tagSize === 128,
  );

  it('opens valid vectors to their plaintext and refuses tampered ones', async () => {
    let checked = 0;
    for (const test of groups.flatMap((group) => group.tests)) {
      const key = await importAesKey(bytesFromHex(test.key));
      const sealed = bytesFromHex(test.ct + test.tag);
      const opened = await settles(
        aesGcmOpen(key, bytesFromHex(test.iv), bytesFromHex(test.aad), sealed),
      );
      if (test.result === 'valid') {
        expect(opened instanceof Uint8Array && hexFromBytes(opened), `tcId ${test.tcId}`).toBe(
          test.msg,
        );
        const resealed = await aesGcmSeal(
          key,
          bytesFromHex(test.iv),
          bytesFromHex(test.aad),
          bytesFromHex(test.msg),
        );
        expect(hexFromBytes(resealed)).toBe(test.ct + test.tag);
      } else {
        expect(opened, `tcId ${test.tcId} ${test.comment}`).toBeInstanceOf(Error);
      }
      checked++;
    }
    expect(checked).toBeGreaterThan(20);
  });
});

describe('HKDF-SHA256', () => {
  // RFC 5869, appendix A, cases 1-3.
  const rfc5869 = [
    {
      ikm: '0b'.repeat(22),
      salt: '000102030405060708090a0b0c',
      info: 'f0f1f2f3f4f5f6f7f8f9',
      okm: '3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865',
    },
    {
      ikm: Array.from({ length: 80 }, (_, i) => i.toString(16).padStart(2, '0')).join(''),
      salt: Array.from({ length: 80 }, (_, i) => (0x60 + i).toString(16)).join(''),
      info: Array.from({ length: 80 }, (_, i) => (0xb0 + i).toString(16)).join(''),
      okm:
        'b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c' +
        '59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71' +
        'cc30c58179ec3e87c14c01d5c1f3434f1d87',
    },
    {
      ikm: '0b'.repeat(22),
      salt: '',
      info: '',
      okm: '8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8',
    },
  ];

  it.each(rfc5869)('derives RFC 5869 output %#', async ({ ikm, salt, info, okm }) => {
    const derived = await hkdfSha256(
      bytesFromHex(ikm),
      bytesFromHex(salt),
      bytesFromHex(info),
      okm.length / 2,
    );
    expect(hexFromBytes(derived)).toBe(okm);
  });

  it('matches every Wycheproof vector and refuses sizes beyond 255 blocks', async () => {
    let checked = 0;
    for (const test of hkdf.testGroups.flatMap((group) => group.tests)) {
      const derived = await settles(
        hkdfSha256(
          bytesFromHex(test.ikm),
          bytesFromHex(test.salt),
          bytesFromHex(test.info),
          test.size,
        ),
      );
      if (test.result === 'valid') {
        expect(derived instanceof Uint8Array && hexFromBytes(derived), `tcId ${test.tcId}`).toBe(
          test.okm,
        );
      } else {
        expect(derived, `tcId ${test.tcId} ${test.comment}`).toBeInstanceOf(Error);
      }
      checked++;
    }
    expect(checked).toBe(86);
  });
});
