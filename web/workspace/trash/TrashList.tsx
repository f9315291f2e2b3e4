// The trash list of the list pane (desktop layout).
import { useI18n } from '../../prefs/i18n';
import { EmptyState, Icon } from '../kit';

export function TrashList() {
  const { t } = useI18n();
  return <EmptyState icon={<Icon name="bin" size={34} />} title={t('trash.empty')} />;
}
