// The handshake transcript both peers sign and hash, and the acceptance input the NAS signs
// once it has checked the session's credentials.
import { concatBytes, int32, int64, uuidBytes, utf8 } from './bytes';
import { DIRECT_PROTOCOL_VERSION, MODE_LABEL, TRANSCRIPT_LABEL } from './protocol';

export interface EcPublicKeyText {
  x: string;
  y: string;
}

export interface TranscriptFields {
  instanceId: string;
  instanceEpoch: number;
  hostname: string;
  nasKeyVersion: number;
  clientEphemeralKey: EcPublicKeyText;
  clientNonce: Uint8Array;
  serverEphemeralKey: EcPublicKeyText;
  serverNonce: Uint8Array;
  signingKeyId: string;
}

/** The RFC 7638 member order, no white space: the text whose SHA-256 is the key's thumbprint. */
export function canonicalKeyText(key: EcPublicKeyText): Uint8Array<ArrayBuffer> {
  return utf8(JSON.stringify({ crv: 'P-256', kty: 'EC', x: key.x, y: key.y }));
}

function field(bytes: Uint8Array): Uint8Array {
  return concatBytes(int32(bytes.length), bytes);
}

export function handshakeTranscript(fields: TranscriptFields): Uint8Array<ArrayBuffer> {
  return concatBytes(
    ...[
      utf8(TRANSCRIPT_LABEL),
      int32(DIRECT_PROTOCOL_VERSION),
      utf8(MODE_LABEL),
      uuidBytes(fields.instanceId),
      int64(fields.instanceEpoch),
      utf8(fields.hostname.toLowerCase()),
      int32(fields.nasKeyVersion),
      canonicalKeyText(fields.clientEphemeralKey),
      fields.clientNonce,
      canonicalKeyText(fields.serverEphemeralKey),
      fields.serverNonce,
      utf8(fields.signingKeyId),
    ].map(field),
  );
}

/** Plain concatenation, no length fields: the peers agreed on it this way. */
export function acceptanceInput(
  transcript: Uint8Array,
  accountId: string,
  tokenJti: string,
  thumbprint: string,
): Uint8Array<ArrayBuffer> {
  return concatBytes(transcript, utf8(accountId), utf8(tokenJti), utf8(thumbprint));
}
