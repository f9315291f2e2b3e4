// In place of the busy page when the clean-up of an interrupted deletion failed: the user can
// try again, or sign out, instead of waiting before a blank page.
import { useI18n } from '../../prefs/i18n';
import { ActionButton, Icon } from '../kit';

export function DeletionCleanupFailed({
  onRetry,
  onSignOut,
}: {
  onRetry: () => void;
  /** Absent when nobody is signed in. */
  onSignOut: (() => void) | undefined;
}) {
  const { t } = useI18n();
  return (
    <main className="flex min-h-dvh flex-col items-center justify-center gap-5 bg-canvas px-8 text-center">
      <Icon name="bin" size={32} className="text-ink-subtle" />
      <p role="alert" className="max-w-[22rem] text-[15px] leading-6 text-ink">
        {t('dataManagement.cleanupFailed')}
      </p>
      <div className="flex w-full max-w-[22rem] gap-2.5">
        {onSignOut ? (
          <ActionButton tone="neutral" className="border border-line" onClick={onSignOut}>
            {t('sidebar.signOut')}
          </ActionButton>
        ) : null}
        <ActionButton onClick={onRetry}>{t('dataManagement.tryAgain')}</ActionButton>
      </div>
    </main>
  );
}
