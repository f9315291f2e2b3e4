// Names of the local note-cache databases: one per note service, and per account where two
// accounts would otherwise share one. The names are stable across releases, so the hash and
// the spelling here must never change.

import { normalizeServiceUrl } from './serviceUrl';

const FNV_OFFSET_BASIS = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** 32-bit FNV-1a over UTF-16 code units (each unit XORed whole), as 8 lowercase hex digits. */
export function fnv1aHex(text: string): string {
  let hash = FNV_OFFSET_BASIS;
  for (let i = 0; i < text.length; i++) {
    hash = Math.imul(hash ^ text.charCodeAt(i), FNV_PRIME) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

/** "korvo" for the public service (or an invalid URL), else "korvo-direct-" and the URL's hash. */
export function serviceCacheDatabaseName(serviceUrl: string): string {
  const normalized = normalizeServiceUrl(serviceUrl);
  if (!normalized) return 'korvo';
  return `korvo-direct-${fnv1aHex(normalized)}`;
}

/** The service's database name qualified by the account, for accounts that may not share it. */
export function accountServiceCacheDatabaseName(serviceUrl: string, accountId: string): string {
  const base = serviceCacheDatabaseName(serviceUrl);
  return accountId === '' ? base : `${base}-account-${fnv1aHex(accountId)}`;
}

const NOTE_CACHE_NAME = /^korvo(?:-direct-[0-9a-f]{8})?(?:-account-[0-9a-f]{8})?$/;

/** True only for names the two functions above can produce (not the key or media databases). */
export function isNoteCacheDatabaseName(name: string): boolean {
  return NOTE_CACHE_NAME.test(name);
}
