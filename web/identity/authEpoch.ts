// The auth epoch: moved with every change of the signed-in account, so that long
// operations in any tab can tell that the account changed under them.
import type { AccountSessionStore } from './sessionStore';

export interface AuthEpoch {
  generation: number;
  accountId: string | null;
}

export const EPOCH_KEY = 'korvo.auth.epoch';

/** A missing or corrupt value reads as generation 0 with the only stored session's account. */
export function readAuthEpoch(storage: Storage, store: AccountSessionStore): AuthEpoch {
  const stored = parseEpoch(storage.getItem(EPOCH_KEY));
  return stored ?? { generation: 0, accountId: store.signedInAccountId() };
}

export function parseEpoch(text: string | null): AuthEpoch | undefined {
  if (text === null) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null) return undefined;
  const { generation, accountId } = value as Record<string, unknown>;
  if (!Number.isSafeInteger(generation)) return undefined;
  if (typeof accountId !== 'string' && accountId !== null) return undefined;
  return { generation: generation as number, accountId };
}

export function bumpAuthEpoch(
  storage: Storage,
  store: AccountSessionStore,
  accountId: string | null,
): AuthEpoch {
  const next = { generation: readAuthEpoch(storage, store).generation + 1, accountId };
  storage.setItem(EPOCH_KEY, JSON.stringify(next));
  return next;
}
