// The trash as a dialog (narrow layout), opened through the shared trashOpen flag. The back
// button, the backdrop, Escape and the back action close it.
import { useEffect } from 'react';
import { useI18n } from '../../prefs/i18n';
import { useUiFlags } from '../../prefs/ui-flags';
import { Dialog, Icon, useBackLayer } from '../kit';
import { LazyTrashContent } from './LazyTrashContent';

export function TrashDialog() {
  const open = useUiFlags((state) => state.trashOpen);
  return open ? <OpenTrashDialog /> : null;
}

function OpenTrashDialog() {
  const { t } = useI18n();
  const close = () => useUiFlags.getState().setTrashOpen(false);
  useBackLayer(true, close);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') useUiFlags.getState().setTrashOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <Dialog
      title={t('trash.title')}
      onClose={close}
      zIndex={55}
      bodyClassName="flex min-h-[50vh] flex-col pb-3"
    >
      <button
        type="button"
        onClick={close}
        className="mx-4 mb-1 flex items-center gap-1 self-start rounded-md px-1 py-1 text-sm text-accent sm:hidden"
      >
        <Icon name="chevronLeft" size={16} />
        {t('common.back')}
      </button>
      <LazyTrashContent />
    </Dialog>
  );
}
