import { fontPreference, localePreference } from './preferences';

/** The part of the stored profile that carries appearance choices made on the account. */
export interface ProfilePreferences {
  locale?: unknown;
  fontFamily?: unknown;
}

/**
 * Applies the signed-in user's language and note font. The UI root calls this when the page
 * starts with a user and whenever the user changes; choices made later in the settings panel
 * hold until then. Values the profile may carry that we do not know are ignored.
 */
export function seedPreferencesFromProfile(profile: ProfilePreferences | null | undefined): void {
  if (!profile) return;
  const { locale, fontFamily } = profile;
  if (locale === 'en' || locale === 'zh') localePreference.set(locale);
  if (fontFamily === 'sans' || fontFamily === 'serif' || fontFamily === 'mono') {
    fontPreference.set(fontFamily);
  }
}
