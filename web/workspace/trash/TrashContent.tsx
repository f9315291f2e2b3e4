// What both forms of the trash show: the retention line, then one row per deleted note with
// restore and delete-forever buttons, or the empty state.
import { useQuery } from '@tanstack/react-query';
import { useI18n } from '../../prefs/i18n';
import type { NoteSummary } from '../../store/noteRecords';
import { noteQueries, useNoteOperations } from '../../store/useNoteOperations';
import { confirm, EmptyState, Icon, showToast } from '../kit';
import { relativeTime } from './relativeTime';

export const RETENTION_DAYS = 7;

export function TrashContent() {
  const { t, locale } = useI18n();
  const trash = useQuery(noteQueries.trash());
  const operations = useNoteOperations();

  async function restore(item: NoteSummary) {
    try {
      await operations.restoreNote(item.id);
      showToast(t('trash.restored'));
    } catch {
      showToast(t('profile.saveError'));
    }
  }

  async function purge(item: NoteSummary) {
    const confirmed = await confirm({
      title: t('trash.purgeTitle'),
      message: t('trash.purgeMsg', { name: item.title !== '' ? item.title : t('common.untitled') }),
      confirmLabel: t('trash.purge'),
      tone: 'danger',
    });
    if (!confirmed) return;
    try {
      await operations.purgeNote(item.id);
      showToast(t('trash.purged'));
    } catch {
      showToast(t('profile.saveError'));
    }
  }

  if (!trash.data) return null;
  if (trash.data.length === 0)
    return (
      <EmptyState
        icon={<Icon name="bin" size={34} />}
        title={t('trash.empty')}
        hint={t('trash.emptyHint', { days: RETENTION_DAYS })}
      />
    );
  return (
    <div data-trash-list="" className="min-h-0 flex-1 overflow-y-auto pb-3">
      <p className="px-5 pt-1 pb-2 text-xs text-ink-subtle">
        {t('trash.retention', { days: RETENTION_DAYS })}
      </p>
      <ul>
        {trash.data.map((item) => (
          <li
            key={item.id}
            data-trash-item={item.id}
            className="mx-2 flex min-h-14 items-center gap-3 rounded-xl px-3 py-2 hover:bg-muted"
          >
            <Icon
              name={item.format === 'md' ? 'markdownFile' : 'textFile'}
              size={20}
              strokeWidth={1.7}
              className="shrink-0 text-ink-muted"
            />
            <div className="min-w-0 flex-1">
              <div className="truncate text-sm font-medium text-ink">
                {item.title !== '' ? item.title : t('common.untitled')}
              </div>
              <div className="truncate text-xs text-ink-subtle">
                {item.preview !== '' ? item.preview : relativeTime(item.updatedAt, locale)}
              </div>
            </div>
            <button
              type="button"
              aria-label={t('trash.restore')}
              title={t('trash.restore')}
              onClick={() => void restore(item)}
              className="flex size-9 shrink-0 items-center justify-center rounded-full text-accent hover:bg-selected"
            >
              <Icon name="restore" size={18} />
            </button>
            <button
              type="button"
              aria-label={t('trash.purge')}
              title={t('trash.purge')}
              onClick={() => void purge(item)}
              className="flex size-9 shrink-0 items-center justify-center rounded-full text-danger hover:bg-danger/10"
            >
              <Icon name="bin" size={18} />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
