// Preferences, theme, language and the text catalogue.
export { installAppEffects, documentTitle } from './app-effects';
export { useI18n, type I18n } from './i18n';
export {
  DEFAULT_EDITOR_SPLIT,
  DEFAULT_SIDEBAR_WIDTH,
  defaultNoteFormatPreference,
  editorSplitPreference,
  fontPreference,
  localePreference,
  sidebarWidthPreference,
  themePreference,
  usePreference,
  type Locale,
  type NoteFont,
  type NoteFormat,
  type Theme,
} from './preferences';
export type { Preference } from './persisted-preference';
export { seedPreferencesFromProfile, type ProfilePreferences } from './profile-seed';
export { toggleTheme, useTheme } from './theme';
export { appName, translate, type MessageKey, type TranslateParams } from './translate';
export { useUiFlags, type UiFlags } from './ui-flags';
