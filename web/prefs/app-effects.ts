// Applies theme, language and note font to the document and keeps them applied as the
// preferences change, here or in another window.
import { fontPreference, localePreference, themePreference } from './preferences';
import type { Locale, NoteFont, Theme } from './preferences';
import { appName } from './translate';

export function documentTitle(locale: Locale): string {
  return `${appName(locale)} · ${appName(locale === 'zh' ? 'en' : 'zh')}`;
}

export function applyTheme(doc: Document, theme: Theme): void {
  const root = doc.documentElement;
  root.classList.toggle('dark', theme === 'dark');
  root.style.colorScheme = theme;
}

export function applyLocale(doc: Document, locale: Locale): void {
  doc.documentElement.lang = locale === 'zh' ? 'zh-CN' : 'en';
  doc.title = documentTitle(locale);
}

export function applyNoteFont(doc: Document, font: NoteFont): void {
  doc.documentElement.setAttribute('data-note-font', font);
}

// The browser chrome's colour follows the system scheme, not the chosen theme.
const THEME_COLOR_HINTS = [
  { media: '(prefers-color-scheme: light)', color: '#f3f3ef' },
  { media: '(prefers-color-scheme: dark)', color: '#131313' },
];

function ensureThemeColorHints(doc: Document): void {
  for (const { media, color } of THEME_COLOR_HINTS) {
    const selector = `meta[name="theme-color"][media="${media}"]`;
    if (doc.head.querySelector(selector)) continue;
    const meta = doc.createElement('meta');
    meta.name = 'theme-color';
    meta.media = media;
    meta.content = color;
    doc.head.append(meta);
  }
}

/** Installed once by the UI root at boot; returns the function that removes the effects. */
export function installAppEffects(doc: Document = document): () => void {
  ensureThemeColorHints(doc);
  const apply = {
    theme: () => applyTheme(doc, themePreference.get()),
    locale: () => applyLocale(doc, localePreference.get()),
    font: () => applyNoteFont(doc, fontPreference.get()),
  };
  apply.theme();
  apply.locale();
  apply.font();
  const unsubscribe = [
    themePreference.subscribe(apply.theme),
    localePreference.subscribe(apply.locale),
    fontPreference.subscribe(apply.font),
  ];
  return () => unsubscribe.forEach((stop) => stop());
}
