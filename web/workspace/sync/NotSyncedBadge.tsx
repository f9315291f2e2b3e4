// The small mark a list row or a note header carries while a change of the note was refused.
import { useI18n } from '../../prefs';

export interface NotSyncedBadgeProps {
  /** The service's reason, shown as the tooltip. */
  reason?: string;
  className?: string;
}

export function NotSyncedBadge({ reason, className = '' }: NotSyncedBadgeProps) {
  const { t } = useI18n();
  return (
    <span
      title={reason}
      className={`inline-flex shrink-0 items-center rounded-full border border-danger px-2 py-px text-[11px] font-semibold leading-4 text-danger ${className}`}
    >
      {t('sync.notSynced')}
    </span>
  );
}
