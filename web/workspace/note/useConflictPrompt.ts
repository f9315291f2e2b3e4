// Asks about the open note's conflict, one question at a time. An answer given after the
// screen moved to another note is ignored: the conflict stays queued for the next opening.
import { useEffect, useRef } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { NoteOperations } from '../../store/noteOperations';
import type { Note } from '../../store/noteRecords';
import { clearConflict, requestSync } from '../../store/sync';
import { confirm, showToast } from '../kit';
import { conflictOf, useUiStore } from '../uiStore';
import type { NoteSession } from './noteSession';
import { discardedTexts, pendingTextOf } from './pageServices';

/** "Use theirs": the text on screen is kept as discarded text before it goes. */
export async function takeTheirs(
  session: NoteSession,
  ops: Pick<NoteOperations, 'discardPendingContent'>,
  server: Note,
  keep: (entry: { noteId: string; text: string; reason: 'conflict' }) => Promise<unknown>,
): Promise<void> {
  const text = session.textOf(server.id);
  if (text !== null && text !== server.contentMarkdown && text.trim() !== '')
    await keep({ noteId: server.id, text, reason: 'conflict' });
  // The stored copy, not the conflict's: another window may have stored a newer revision since
  // the conflict came, and the next edit must be based on that one.
  const stored = await ops.discardPendingContent(server.id, server);
  session.replace(stored ?? server);
}

/**
 * A note that was not open when its conflict came loads the service's copy the sync engine
 * stored, while the user's text waits in the queue of changes: that text goes on screen, so
 * the answer is about it.
 */
export async function showPendingText(
  session: NoteSession,
  server: Note,
  pendingText: (noteId: string) => Promise<string | null>,
): Promise<void> {
  const pending = await pendingText(server.id);
  const onScreen = session.textOf(server.id);
  if (pending !== null && onScreen === server.contentMarkdown && pending !== onScreen)
    session.setText(pending);
}

export function useConflictPrompt(
  session: NoteSession,
  noteId: string | null,
  ops: Pick<NoteOperations, 'discardPendingContent'>,
): void {
  const { t } = useI18n();
  const conflict = useUiStore((state) => conflictOf(state, noteId));
  const asking = useRef<string | null>(null);

  // A question replaced on screen never answers; opening the note again asks again.
  useEffect(
    () => () => {
      asking.current = null;
    },
    [noteId],
  );

  useEffect(() => {
    if (conflict === null || asking.current === conflict.id) return;
    const id = conflict.id;
    asking.current = id;
    // Without the queued text the question is still asked, about the text on screen.
    void showPendingText(session, conflict.server, pendingTextOf)
      .catch(() => undefined)
      .then(() =>
        confirm({
          title: t('conflict.title'),
          message: t('conflict.message'),
          confirmLabel: t('conflict.useTheirs'),
          cancelLabel: t('conflict.keepMine'),
          tone: 'danger',
        }),
      )
      .then(async (useTheirs) => {
        if (asking.current === id) asking.current = null;
        if (session.getSnapshot().noteId !== id) return;
        // A later report of the same note carries the service's newest version.
        const server = conflictOf(useUiStore.getState(), id)?.server ?? conflict.server;
        try {
          if (useTheirs)
            await takeTheirs(session, ops, server, (entry) => discardedTexts.keep(entry));
          else await session.keepMine(server);
        } catch {
          // Nothing was discarded; the conflict stays and is asked again.
          showToast(t('history.keepFailed'));
          return;
        }
        clearConflict(id);
        useUiStore.getState().clearPendingConflict(id);
        void requestSync();
      });
  }, [conflict, session, ops, t]);
}
