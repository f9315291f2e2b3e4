// The desktop search view of the list pane.
import { useI18n } from '../../prefs/i18n';
import { EmptyState, Icon } from '../kit';

export function SearchView() {
  const { t } = useI18n();
  return <EmptyState icon={<Icon name="search" size={34} />} title={t('notes.emptySearch')} />;
}
