// The version history of the open note, with the texts the user let go of on top: each row
// restores its text, and the text it replaces is kept the same way.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { DiscardedText } from '../../store/discardedTexts';
import type { NoteOperations } from '../../store/noteOperations';
import type { NoteVersion } from '../../store/ports';
import { noteQueries } from '../../store/useNoteOperations';
import { confirm, Dialog, showToast, TrailingActionRow, useBackLayer } from '../kit';
import { relativeTime } from '../trash/relativeTime';
import type { NoteSession } from './noteSession';
import { discardedTexts } from './pageServices';

const discardedKey = (noteId: string) => ['discarded', noteId] as const;

export function HistoryPanel({
  noteId,
  session,
  ops,
  onClose,
}: {
  noteId: string;
  session: NoteSession;
  ops: Pick<NoteOperations, 'restoreVersion' | 'discardPendingContent'>;
  onClose: () => void;
}) {
  const { t, locale } = useI18n();
  const queryClient = useQueryClient();
  const versions = useQuery(noteQueries.versions(noteId));
  const discarded = useQuery({
    queryKey: discardedKey(noteId),
    queryFn: () => discardedTexts.list(noteId),
  });
  const [restoring, setRestoring] = useState<string | null>(null);
  useBackLayer(true, onClose);

  const ask = () =>
    confirm({
      title: t('history.restoreTitle'),
      message: t('history.restoreMsg'),
      confirmLabel: t('history.restore'),
    });

  /** The text on screen, about to be replaced by `next`, is kept first. */
  async function keepScreenText(next: string): Promise<void> {
    const text = session.textOf(noteId);
    if (text === null || text === next || text.trim() === '') return;
    await discardedTexts.keep({ noteId, text, reason: 'restore' });
    void queryClient.invalidateQueries({ queryKey: discardedKey(noteId) });
  }

  async function restoreVersion(version: NoteVersion): Promise<void> {
    if (!(await ask())) return;
    setRestoring(version.id);
    try {
      const note = await ops.restoreVersion(noteId, version.id);
      try {
        await keepScreenText(note.contentMarkdown);
      } catch {
        showToast(t('history.keepFailed'));
        return;
      }
      // Queued saves of the replaced text must not go out after the restore and undo it.
      const stored = await ops.discardPendingContent(noteId, note);
      session.replace(stored ?? note);
      showToast(t('history.restored'));
      onClose();
    } catch {
      // The panel stays open and the text as it was.
    } finally {
      setRestoring(null);
    }
  }

  async function restoreDiscarded(entry: DiscardedText): Promise<void> {
    if (!(await ask())) return;
    try {
      await keepScreenText(entry.text);
    } catch {
      showToast(t('history.keepFailed'));
      return;
    }
    session.setText(entry.text);
    void session.flush();
    showToast(t('history.restored'));
    onClose();
  }

  const subtitle = (createdAt: string, length: number) => {
    const ago = relativeTime(createdAt, locale);
    return `${ago}${ago === '' ? '' : ' · '}${t('history.chars', { n: length })}`;
  };

  const shownDiscarded = discarded.data ?? [];
  const shownVersions = versions.data ?? [];
  return (
    <Dialog
      title={t('history.title')}
      labelledBy="history-title"
      onClose={onClose}
      desktopAlign="right"
      zIndex={55}
      bodyClassName="pb-3"
    >
      {shownDiscarded.map((entry) => (
        <TrailingActionRow
          key={entry.id}
          icon="history"
          title={t('history.discarded')}
          subtitle={subtitle(entry.savedAt, entry.text.length)}
          actionIcon="restore"
          actionLabel={t('history.restore')}
          onAction={() => void restoreDiscarded(entry)}
        />
      ))}
      {versions.isPending ? (
        <p className="py-6 text-center text-ink-subtle">…</p>
      ) : shownVersions.length === 0 && shownDiscarded.length === 0 ? (
        <p className="py-6 text-center text-sm text-ink-subtle">{t('history.empty')}</p>
      ) : (
        shownVersions.map((version) => (
          <TrailingActionRow
            key={version.id}
            icon="history"
            title={version.title !== '' ? version.title : t('common.untitled')}
            subtitle={subtitle(version.createdAt, version.length)}
            actionIcon="restore"
            actionLabel={t('history.restore')}
            actionDisabled={restoring === version.id}
            onAction={() => void restoreVersion(version)}
          />
        ))
      )}
    </Dialog>
  );
}
