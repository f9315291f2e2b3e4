// Stands in for the workspace layouts (rail, list and note panes) until they are built:
// it shows who is signed in and lets them sign out, so the sign-in round trip is usable.
import { useAuthState } from '../identity/authState';
import { useI18n } from '../prefs/i18n';

export function WorkspacePlaceholder({ wide }: { wide: boolean }) {
  const { t, appName } = useI18n();
  const { user, logout } = useAuthState();
  return (
    <main
      data-layout={wide ? 'wide' : 'narrow'}
      className="flex min-h-dvh flex-col items-center justify-center gap-3 bg-canvas text-ink"
    >
      <h1 className="font-serif text-2xl font-semibold">{appName}</h1>
      <p className="text-sm text-ink-muted">{user?.email ?? user?.displayName ?? user?.id}</p>
      <button
        type="button"
        onClick={() => void logout()}
        className="rounded-[var(--m-r-control)] px-3 py-1.5 text-sm text-accent hover:bg-muted"
      >
        {t('sidebar.signOut')}
      </button>
    </main>
  );
}
