// The key schedule and frame sealing against bytes computed independently of this code.
import { describe, expect, it } from 'vitest';
import { bytesFromHex, hexFromBytes } from './bytes';
import { openFrame, sealFrame } from './frames';
import { deriveSessionSecrets } from './keySchedule';
import { importAesKey } from './primitives';
import { FrameType } from './protocol';

// SHA-256 of the fixed transcript in transcript.test.ts.
const TRANSCRIPT_HASH = '9d7faf212a73618b23e38fbd62fef849b1c4c3c73d663089e43bd155e4685891';

describe('session key schedule', () => {
  it('derives every key and nonce from both agreements and the transcript hash', async () => {
    const instanceAgreement = new Uint8Array(32).fill(0x11);
    const ephemeralAgreement = new Uint8Array(32).fill(0x22);
    const secrets = await deriveSessionSecrets(
      instanceAgreement,
      ephemeralAgreement,
      bytesFromHex(TRANSCRIPT_HASH),
    );
    expect(
      Object.fromEntries(Object.entries(secrets).map(([k, v]) => [k, hexFromBytes(v)])),
    ).toEqual({
      hsC2s: '6fb4007f8389ab6e20b07361d0a212d92eb22874262ff1ac2a1925116c2ca595',
      hsS2c: 'a3c0f3e955f016f89b7fb1739db35af1bf0a79fc716b0e687bedf4d98e6358de',
      handshakeNonceC2s: 'c15a1e230b5059550d1c8444',
      handshakeNonceS2c: '6a2bc39b96f302458d280201',
      appC2s: '73fcb6501edf74287e219837697a0c271c0b19b3e9504d84721a11952b654a48',
      appS2c: '3ec64a3ebc8794eebd611fe3661116143c6e4a21a2f8a36ea87ffa5456ab52fd',
      nonceC2s: '6a181a5e237ff326d6c0831f',
      nonceS2c: 'c72f5fe45bd6a6f09dc04fed',
    });
    expect(instanceAgreement.every((byte) => byte === 0)).toBe(true);
    expect(ephemeralAgreement.every((byte) => byte === 0)).toBe(true);
  });
});

describe('application frames', () => {
  const route = {
    sessionId: '0f0e0d0c-0b0a-0908-0706-050403020100',
    sequence: 1,
    type: FrameType.RequestHead,
    requestId: '10203040-5060-7080-90a0-b0c0d0e0f000',
  };
  const head = { method: 'GET', pathAndQuery: '/c/notes?x=1', headers: {}, contentLength: 0 };
  const key = () =>
    importAesKey(bytesFromHex('73fcb6501edf74287e219837697a0c271c0b19b3e9504d84721a11952b654a48'));
  const nonce = bytesFromHex('6a181a5e237ff326d6c0831f');

  it('seals the inner message in wire order with the sequence-derived IV', async () => {
    const frame = await sealFrame(await key(), nonce, route, head);
    expect(JSON.stringify(frame)).toBe(
      JSON.stringify({
        ...route,
        ciphertext:
          '6Ad1l3C7CuFbB9K5e0mU9ICnV2hLnhndlVhOeneD0Ve_ZCw1M2ef6r1oC_1kS_rRuiqUHZKr0mzr7-DxIzCy3IDpXA8Eq9RzcCTgUw842R86WcV5yHoXIDXTR_sj',
      }),
    );
    expect(await openFrame(await key(), nonce, frame)).toEqual(head);
  });

  it.each([
    ['sequence', { sequence: 2 }],
    ['type', { type: FrameType.RequestChunk }],
    ['session', { sessionId: '0f0e0d0c-0b0a-0908-0706-050403020101' }],
    ['request', { requestId: '10203040-5060-7080-90a0-b0c0d0e0f001' }],
  ])('refuses a frame moved to another %s', async (_, change) => {
    const frame = await sealFrame(await key(), nonce, route, head);
    await expect(openFrame(await key(), nonce, { ...frame, ...change })).rejects.toThrow();
  });
});
