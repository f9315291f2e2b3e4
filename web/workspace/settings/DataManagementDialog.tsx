// Export and deletion of everything, opened through the shared dataManagementOpen flag.
import { useCallback, useEffect, useState } from 'react';
import { useAuthState } from '../../identity/authState';
import { useI18n } from '../../prefs/i18n';
import { useUiFlags } from '../../prefs/ui-flags';
import { ApiError } from '../../service/apiError';
import { CommittedDeletionError } from '../../service/dataDeletion';
import { isAbort } from '../../service/dataExport';
import type { ExportProgress } from '../../service/dataExportHost';
import { confirm, Icon, showToast, useBackLayer, useKitStore } from '../kit';
import { ExportProgressBar } from './ExportProgressBar';
import { PanelFrame } from './PanelFrame';
import {
  cancelExportFromPage,
  deleteEverythingFromPage,
  exportFromPage,
} from './pageDataManagement';

const RELOAD_AFTER_DONE_MS = 1500;

export function DataManagementDialog() {
  const open = useUiFlags((flags) => flags.dataManagementOpen);
  const { user } = useAuthState();
  if (!open || !user) return null;
  return <OpenDataManagement />;
}

function endSignedOut(): void {
  useUiFlags.getState().setDataManagementOpen(false);
  window.dispatchEvent(new Event('korvo:logout'));
}

function OpenDataManagement() {
  const { t } = useI18n();
  const setOpen = useUiFlags((flags) => flags.setDataManagementOpen);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const close = useCallback(() => setOpen(false), [setOpen]);
  useBackLayer(true, close);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || useKitStore.getState().confirmRequest) return;
      event.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const runExport = async () => {
    if (busy) return;
    setBusy(true);
    setProgress(null);
    try {
      await exportFromPage(setProgress);
      showToast(t('dataManagement.exportDone'));
    } catch (error) {
      if (!isAbort(error)) {
        showToast(error instanceof ApiError ? error.message : t('dataManagement.exportError'));
      }
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const runDeletion = async () => {
    const confirmed = await confirm({
      title: t('appData.deleteTitle'),
      message: t('appData.deleteWarn'),
      confirmLabel: t('appData.deleteBtn'),
      cancelLabel: t('common.cancel'),
      tone: 'danger',
    });
    if (!confirmed) return;
    try {
      await deleteEverythingFromPage();
    } catch (error) {
      if (error instanceof CommittedDeletionError) {
        // The next start finishes the local part and reports what is left on the service.
        endSignedOut();
        window.location.reload();
        return;
      }
      showToast(error instanceof ApiError ? error.message : t('appData.deleteError'));
      return;
    }
    endSignedOut();
    showToast(t('appData.deleteDone'));
    setTimeout(() => window.location.reload(), RELOAD_AFTER_DONE_MS);
  };

  return (
    <PanelFrame
      title={t('dataManagement.title')}
      headingId="data-management-title"
      closeLabel={t('dataManagement.close')}
      onClose={close}
      zIndex={50}
    >
      <div className="flex flex-col gap-4 px-4 pt-2 pb-6 sm:px-6">
        <p className="text-sm leading-5 text-ink-muted">{t('dataManagement.intro')}</p>

        <section className="rounded-card bg-elevated p-4 shadow-card sm:bg-canvas sm:shadow-none">
          <div className="flex items-center gap-3.5">
            <Icon name="download" size={22} className="shrink-0 text-ink-muted" />
            <div className="min-w-0 flex-1">
              <h3 className="text-base font-semibold text-ink">
                {t('dataManagement.exportTitle')}
              </h3>
              <p className="text-[13px] leading-[18px] text-ink-muted">
                {t('dataManagement.exportDescription')}
              </p>
            </div>
            <button
              type="button"
              onClick={() => void runExport()}
              disabled={busy}
              className="press h-10 shrink-0 rounded-control bg-fab px-4 text-sm font-semibold text-white disabled:opacity-45"
            >
              {busy ? t('dataManagement.exporting') : t('dataManagement.exportAction')}
            </button>
          </div>
          {busy && progress ? (
            <div className="flex items-end gap-3">
              <div className="min-w-0 flex-1">
                <ExportProgressBar progress={progress} />
              </div>
              <button
                type="button"
                onClick={() =>
                  void cancelExportFromPage().catch(() =>
                    showToast(t('dataManagement.exportError')),
                  )
                }
                className="press h-8 shrink-0 rounded-control px-3 text-sm font-semibold text-ink-muted"
              >
                {t('common.cancel')}
              </button>
            </div>
          ) : null}
        </section>

        <section className="rounded-card border border-danger/40 p-4">
          <h3 className="text-base font-semibold text-danger">{t('dataManagement.deleteTitle')}</h3>
          <p className="mt-1 text-[13px] leading-[18px] text-ink-muted">
            {t('dataManagement.deleteDescription')}
          </p>
          <button
            type="button"
            onClick={() => void runDeletion()}
            className="press mt-3 flex h-11 items-center gap-2 rounded-control bg-danger px-4 text-sm font-semibold text-white"
          >
            <Icon name="bin" size={18} />
            {t('appData.deleteBtn')}
          </button>
        </section>

        <p className="text-[13px] leading-[18px] text-ink-subtle">
          {t('dataManagement.accountNote')}
        </p>
      </div>
    </PanelFrame>
  );
}
