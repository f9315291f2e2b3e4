// Shows the outcome of a remote deletion that could not be finished at the time.
import { useI18n } from '../../prefs/i18n';
import { ActionButton, Dialog, DialogFooter, useBackLayer } from '../kit';
import { useDeletionNotice } from './deletionNotice';

const MESSAGES = {
  remotePending: 'dataManagement.remotePending',
  remoteFailed: 'dataManagement.remoteFailed',
  remoteDone: 'dataManagement.remoteDone',
} as const;

export function DeletionNoticeHost() {
  const notice = useDeletionNotice((state) => state.notice);
  return notice ? <NoticeDialog message={MESSAGES[notice]} /> : null;
}

function NoticeDialog({ message }: { message: (typeof MESSAGES)[keyof typeof MESSAGES] }) {
  const { t } = useI18n();
  const dismiss = () => useDeletionNotice.setState({ notice: null });
  useBackLayer(true, dismiss);
  return (
    <Dialog
      title={t('dataManagement.title')}
      onClose={dismiss}
      zIndex={70}
      bodyClassName="px-5"
      footer={
        <DialogFooter>
          <ActionButton onClick={dismiss}>{t('dataManagement.ok')}</ActionButton>
        </DialogFooter>
      }
    >
      <p role="alert" className="text-sm leading-5 text-ink-muted">
        {t(message)}
      </p>
    </Dialog>
  );
}
