// The explorer: recent notes and folders, in the list pane (desktop) or full width (narrow).
import { useI18n } from '../../prefs/i18n';
import { EmptyState, Icon } from '../kit';

export function Explorer({ variant }: { variant: 'desktop' | 'narrow' }) {
  const { t } = useI18n();
  return (
    <div data-explorer={variant} className="flex min-h-0 flex-1 flex-col">
      <EmptyState icon={<Icon name="folder" size={34} />} title={t('notes.emptyTitle')} />
    </div>
  );
}
