// What every screen needs for its texts: translate bound to the current language, the
// language itself with its setter, and the application name in that language.
import { useCallback } from 'react';
import { localePreference, usePreference, type Locale } from './preferences';
import { appName, translateIn, type MessageKey, type TranslateParams } from './translate';

export interface I18n {
  t: (key: MessageKey | (string & {}), params?: TranslateParams) => string;
  locale: Locale;
  setLocale: (locale: Locale) => void;
  appName: string;
}

export function useI18n(): I18n {
  const [locale, setLocale] = usePreference(localePreference);
  const t = useCallback(
    (key: MessageKey | (string & {}), params?: TranslateParams) => translateIn(locale, key, params),
    [locale],
  );
  return { t, locale, setLocale, appName: appName(locale) };
}
