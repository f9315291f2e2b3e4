import { themePreference, usePreference, type Theme } from './preferences';

export function toggleTheme(): void {
  themePreference.set(themePreference.get() === 'dark' ? 'light' : 'dark');
}

export function useTheme(): {
  theme: Theme;
  isDark: boolean;
  setTheme: (theme: Theme) => void;
  toggle: () => void;
} {
  const [theme, setTheme] = usePreference(themePreference);
  return { theme, isDark: theme === 'dark', setTheme, toggle: toggleTheme };
}
