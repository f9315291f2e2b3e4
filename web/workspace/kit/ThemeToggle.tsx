import { useTheme } from '../../prefs/theme';
import { Icon } from './Icon';

// These three texts are the same in both languages.
const TOGGLE_LABEL = 'Toggle color theme';

export function ThemeToggle({ className = '' }: { className?: string }) {
  const { isDark, toggle } = useTheme();
  return (
    <button
      type="button"
      onClick={toggle}
      aria-label={TOGGLE_LABEL}
      title={isDark ? 'Switch to light theme' : 'Switch to dark theme'}
      className={`inline-flex h-10 w-10 items-center justify-center rounded-full text-ink-muted transition-colors hover:bg-muted hover:text-ink ${className}`}
    >
      <Icon name={isDark ? 'sun' : 'moon'} />
    </button>
  );
}
