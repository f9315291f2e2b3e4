// The fixed choices of the settings sheets.
import type { Locale, NoteFont, NoteFormat, Theme } from '../../prefs/preferences';
import type { MessageKey } from '../../prefs/translate';

export type SheetName = 'format' | 'service' | 'lang' | 'theme' | 'font';

export const FORMAT_CHOICES: { value: NoteFormat; label: MessageKey; hint: MessageKey }[] = [
  { value: 'txt', label: 'format.txt', hint: 'notes.newTextHint' },
  { value: 'md', label: 'format.md', hint: 'notes.newMarkdownHint' },
];

/** Each language is named in itself, in every language. */
export const LANGUAGE_CHOICES: { value: Locale; label: string }[] = [
  { value: 'en', label: 'English' },
  { value: 'zh', label: '中文' },
];

export const THEME_CHOICES: { value: Theme; label: MessageKey }[] = [
  { value: 'light', label: 'menu.light' },
  { value: 'dark', label: 'menu.dark' },
];

export const FONT_CHOICES: { value: NoteFont; label: MessageKey; family: string }[] = [
  { value: 'sans', label: 'profile.fontSans', family: 'var(--font-sans)' },
  { value: 'serif', label: 'profile.fontSerif', family: 'var(--font-serif)' },
  { value: 'mono', label: 'profile.fontMono', family: 'var(--font-mono)' },
];

export const SHEET_TITLES: Record<SheetName, MessageKey> = {
  format: 'profile.defaultFormat',
  service: 'profile.service',
  lang: 'profile.language',
  theme: 'menu.theme',
  font: 'profile.font',
};
