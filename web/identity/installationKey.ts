// The installation's DPoP key: created once, kept in IndexedDB with a private half
// that can sign but never be read back, shared by every account on this installation.
import { sha256Base64url } from './base64url';

export interface PublicJwk {
  kty: 'EC';
  crv: 'P-256';
  x: string;
  y: string;
}

export interface InstallationKey {
  privateKey: CryptoKey;
  publicJwk: PublicJwk;
  thumbprint: string;
}

const DATABASE = 'korvo-note-security';
const STORE = 'dpop-keys';
const RECORD = 'installation-v1';
const ALGORITHM: EcKeyImportParams = { name: 'ECDSA', namedCurve: 'P-256' };

/** RFC 7638 thumbprint of an EC key: members in lexical order, no white space. */
export function jwkThumbprint(jwk: Pick<PublicJwk, 'x' | 'y'>): Promise<string> {
  return sha256Base64url(JSON.stringify({ crv: 'P-256', kty: 'EC', x: jwk.x, y: jwk.y }));
}

let pageKey: Promise<InstallationKey> | undefined;

/** One load per page: a failure stands until the page is loaded again. */
export function getInstallationKey(): Promise<InstallationKey> {
  pageKey ??= loadInstallationKey(globalThis.indexedDB);
  return pageKey;
}

/** Reads the stored key or creates and stores a new one; without IndexedDB the key lives in memory. */
export async function loadInstallationKey(
  factory: IDBFactory | undefined,
): Promise<InstallationKey> {
  const database = factory ? await openDatabase(factory) : undefined;
  try {
    if (database) {
      const stored = await readRecord(database);
      if (stored) return stored;
    }
    const key = await createKey();
    if (!database || (await addRecord(database, key))) return key;
    // Another page stored its key first; that one is the installation's key.
    const winner = await readRecord(database);
    if (!winner) throw new Error('The key database lost its key.');
    return winner;
  } finally {
    database?.close();
  }
}

async function createKey(): Promise<InstallationKey> {
  const pair = await crypto.subtle.generateKey(ALGORITHM, true, ['sign', 'verify']);
  const privateJwk = await crypto.subtle.exportKey('jwk', pair.privateKey);
  const exportedPublic = await crypto.subtle.exportKey('jwk', pair.publicKey);
  const privateKey = await crypto.subtle.importKey('jwk', privateJwk, ALGORITHM, false, ['sign']);
  if (!exportedPublic.x || !exportedPublic.y)
    throw new Error('The generated key has no coordinates.');
  const publicJwk: PublicJwk = {
    kty: 'EC',
    crv: 'P-256',
    x: exportedPublic.x,
    y: exportedPublic.y,
  };
  return { privateKey, publicJwk, thumbprint: await jwkThumbprint(publicJwk) };
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(DATABASE, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () =>
      reject(request.error ?? new Error('The key database cannot be opened.'));
    request.onblocked = () => reject(new Error('The key database is blocked by another page.'));
  });
}

function readRecord(database: IDBDatabase): Promise<InstallationKey | undefined> {
  return new Promise((resolve, reject) => {
    const request = database.transaction(STORE, 'readonly').objectStore(STORE).get(RECORD);
    request.onsuccess = () => resolve(request.result as InstallationKey | undefined);
    request.onerror = () => reject(request.error ?? new Error('The key cannot be read.'));
  });
}

/** False when a key is already stored: `add` never replaces another page's key. */
function addRecord(database: IDBDatabase, key: InstallationKey): Promise<boolean> {
  return new Promise((resolve, reject) => {
    const transaction = database.transaction(STORE, 'readwrite');
    const request = transaction.objectStore(STORE).add(key, RECORD);
    let conflict = false;
    request.onerror = (event) => {
      if (request.error?.name !== 'ConstraintError') return;
      conflict = true;
      event.preventDefault();
    };
    transaction.oncomplete = () => resolve(!conflict);
    transaction.onerror = () => {
      if (!conflict) reject(transaction.error ?? new Error('The key cannot be stored.'));
    };
    transaction.onabort = () => {
      if (conflict) resolve(false);
      else reject(transaction.error ?? new Error('The key cannot be stored.'));
    };
  });
}
