// The benchmark's page in Chromium: the note screen over the page's real local database, with
// a 256 KB Markdown note and an empty one to open.
import { QueryClientProvider } from '@tanstack/react-query';
import { createRoot } from 'react-dom/client';
import './page.css';
import type { Note } from '../../web/store/noteRecords';
import { vault } from '../../web/store/vault';
import { NotePane } from '../../web/workspace/note/NotePane';
import { createAppQueryClient } from '../../web/workspace/queryClient';
import { useWorkspace } from '../../web/workspace/workspaceStore';
import { recordKeystrokes, type KeystrokeTimes } from '../keystrokePaint';
import { mixedNote } from '../viewer/note';

const note = (id: string, contentMarkdown: string): Note => ({
  id,
  notebookId: null,
  title: id,
  titleManual: true,
  format: 'md',
  contentMarkdown,
  contentHtml: null,
  tagIds: [],
  updatedAt: new Date().toISOString(),
  isDeleted: false,
  commitId: 'c1',
});

const large = mixedNote(256_000).slice(0, 256_000);
await vault.putNote(note('large', large));
await vault.putNote(note('empty', ''));

const keystrokes = recordKeystrokes();
// The text area holds the keystroke's character when its input event is dispatched.
document.addEventListener('input', () => keystrokes.changed(), true);

const bench = globalThis as unknown as {
  openNote: (id: string) => void;
  resetKeystrokes: () => void;
  keystrokeTimes: () => KeystrokeTimes;
  largeLength: number;
};
bench.largeLength = large.length;
bench.resetKeystrokes = () => keystrokes.reset();
bench.keystrokeTimes = () => keystrokes.take();
bench.openNote = (id) => useWorkspace.getState().set({ selectedNoteId: id });

createRoot(document.getElementById('root') as HTMLElement).render(
  <QueryClientProvider client={createAppQueryClient()}>
    <NotePane />
  </QueryClientProvider>,
);
