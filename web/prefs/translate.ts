// Looks texts up in the two-language catalogue and fills in their named placeholders.
import { en, type MessageKey } from './catalogue/en';
import { zh } from './catalogue/zh';
import { localePreference, type Locale } from './preferences';

export type { MessageKey };
export type TranslateParams = Readonly<Record<string, string | number>>;

const dictionaries: Record<Locale, Readonly<Record<string, string>>> = { en, zh };

export function appName(locale: string): string {
  return locale === 'zh' ? '柯沃笔记' : 'KorvoNote';
}

/**
 * The text of `key` in `locale`, falling back to English and then to the key itself, so a
 * missing text shows its key. Every occurrence of "{name}" is replaced for each parameter
 * given; placeholders without a parameter stay as they are. The result is plain text.
 */
export function translateIn(locale: string, key: string, params?: TranslateParams): string {
  const dictionary = locale === 'zh' ? dictionaries.zh : dictionaries.en;
  const text = Object.hasOwn(dictionary, key)
    ? (dictionary[key] as string)
    : Object.hasOwn(dictionaries.en, key)
      ? (dictionaries.en[key] as string)
      : key;
  return fillPlaceholders(text, params);
}

export function fillPlaceholders(text: string, params?: TranslateParams): string {
  let filled = text;
  for (const [name, value] of Object.entries(params ?? {})) {
    filled = filled.replaceAll(`{${name}}`, String(value));
  }
  return filled;
}

/** The text of `key` in the current language. Keys may also be computed ("bucket." + name). */
export function translate(key: MessageKey | (string & {}), params?: TranslateParams): string {
  return translateIn(localePreference.get(), key, params);
}
