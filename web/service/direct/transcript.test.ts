import { describe, expect, it } from 'vitest';
import { bytesFromBase64url, hexFromBytes, int64, uuidBytes } from './bytes';
import { frameAssociatedData, messageIv, requestChunks } from './frames';
import { FrameType, REQUEST_CHUNK_SIZE } from './protocol';
import { acceptanceInput, handshakeTranscript } from './transcript';

// Expected bytes written out field by field: length (int32) then contents.
const EXPECTED_TRANSCRIPT = [
  '00000013' + '6b6f72766f6e6f74652d6469726563742f7632', // "korvonote-direct/v2"
  '00000004' + '00000002', // version
  '00000013' + '6e6f6e652d7765622d636f6d70617469626c65', // "none-web-compatible"
  '00000010' + '00112233445566778899aabbccddeeff', // instance id
  '00000008' + '0000000000000007', // epoch
  '00000010' + '6e61732e6578616d706c653a37343435', // "nas.example:7445"
  '00000004' + '00000003', // key version
  '0000002c' +
    '7b22637276223a22502d323536222c226b7479223a224543222c2278223a226378222c2279223a226379227d',
  '00000020' + '01'.repeat(32),
  '0000002c' +
    '7b22637276223a22502d323536222c226b7479223a224543222c2278223a227378222c2279223a227379227d',
  '00000020' + '02'.repeat(32),
  '00000005' + '7369672d31', // "sig-1"
].join('');

const FIXED_TRANSCRIPT_FIELDS = {
  instanceId: '00112233-4455-6677-8899-AABBCCDDEEFF',
  instanceEpoch: 7,
  hostname: 'NAS.Example:7445',
  nasKeyVersion: 3,
  clientEphemeralKey: { x: 'cx', y: 'cy' },
  clientNonce: new Uint8Array(32).fill(1),
  serverEphemeralKey: { x: 'sx', y: 'sy' },
  serverNonce: new Uint8Array(32).fill(2),
  signingKeyId: 'sig-1',
};

describe('handshake transcript', () => {
  it('frames the twelve fields with lower-cased hostname and port kept as text', () => {
    const transcript = handshakeTranscript(FIXED_TRANSCRIPT_FIELDS);
    expect(hexFromBytes(transcript)).toBe(EXPECTED_TRANSCRIPT);
    expect(transcript.length).toBe(291);
  });

  it('appends account, jti and thumbprint without length fields for the acceptance input', () => {
    const input = acceptanceInput(Uint8Array.of(9, 9), 'u', 'j', 't');
    expect(Array.from(input)).toEqual([9, 9, 0x75, 0x6a, 0x74]);
  });

  it('refuses an instance id that is not 32 hex digits', () => {
    for (const bad of ['0011', '00112233-4455-6677-8899-aabbccddeefg', ''])
      expect(() => uuidBytes(bad)).toThrow('UUID is invalid.');
  });

  it('writes negative epochs in two’s complement', () => {
    expect(hexFromBytes(int64(-2))).toBe('fffffffffffffffe');
  });
});

describe('frame encoding', () => {
  const base = Uint8Array.from({ length: 12 }, (_, i) => 0xa0 + i);

  it('XORs the counter into the last 8 bytes of the base nonce', () => {
    expect(messageIv(base, 0)).toEqual(base);
    const first = messageIv(base, 1);
    expect(hexFromBytes(first.subarray(0, 11))).toBe(hexFromBytes(base.subarray(0, 11)));
    expect(first[11]).toBe(0xab ^ 1);
    // a4..ab XOR 00 00 00 01 02 03 04 05
    expect(hexFromBytes(messageIv(base, 0x01_02_03_04_05))).toBe('a0a1a2a3' + 'a4a5a6a6aaaaaeae');
  });

  it('binds version, session, sequence, type and request in 42 bytes', () => {
    const data = frameAssociatedData({
      sessionId: '0f0e0d0c-0b0a-0908-0706-050403020100',
      sequence: 1,
      type: FrameType.RequestHead,
      requestId: '10203040-5060-7080-90a0-b0c0d0e0f000',
    });
    expect(hexFromBytes(data)).toBe(
      '02' +
        '0f0e0d0c0b0a09080706050403020100' +
        '0000000000000001' +
        '01' +
        '102030405060708090a0b0c0d0e0f000',
    );
  });

  it.each([
    [0, []],
    [1, [1]],
    [REQUEST_CHUNK_SIZE, [REQUEST_CHUNK_SIZE]],
    [REQUEST_CHUNK_SIZE + 1, [REQUEST_CHUNK_SIZE, 1]],
    [2 * REQUEST_CHUNK_SIZE, [REQUEST_CHUNK_SIZE, REQUEST_CHUNK_SIZE]],
  ])('cuts a body of %i bytes into chunks of %j', (size, lengths) => {
    const body = Uint8Array.from({ length: size }, (_, i) => i & 0xff);
    const chunks = requestChunks(body);
    expect(chunks.map((chunk) => bytesFromBase64url(chunk.data).length)).toEqual(lengths);
    expect(chunks.map((chunk) => chunk.index)).toEqual(lengths.map((_, i) => i));
    expect(chunks.map((chunk) => chunk.final)).toEqual(
      lengths.map((_, i) => i === lengths.length - 1),
    );
    const joined = new Uint8Array(size);
    let offset = 0;
    for (const chunk of chunks) {
      const bytes = bytesFromBase64url(chunk.data);
      joined.set(bytes, offset);
      offset += bytes.length;
    }
    // A deep equality of 2^18 elements takes seconds on a busy machine; the first differing
    // byte (-1: none) tells the same.
    expect(joined.findIndex((byte, i) => byte !== body[i])).toBe(-1);
  });
});
