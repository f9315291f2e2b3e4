import { createPreference } from './persisted-preference';
import { fontPreference, localePreference } from './preferences';

/** The part of the stored profile that carries appearance choices made on the account. */
export interface ProfilePreferences {
  id?: unknown;
  locale?: unknown;
  fontFamily?: unknown;
}

interface SeededValues {
  userId: string;
  locale: string | null;
  fontFamily: string | null;
}

function toSeededValues(value: unknown): SeededValues | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { userId, locale, fontFamily } = value as Record<string, unknown>;
  if (typeof userId !== 'string') return undefined;
  const textOrNull = (field: unknown) => (typeof field === 'string' ? field : null);
  return { userId, locale: textOrNull(locale), fontFamily: textOrNull(fontFamily) };
}

// What the account's profile said when it was last applied on this device, so that a choice
// made in the settings panel survives a restart and only a new choice on the account (or
// another user) overrides it again.
const lastSeed = createPreference<SeededValues | null>(
  'korvonote.profileSeed',
  toSeededValues,
  () => null,
);

/**
 * Applies the signed-in user's language and note font from the profile when the user is new
 * on this device or the account's choice changed since it was last applied. Values the
 * profile may carry that we do not know are ignored.
 */
export function seedPreferencesFromProfile(profile: ProfilePreferences | null | undefined): void {
  if (!profile) return;
  const { locale, fontFamily } = profile;
  const userId = typeof profile.id === 'string' ? profile.id : '';
  const seen = lastSeed.get();
  const sameUser = seen !== null && seen.userId === userId;
  if ((locale === 'en' || locale === 'zh') && !(sameUser && seen.locale === locale)) {
    localePreference.set(locale);
  }
  if (
    (fontFamily === 'sans' || fontFamily === 'serif' || fontFamily === 'mono') &&
    !(sameUser && seen.fontFamily === fontFamily)
  ) {
    fontPreference.set(fontFamily);
  }
  lastSeed.set({
    userId,
    locale: typeof locale === 'string' ? locale : null,
    fontFamily: typeof fontFamily === 'string' ? fontFamily : null,
  });
}
