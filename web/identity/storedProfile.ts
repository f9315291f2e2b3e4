// The signed-in user's profile as the account API returned it, kept in local storage
// for the modules that need the user before any request ("korvonote.user"). It is
// written only through `commitAccountState`, together with the auth epoch.

export interface UserProfile {
  id: string;
  email?: string;
  displayName?: string;
  avatarUrl?: string | null;
  emailVerified?: boolean;
  isVerified?: boolean;
  locale?: string;
  fontFamily?: string;
  [field: string]: unknown;
}

export const PROFILE_KEY = 'korvonote.user';

export function readStoredProfile(storage: Storage = localStorage): UserProfile | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(PROFILE_KEY) ?? 'null');
    if (typeof value !== 'object' || value === null) return null;
    return typeof (value as { id?: unknown }).id === 'string' ? (value as UserProfile) : null;
  } catch {
    return null;
  }
}

export function writeStoredProfile(profile: UserProfile, storage: Storage = localStorage): void {
  storage.setItem(PROFILE_KEY, JSON.stringify(profile));
}

export function removeStoredProfile(storage: Storage = localStorage): void {
  storage.removeItem(PROFILE_KEY);
}
