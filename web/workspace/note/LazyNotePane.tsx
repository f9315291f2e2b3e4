// The note screen loads when the first note opens, so the page's first render carries only the
// block shown while no note is open. Once loaded, the note screen stays for the page's life.
import { useState } from 'react';
import { useBackLayer } from '../kit';
import { useWideLayout } from '../useWideLayout';
import { useWorkspace } from '../workspaceStore';
import { loadOnce, useLoaded } from '../lazyLoad';
import { NoNotePane } from './NoNotePane';

const loadNotePane = loadOnce(() => import('./NotePane').then((m) => m.NotePane));

export function LazyNotePane() {
  const wide = useWideLayout();
  const selectedNoteId = useWorkspace((state) => state.selectedNoteId);
  const mobilePane = useWorkspace((state) => state.mobilePane);
  const setWorkspace = useWorkspace((state) => state.set);
  const [wanted, setWanted] = useState(selectedNoteId !== null);
  if (selectedNoteId !== null && !wanted) setWanted(true);
  const [pane, retry] = useLoaded(loadNotePane, wanted);
  const loaded = typeof pane !== 'string';

  // Until the note screen is there, nothing is written yet: back only returns to the list.
  const back = () => setWorkspace({ mobilePane: 'notes' });
  useBackLayer(!loaded && !wide && mobilePane === 'editor', back);

  if (loaded) {
    const NotePane = pane.loaded;
    return <NotePane />;
  }
  const state =
    pane === 'failed' ? { failed: retry } : selectedNoteId === null ? 'empty' : 'loading';
  return <NoNotePane wide={wide} state={state} onBack={back} />;
}
