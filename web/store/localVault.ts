// Which local database this page works on. Resolved once per page from the stored profile and
// the account's service binding; an account on a shared machine keeps its own database when
// another account already claimed the unqualified one.

import { readStoredProfile } from '../identity/storedProfile';
import {
  accountServiceCacheDatabaseName,
  serviceCacheDatabaseName,
} from '../service/cacheDatabaseName';
import {
  SERVICE_URL_STORAGE_KEY,
  normalizeServiceUrl,
  persistServiceUrl,
  readServiceUrl,
  webStorage,
} from '../service/serviceUrl';
import { defaultIndexedDB } from './database';
import { readDatabaseOwner } from './databaseOwner';

export interface LocalVault {
  /** null when nobody is signed in. */
  accountId: string | null;
  /** "" for the public service. */
  serviceUrl: string;
  databaseName: string;
}

const NOBODY: LocalVault = { accountId: null, serviceUrl: '', databaseName: 'korvo' };

/** The installation-wide service URL of older builds, normalised, or "" when there is none. */
function legacyServiceUrl(storage: Storage): string {
  let value: unknown;
  try {
    value = JSON.parse(storage.getItem(SERVICE_URL_STORAGE_KEY) ?? '');
  } catch {
    return '';
  }
  return typeof value === 'string' ? (normalizeServiceUrl(value) ?? '') : '';
}

export async function resolveLocalVault(
  storage: Storage | null = webStorage(),
  factory: IDBFactory | null = defaultIndexedDB(),
): Promise<LocalVault> {
  if (!storage) return NOBODY;
  const accountId = readStoredProfile(storage)?.id || null;
  // Read the binding first: reading repairs the stored value, dropping an unusable older form.
  const bound = readServiceUrl(accountId, storage);
  const legacy = legacyServiceUrl(storage);
  if (accountId === null) return NOBODY;

  const sharedName = serviceCacheDatabaseName(bound !== '' ? bound : legacy);
  const owner = await readDatabaseOwner(sharedName, factory);
  if (legacy !== '' && owner !== null) {
    try {
      // Carry the older form over to the account whose database it serves.
      persistServiceUrl(legacy, owner, storage);
    } catch {
      // Storage refused the write; the older form stays and is carried over next time.
    }
  }

  if (legacy !== '') {
    return owner === accountId
      ? { accountId, serviceUrl: legacy, databaseName: sharedName }
      : { accountId, serviceUrl: '', databaseName: accountServiceCacheDatabaseName('', accountId) };
  }
  const databaseName =
    owner === null || owner === accountId
      ? sharedName
      : accountServiceCacheDatabaseName(bound, accountId);
  return { accountId, serviceUrl: bound, databaseName };
}

let pageVault: Promise<LocalVault> | undefined;

/** The page's vault: resolved on first call, the same record for the page's whole life. */
export function getLocalVault(): Promise<LocalVault> {
  return (pageVault ??= resolveLocalVault().catch(() => NOBODY));
}
