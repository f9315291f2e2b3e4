// The six persisted preferences, their values and their defaults.
import { useSyncExternalStore } from 'react';
import { createPreference, type Preference } from './persisted-preference';

export type Theme = 'light' | 'dark';
export type Locale = 'en' | 'zh';
export type NoteFont = 'sans' | 'serif' | 'mono';
export type NoteFormat = 'txt' | 'md';

export const DEFAULT_SIDEBAR_WIDTH = 280;
export const DEFAULT_EDITOR_SPLIT = 0.5;

function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}

// The system scheme is read once, when the page loads; a later change of the system setting
// does not move a theme the user never chose.
let loadTimeTheme: Theme | undefined;
function defaultTheme(): Theme {
  loadTimeTheme ??= systemPrefersDark() ? 'dark' : 'light';
  return loadTimeTheme;
}

export function localeOfLanguageTag(tag: string | undefined): Locale {
  return tag?.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

function defaultLocale(): Locale {
  return localeOfLanguageTag(typeof navigator === 'undefined' ? undefined : navigator.language);
}

/** Any stored language other than Chinese is shown in English. */
export function toLocale(value: unknown): Locale | undefined {
  if (typeof value !== 'string') return undefined;
  return value === 'zh' ? 'zh' : 'en';
}

/** Any stored font name other than serif and mono is the sans font. */
export function toNoteFont(value: unknown): NoteFont | undefined {
  if (typeof value !== 'string') return undefined;
  return value === 'serif' || value === 'mono' ? value : 'sans';
}

const toTheme = (value: unknown): Theme | undefined =>
  value === 'light' || value === 'dark' ? value : undefined;
const toNoteFormat = (value: unknown): NoteFormat | undefined =>
  value === 'txt' || value === 'md' ? value : undefined;
const toFiniteNumber = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export const themePreference = createPreference('korvonote.theme', toTheme, defaultTheme);
export const localePreference = createPreference('korvo:locale', toLocale, defaultLocale);
export const fontPreference = createPreference('korvo:font', toNoteFont, () => 'sans' as const);
export const defaultNoteFormatPreference = createPreference(
  'korvo:defaultNoteFormat',
  toNoteFormat,
  () => 'txt' as const,
);
export const sidebarWidthPreference = createPreference(
  'korvonote.sidebarWidth',
  toFiniteNumber,
  () => DEFAULT_SIDEBAR_WIDTH,
);
export const editorSplitPreference = createPreference(
  'korvonote.editorSplit',
  toFiniteNumber,
  () => DEFAULT_EDITOR_SPLIT,
);

/** The current value of a preference and its setter; the component redraws when it changes. */
export function usePreference<T>(preference: Preference<T>): [T, (value: T) => void] {
  const value = useSyncExternalStore(preference.subscribe, preference.get, preference.get);
  return [value, preference.set];
}
