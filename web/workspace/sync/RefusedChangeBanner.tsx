// Shown above a note whose change the note service refused: the reason, and the two ways on,
// "Save as a new note" and "Discard my change". Renders nothing for a note without a refusal.
import { useState } from 'react';
import { useI18n } from '../../prefs';
import type { Note } from '../../store/noteRecords';
import { useNoteOperations } from '../../store/useNoteOperations';
import { ActionButton } from '../kit/ActionButton';
import { useRefusedChanges } from './useRefusedChanges';

export interface RefusedChangeBannerProps {
  noteId: string;
  /** Called with the note that now holds the text, so the screen can open it. */
  onSavedAsNew?: (note: Note) => void;
  /** Called once the change is discarded and the service's version is back. */
  onDiscarded?: () => void;
}

export function RefusedChangeBanner({
  noteId,
  onSavedAsNew,
  onDiscarded,
}: RefusedChangeBannerProps) {
  const { t } = useI18n();
  const refusal = useRefusedChanges().get(noteId);
  const ops = useNoteOperations();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  if (refusal === undefined) return null;

  const act = async (action: () => Promise<void>) => {
    setBusy(true);
    setFailed(false);
    try {
      await action();
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div role="alert" className="mx-4 my-3 rounded-card border border-danger bg-canvas p-4">
      <p className="text-[15px] font-semibold text-danger">{t('sync.refusedTitle')}</p>
      <p className="mt-1 text-sm text-ink">
        {t('sync.refusedReason', { reason: refusal.message })}
      </p>
      <p className="mt-1 text-sm text-ink-muted">{t('sync.refusedHint')}</p>
      {failed ? <p className="mt-1 text-sm text-danger">{t('sync.actionFailed')}</p> : null}
      <div className="mt-3 flex gap-3">
        <ActionButton
          tone="primary"
          disabled={busy}
          onClick={() =>
            void act(async () => {
              const copy = await ops.saveRefusedAsNewNote(noteId);
              onSavedAsNew?.(copy);
            })
          }
        >
          {t('sync.saveAsNewNote')}
        </ActionButton>
        <ActionButton
          tone="neutral"
          disabled={busy}
          onClick={() =>
            void act(async () => {
              await ops.discardRefusedChange(noteId);
              onDiscarded?.();
            })
          }
        >
          {t('sync.discardMyChange')}
        </ActionButton>
      </div>
    </div>
  );
}
