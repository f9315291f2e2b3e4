// The Direct instances assigned to the signed-in account, as the public note API lists them.
// Every entry is validated field by field; an entry that fails any check is left out, since
// the list comes from outside and an instance is only ever offered when it is complete.

import { jwtSubject } from './jwt';
import { PUBLIC_NOTE_API, normalizeServiceUrl } from './serviceUrl';

export interface P256PublicJwk {
  kty: 'EC';
  crv: 'P-256';
  x: string;
  y: string;
}

export interface DirectInstanceIdentity {
  keyVersion: number;
  signingKeyId: string;
  agreementKeyId: string;
  signingKey: P256PublicJwk;
  agreementKey: P256PublicJwk;
}

export type AddressFamily = 'ipv4' | 'ipv6';

export interface DirectInstance {
  id: string;
  displayName: string;
  hostname: string;
  /** Normalised; the value that becomes the account's binding. */
  baseUrl: string;
  /** Only "ready" instances are offered or connected to. */
  status: string;
  verifiedAddressFamilies: AddressFamily[];
  updatedAt: string;
  epoch: number;
  protocolVersion: number;
  identity: DirectInstanceIdentity;
  /** The signed status token the Direct channel verifies. */
  instanceStatus: string;
}

type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const ACCOUNT_CHANGED = 'The signed-in Korvo account changed.';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function nonBlank(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

function safeInteger(value: unknown): number | undefined {
  return Number.isSafeInteger(value) ? (value as number) : undefined;
}

function p256Key(value: unknown): P256PublicJwk | undefined {
  if (!isRecord(value) || value.kty !== 'EC' || value.crv !== 'P-256') return undefined;
  if (typeof value.x !== 'string' || typeof value.y !== 'string') return undefined;
  return { kty: 'EC', crv: 'P-256', x: value.x, y: value.y };
}

function identity(value: unknown): DirectInstanceIdentity | undefined {
  if (!isRecord(value)) return undefined;
  const keyVersion = safeInteger(value.keyVersion);
  const signingKey = p256Key(value.signingKey);
  const agreementKey = p256Key(value.agreementKey);
  const { signingKeyId, agreementKeyId } = value;
  if (keyVersion === undefined || !signingKey || !agreementKey) return undefined;
  if (typeof signingKeyId !== 'string' || typeof agreementKeyId !== 'string') return undefined;
  return { keyVersion, signingKeyId, agreementKeyId, signingKey, agreementKey };
}

function addressFamilies(value: unknown): AddressFamily[] {
  if (!Array.isArray(value)) return [];
  const kept: AddressFamily[] = [];
  for (const family of value) {
    if ((family === 'ipv4' || family === 'ipv6') && !kept.includes(family)) kept.push(family);
  }
  return kept;
}

/** The validated instance, or undefined when any field fails its check. */
export function parseDirectInstance(value: unknown): DirectInstance | undefined {
  if (!isRecord(value)) return undefined;
  const id = typeof value.id === 'string' && UUID.test(value.id) ? value.id : undefined;
  const displayName = nonBlank(value.displayName);
  const hostname = nonBlank(value.hostname);
  const baseUrl = typeof value.baseUrl === 'string' ? normalizeServiceUrl(value.baseUrl) : '';
  const epoch = safeInteger(value.epoch);
  const protocolVersion = safeInteger(value.protocolVersion);
  const checkedIdentity = identity(value.identity);
  const { status, updatedAt, instanceStatus } = value;
  if (!id || !displayName || !hostname || !baseUrl) return undefined;
  if (typeof status !== 'string' || typeof instanceStatus !== 'string') return undefined;
  if (typeof updatedAt !== 'string' || Number.isNaN(Date.parse(updatedAt))) return undefined;
  if (epoch === undefined || protocolVersion === undefined || !checkedIdentity) return undefined;
  return {
    id,
    displayName,
    hostname,
    baseUrl,
    status,
    verifiedAddressFamilies: addressFamilies(value.verifiedAddressFamilies),
    updatedAt,
    epoch,
    protocolVersion,
    identity: checkedIdentity,
    instanceStatus,
  };
}

/** The list inside a discovery body: an array itself, or the first array member we know. */
function listedEntries(body: unknown): unknown[] {
  if (Array.isArray(body)) return body;
  if (!isRecord(body)) return [];
  for (const member of ['instances', 'items', 'data']) {
    const candidate = body[member];
    if (Array.isArray(candidate)) return candidate;
  }
  return [];
}

/** The Direct instances assigned to the account; fails when the signed-in account moved. */
export async function discoverDirectInstances(
  fetch: Fetch,
  accountId: string,
  getToken: () => Promise<string | null | undefined>,
  getCurrentAccountId: () => string | null | undefined,
): Promise<DirectInstance[]> {
  const token = await getToken();
  const stillSignedIn = () => getCurrentAccountId() === accountId;
  if (!token || jwtSubject(token) !== accountId || !stillSignedIn()) {
    throw new Error(ACCOUNT_CHANGED);
  }
  const response = await fetch(`${PUBLIC_NOTE_API}/direct/instances`, {
    headers: { Authorization: `Bearer ${token}` },
    redirect: 'error',
  });
  if (!response.ok) throw new Error(`Direct discovery failed (${response.status}).`);
  if (!stillSignedIn()) throw new Error(ACCOUNT_CHANGED);

  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    return [];
  }
  return listedEntries(body).flatMap((entry) => parseDirectInstance(entry) ?? []);
}
