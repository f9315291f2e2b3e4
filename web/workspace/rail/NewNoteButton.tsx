// The rail's new-note button and its menu; it stays disabled while a note it started is being
// created, so a double press never makes two notes.
import { useCallback, useState } from 'react';
import { useI18n } from '../../prefs/i18n';
import type { NoteFormat } from '../../prefs/preferences';
import { useNoteOperations } from '../../store/useNoteOperations';
import { Icon, prompt, showToast } from '../kit';
import { useWorkspace } from '../workspaceStore';
import { createFromRail } from './createFromRail';
import type { Anchor } from './menuPlacement';
import { NewNoteMenu } from './NewNoteMenu';

export function NewNoteButton() {
  const { t } = useI18n();
  const operations = useNoteOperations();
  const [anchor, setAnchor] = useState<Anchor | null>(null);
  const [creating, setCreating] = useState(false);
  const close = useCallback(() => setAnchor(null), []);

  const choose = (format: NoteFormat) => {
    close();
    setCreating(true);
    void createFromRail(format, {
      askName: () =>
        prompt({
          title: t('sidebar.newFileTitle'),
          placeholder: t('common.untitled'),
          confirmLabel: t('sidebar.newFileCreate'),
        }),
      createNote: (input) => operations.createNote(input),
      workspace: () => useWorkspace.getState(),
      setWorkspace: (values) => useWorkspace.getState().set(values),
      showError: showToast,
      otherErrorText: t('sidebar.createNotebookError'),
    }).finally(() => setCreating(false));
  };

  return (
    <>
      <button
        type="button"
        aria-label={t('notes.newNote')}
        title={t('notes.newNote')}
        aria-haspopup="menu"
        aria-expanded={anchor !== null}
        disabled={creating}
        onClick={(event) => {
          if (anchor) return close();
          const box = event.currentTarget.getBoundingClientRect();
          setAnchor({ left: box.left, bottom: box.bottom });
        }}
        className="korvo-new-note press flex h-10 w-full shrink-0 items-center justify-center rounded-full text-accent shadow-card transition-opacity disabled:opacity-50"
      >
        <Icon name="plus" size={18} strokeWidth={2.35} />
      </button>
      {anchor ? <NewNoteMenu anchor={anchor} onChoose={choose} onClose={close} /> : null}
    </>
  );
}
