// The account's note-service binding: which service each account on this installation talks
// to, kept in web storage so every window of the installation agrees. A binding never changes
// under a running page; a change reloads the page (see pageStart.ts).

/** The public note service's base URL, a build setting; its path is "/c". */
export const PUBLIC_SERVICE_URL = __PUBLIC_SERVICE_URL__.replace(/\/+$/, '');
export const PUBLIC_NOTE_API = `${PUBLIC_SERVICE_URL}/api`;

export const SERVICE_URL_STORAGE_KEY = 'korvo:serviceUrl';

/** Keys whose change in another window means this page works on the wrong account or service. */
export const VAULT_BINDING_STORAGE_KEYS: ReadonlySet<string> = new Set([
  SERVICE_URL_STORAGE_KEY,
  'korvonote.user',
  'korvo.auth.epoch',
]);

/** Local web storage, or null where the page has none or may not use it. */
export function webStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * "" for the public service, the normalised https URL, or undefined when the value is not an
 * acceptable service URL (not https, or carrying credentials, a query or a fragment).
 */
export function normalizeServiceUrl(value: string): string | undefined {
  const trimmed = value.trim().replace(/\/+$/, '');
  if (trimmed === '') return '';
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return undefined;
  }
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') return undefined;
  // An empty "?" or "#" survives parsing with empty search/hash, so look at the serialisation.
  if (/[?#]/.test(url.href)) return undefined;
  return url.href.replace(/\/+$/, '');
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Held as a Map so that an account id such as "__proto__" stays plain data.
function writeBinding(storage: Storage, byAccount: Map<string, unknown>): void {
  const value = { version: 1, byAccount: Object.fromEntries(byAccount) };
  storage.setItem(SERVICE_URL_STORAGE_KEY, JSON.stringify(value));
}

function removeBinding(storage: Storage): void {
  try {
    storage.removeItem(SERVICE_URL_STORAGE_KEY);
  } catch {
    // Storage that refuses writes cannot hold a bad value either.
  }
}

/** The account's bound service URL, or "" for the public service; repairs what it reads. */
export function readServiceUrl(
  accountId: string | null | undefined,
  storage: Storage | null = webStorage(),
): string {
  if (!accountId || !storage) return '';
  let raw: string | null;
  try {
    raw = storage.getItem(SERVICE_URL_STORAGE_KEY);
  } catch {
    return '';
  }
  if (!raw) return '';

  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    removeBinding(storage);
    return '';
  }
  // The older installation-wide form is never a binding; the local vault carries it over.
  if (typeof parsed === 'string') {
    if (!normalizeServiceUrl(parsed)) removeBinding(storage);
    return '';
  }
  if (!isRecord(parsed) || !('version' in parsed) || !('byAccount' in parsed)) {
    removeBinding(storage);
    return '';
  }
  // A later version may be written by a newer build sharing this storage: leave it alone.
  if (parsed.version !== 1) return '';
  if (parsed.byAccount === null) {
    removeBinding(storage);
    return '';
  }
  if (!isRecord(parsed.byAccount)) return '';

  const byAccount = new Map(Object.entries(parsed.byAccount));
  const entry = byAccount.get(accountId);
  if (typeof entry !== 'string') return '';
  const normalized = normalizeServiceUrl(entry);
  if (normalized === entry) return normalized;
  if (normalized === undefined) byAccount.delete(accountId);
  else byAccount.set(accountId, normalized);
  try {
    writeBinding(storage, byAccount);
  } catch {
    // The repair is retried on the next read; the answer stands either way.
  }
  return normalized ?? '';
}

/** The same answer as readServiceUrl, under the name the request layer uses. */
export function readAuthenticatedServiceUrl(accountId: string | null | undefined): string {
  return readServiceUrl(accountId);
}

/** Binds the account to a service URL ("" for the public service). Throws when it cannot. */
export function persistServiceUrl(
  url: string,
  accountId: string | null | undefined,
  storage: Storage | null = webStorage(),
): void {
  const normalized = normalizeServiceUrl(url);
  if (normalized === undefined) throw new Error('Direct service URLs must use HTTPS.');
  if (!accountId) throw new Error('A signed-in account is required to select Direct.');
  if (!storage) throw new Error('Web storage is unavailable.');

  let byAccount = new Map<string, unknown>();
  try {
    const stored: unknown = JSON.parse(storage.getItem(SERVICE_URL_STORAGE_KEY) ?? '');
    if (isRecord(stored) && stored.version === 1 && isRecord(stored.byAccount)) {
      byAccount = new Map(Object.entries(stored.byAccount));
    }
  } catch {
    // Nothing readable is stored: start afresh.
  }
  if (normalized === '') byAccount.delete(accountId);
  else byAccount.set(accountId, normalized);
  writeBinding(storage, byAccount);
}

/** Drops every account's binding and points this page at the public note API. */
export function resetServiceUrlToPublic(storage: Storage | null = webStorage()): void {
  if (storage) removeBinding(storage);
  if (typeof window !== 'undefined') window.__KORVO_API_ORIGIN__ = `${PUBLIC_NOTE_API}/`;
}

/** True for a cleared storage (null key) and for the keys that bind this page's vault. */
export function affectsVaultBindingStorageKey(key: string | null): boolean {
  return key === null || VAULT_BINDING_STORAGE_KEYS.has(key);
}
