// The fixed values and messages of the Direct channel. Peers compare these byte for byte,
// so they live in one place.

export const DIRECT_PROTOCOL_VERSION = 2;
export const SESSION_PATH = '/.well-known/korvo-direct/v2/session';
export const TRANSCRIPT_LABEL = 'korvonote-direct/v2';
export const KEY_LABEL_PREFIX = 'korvonote-direct/v2/';
export const MODE_LABEL = 'none-web-compatible';
export const REQUEST_CHUNK_SIZE = 256 * 1024;
export const STATUS_RECHECK_MS = 10_000;
export const DIRECT_SCOPES = ['note.read', 'note.write'] as const;
export const STATUS_TOKEN_TYPE = 'korvo-direct-status+jwt';
export const STATUS_AUDIENCE = 'korvo-direct-status';

/** The first byte of every application frame's associated data. */
export const FRAME_AD_VERSION = 0x02;

export const FrameType = {
  RequestHead: 1,
  RequestChunk: 2,
  ResponseHead: 3,
  ResponseChunk: 4,
} as const;
export type FrameType = (typeof FrameType)[keyof typeof FrameType];

/** Close codes the client sends, with their reasons. */
export const CloseCode = {
  done: { code: 1000, reason: 'done' },
  requestAborted: { code: 4000, reason: 'request_aborted' },
  instanceStatusChanged: { code: 4003, reason: 'instance_status_changed' },
} as const;

export const DirectMessage = {
  notAssigned: 'The selected Direct instance is no longer assigned to this account.',
  unsupportedProtocol: 'This Direct server does not support the required secure protocol.',
  nonceFailed: 'Direct token nonce request failed.',
  nonceInvalid: 'Direct token nonce response is invalid.',
  exchangeInvalid: 'Direct token exchange response is invalid.',
  tokenMalformed: 'Token is malformed.',
  tokenOtherAccount: 'Direct token belongs to another account.',
  wrongHostname: 'Direct requests must target the registered HTTPS hostname.',
  webSocketFailed: 'Direct WebSocket failed.',
  aborted: 'Direct request was aborted.',
  notP256: 'Expected a P-256 public key.',
  serverHelloMismatch: 'Direct ServerHello does not match the registered NAS identity.',
  handshakeSignature: 'The NAS handshake signature is invalid.',
  jtiMissing: 'Direct token jti' + ' is missing.',
  acceptanceSignature: 'The NAS session acceptance signature is invalid.',
  routing: 'Direct response routing or sequence is invalid.',
  chunkOrder: 'Direct response chunks are out of order.',
  notText: 'Direct outer messages must be JSON text.',
  notJson: 'Direct outer message is invalid JSON.',
  sessionClosed: 'Direct session closed.',
  sessionFailed: 'Direct session failed.',
  uuidInvalid: 'UUID is invalid.',
  statusMalformed: 'Direct instance status is malformed.',
  statusHeader: 'Direct instance status header is invalid.',
  statusSignature: 'Direct instance status signature is invalid.',
  statusMismatch: 'Direct instance status does not match the selected NAS.',
  jwksFailed: 'Direct status key discovery failed.',
  jwksInvalid: 'Direct status JWKS is invalid.',
  noLongerActive: 'Direct instance is no longer active.',
  epochChanged: 'Direct instance epoch changed.',
} as const;

export function exchangeFailedMessage(status: number): string {
  return `Direct token exchange failed (${status}).`;
}
