// The bar over the list while several items are being selected: cancel, the count, Move, Delete.
import { useI18n } from '../../prefs/i18n';
import { Icon } from '../kit';
import type { ExplorerActions } from './useExplorerActions';

export function SelectionBar({ count, actions }: { count: number; actions: ExplorerActions }) {
  const { t } = useI18n();
  const none = count === 0;
  return (
    <div
      data-selection-bar=""
      className="flex min-h-11 shrink-0 animate-[scrim-in_140ms_ease-out_both] items-center gap-1 border-b border-line bg-panel px-2"
    >
      <button
        type="button"
        aria-label={t('common.cancel')}
        title={t('common.cancel')}
        onClick={actions.leaveSelection}
        className="flex size-8 items-center justify-center rounded-md text-ink-muted hover:bg-muted hover:text-ink"
      >
        <Icon name="close" size={17} />
      </button>
      <span className="min-w-0 flex-1 truncate text-[12.5px] font-semibold text-ink">
        {t('explorer.selectedCount', { count })}
      </span>
      <button
        type="button"
        disabled={none}
        onClick={actions.bulkMove}
        className="rounded-md px-2 py-1.5 text-xs font-semibold text-accent hover:bg-muted disabled:text-ink-subtle disabled:hover:bg-transparent"
      >
        {t('explorer.move')}
      </button>
      <button
        type="button"
        disabled={none}
        onClick={() => void actions.bulkDelete()}
        className="rounded-md px-2 py-1.5 text-xs font-semibold text-danger hover:bg-danger/10 disabled:text-ink-subtle disabled:hover:bg-transparent"
      >
        {t('common.delete')}
      </button>
    </div>
  );
}
