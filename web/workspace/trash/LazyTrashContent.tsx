// The trash's rows and their dates in words load when the trash is first shown, so neither is
// part of the page's first render.
import { useI18n } from '../../prefs/i18n';
import { LoadFailed, loadOnce, useLoaded } from '../lazyLoad';

const loadTrash = loadOnce(() => import('./TrashContent').then((m) => m.TrashContent));

export function LazyTrashContent() {
  const { t } = useI18n();
  const [trash, retry] = useLoaded(loadTrash);
  if (trash === 'failed') return <LoadFailed message={t('common.loadFailed')} onRetry={retry} />;
  if (typeof trash === 'string') return null;
  const TrashContent = trash.loaded;
  return <TrashContent />;
}
