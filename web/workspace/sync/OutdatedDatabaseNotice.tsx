// Shown at the foot of the workspace, clear of the note's text, once another window of a newer
// build has upgraded this device's note database: this page can no longer store anything, so it
// asks for a reload. The reload is the user's to choose, since text the page could not save is
// still on screen until then.
import { useSyncExternalStore } from 'react';
import { useI18n } from '../../prefs';
import { isDatabaseOutdated, subscribeDatabaseOutdated } from '../../store/databaseOutdated';
import { suspendAndWait } from '../../store/sync';
import { ActionButton } from '../kit/ActionButton';

async function reloadPage(): Promise<void> {
  // A sync run in flight ends before the page goes, as every other reload waits for it.
  await suspendAndWait().catch(() => undefined);
  window.location.reload();
}

export function OutdatedDatabaseNotice() {
  const { t } = useI18n();
  const outdated = useSyncExternalStore(subscribeDatabaseOutdated, isDatabaseOutdated);
  if (!outdated) return null;
  return (
    <div className="pointer-events-none fixed inset-x-4 bottom-[calc(env(safe-area-inset-bottom)+1.5rem)] z-50 flex justify-center">
      <div
        role="alert"
        className="pointer-events-auto w-full max-w-[30rem] rounded-card border border-danger bg-canvas p-4 shadow-pop"
      >
        <p className="text-[15px] font-semibold text-danger">{t('sync.outdatedTitle')}</p>
        <p className="mt-1 text-sm text-ink">{t('sync.outdatedBody')}</p>
        <div className="mt-3 flex justify-end">
          <ActionButton className="flex-none basis-auto px-6" onClick={() => void reloadPage()}>
            {t('sync.reload')}
          </ActionButton>
        </div>
      </div>
    </div>
  );
}
