// Binds the note session to the page: the selected note's query feeds it, its saves go through
// the note operations, hiding or unloading the page saves, and a note just created takes the
// focus once loaded.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { writePendingEdits } from '../../editor/pendingEdits';
import type { Note } from '../../store/noteRecords';
import { requestSync } from '../../store/sync';
import { noteQueries, useNoteOperations } from '../../store/useNoteOperations';
import { conflictOf, useUiStore } from '../uiStore';
import { useWorkspace } from '../workspaceStore';
import { createNoteSession, type NoteSession } from './noteSession';

export const FRESH_FOCUS_MS = 80;

type BeforeClose = CustomEvent<{ waitUntil(work: Promise<unknown>): void }>;

function isBeforeClose(event: Event): event is BeforeClose {
  const detail: unknown = (event as CustomEvent).detail;
  return (
    typeof detail === 'object' &&
    detail !== null &&
    typeof (detail as { waitUntil?: unknown }).waitUntil === 'function'
  );
}

export function useNoteSession() {
  const ops = useNoteOperations();
  const queryClient = useQueryClient();
  const selectedNoteId = useWorkspace((state) => state.selectedNoteId);
  // The note is read from this device first, so being offline must not hold the read back.
  const query = useQuery({ ...noteQueries.note(selectedNoteId), networkMode: 'offlineFirst' });
  const [session] = useState<NoteSession>(() =>
    createNoteSession({
      save: (input) => ops.saveNote(input),
      requestSync: () => void requestSync(),
      isHeld: (noteId) => conflictOf(useUiStore.getState(), noteId) !== null,
      writePending: writePendingEdits,
    }),
  );
  // Typing changes only the text; whatever shows it subscribes to it (`useSessionText`).
  const screen = useSyncExternalStore(session.subscribe, session.getScreen);

  const data: Note | null | undefined = query.data;
  const failed = query.isError;
  useEffect(() => {
    const loaded = session.getSnapshot().noteId;
    if (selectedNoteId === null || failed) session.receive(null);
    else if (data && data.id === selectedNoteId) session.receive(data);
    else if (loaded !== null && loaded !== selectedNoteId) session.receive(null);
  }, [session, selectedNoteId, data, failed]);

  // Leaving the note in any way ends its freshness.
  useEffect(() => {
    const loadedId = screen.noteId;
    return () => {
      const workspace = useWorkspace.getState();
      if (loadedId !== null && workspace.freshNoteId === loadedId)
        workspace.set({ freshNoteId: null });
    };
  }, [screen.noteId]);

  // So does its first text.
  useEffect(() => {
    const check = () => {
      const { noteId, text } = session.getSnapshot();
      const { freshNoteId, set } = useWorkspace.getState();
      if (noteId !== null && freshNoteId === noteId && text.trim() !== '')
        set({ freshNoteId: null });
    };
    check();
    return session.subscribe(check);
  }, [session]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') void session.hide();
    };
    const onPageHide = () => void session.hide();
    // The desktop host asks before it closes its window and waits for the save it is given.
    const onBeforeClose = (event: Event) => {
      const saving = session.hide();
      if (saving !== null && isBeforeClose(event)) event.detail.waitUntil(saving);
    };
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('pagehide', onPageHide);
    window.addEventListener('korvo:before-close', onBeforeClose);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('pagehide', onPageHide);
      window.removeEventListener('korvo:before-close', onBeforeClose);
    };
  }, [session]);

  // A pane taken off screen (the layout changed, the user signed out) leaves its note first.
  useEffect(() => () => session.receive(null), [session]);

  return {
    session,
    screen,
    ops,
    queryClient,
    selectedNoteId,
    note: data && data.id === screen.noteId ? data : null,
    loading: selectedNoteId !== null && !failed && screen.noteId !== selectedNoteId,
  };
}

/** The note's text, rendering again at each change of it. */
export function useSessionText(session: NoteSession): string {
  return useSyncExternalStore(session.subscribe, () => session.getSnapshot().text);
}
