// The note pane: the selected note, or an empty state when none is open.
import { useI18n } from '../../prefs/i18n';
import { EmptyState, Icon } from '../kit';

export function NotePane() {
  const { t } = useI18n();
  return <EmptyState icon={<Icon name="textFile" size={34} />} title={t('notes.emptyTitle')} />;
}
