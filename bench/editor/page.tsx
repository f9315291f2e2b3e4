// The editor benchmarks' page, built like the app: reading and writing Markdown at three sizes
// beside markdown-it's parse alone, and the note screen over the page's real local database
// with a rich text note in its editor, whose keystrokes are timed to the paint that shows them
// (keystrokePaint.ts). Driven by editor-bench.ts.
import { QueryClientProvider } from '@tanstack/react-query';
import type { TiptapEditorHTMLElement } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { createRoot } from 'react-dom/client';
import './page.css';
import { markdownParser } from '../../web/editor/markdown/parser';
import { readMarkdown } from '../../web/editor/markdown/read';
import { writeMarkdown } from '../../web/editor/markdown/write';
import type { Note } from '../../web/store/noteRecords';
import { vault } from '../../web/store/vault';
import { NotePane } from '../../web/workspace/note/NotePane';
import { createAppQueryClient } from '../../web/workspace/queryClient';
import { useWorkspace } from '../../web/workspace/workspaceStore';
import { recordKeystrokes } from '../keystrokePaint';
import { mixedMarkdown } from './mixedMarkdown';

type Step = 'parse' | 'read' | 'write';

// The note of each size, and the document last read from it (what a write starts from: a
// freshly read document, nothing of it written before).
const notes = new Map<number, { markdown: string; doc: PMNode }>();

/** Runs one step of the conversion on the note of `bytes` and returns its wall-clock time. */
function convertOnce(bytes: number, step: Step): { bytes: number; ms: number } {
  let note = notes.get(bytes);
  if (note === undefined) {
    const markdown = mixedMarkdown(bytes);
    note = { markdown, doc: readMarkdown(markdown) };
    notes.set(bytes, note);
  }
  const { markdown } = note;
  const start = performance.now();
  if (step === 'parse') markdownParser.parse(markdown, {});
  else if (step === 'read') note.doc = readMarkdown(markdown);
  else writeMarkdown(note.doc);
  return { bytes: markdown.length, ms: performance.now() - start };
}

const keystrokes = recordKeystrokes();
// The keystroke's character is in the editing surface when its input event is dispatched.
document.addEventListener('input', () => keystrokes.changed(), true);

const TYPING_NOTES: Record<number, string> = { 0: 'empty', 256_000: 'large' };
const txtNote = (id: string, contentMarkdown: string): Note => ({
  id,
  notebookId: null,
  title: id,
  titleManual: true,
  format: 'txt',
  contentMarkdown,
  contentHtml: null,
  tagIds: [],
  updatedAt: new Date().toISOString(),
  isDeleted: false,
  commitId: 'c1',
});
await vault.clearLocalData();
await vault.putNote(txtNote('empty', ''));
await vault.putNote(txtNote('large', mixedMarkdown(256_000)));

createRoot(document.getElementById('root') as HTMLElement).render(
  <QueryClientProvider client={createAppQueryClient()}>
    <NotePane />
  </QueryClientProvider>,
);

async function until<T>(find: () => T | null | undefined): Promise<T> {
  for (;;) {
    const found = find();
    if (found !== null && found !== undefined) return found;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Opens the note of `bytes` in the screen's editor and puts the caret in its middle. */
async function openEditor(bytes: number): Promise<void> {
  const id = TYPING_NOTES[bytes];
  if (id === undefined) throw new Error(`no note of ${bytes} bytes`);
  const workspace = useWorkspace.getState();
  workspace.set({ selectedNoteId: null });
  await until(() => document.querySelector('[data-note-pane=""]'));
  workspace.set({ selectedNoteId: id });
  const editor = await until(() => {
    // A note with text opens in its preview.
    if (useWorkspace.getState().viewMode !== 'edit')
      useWorkspace.getState().set({ viewMode: 'edit' });
    return document.querySelector<TiptapEditorHTMLElement>(`[data-note-pane="${id}"] .ProseMirror`)
      ?.editor;
  });
  // Typing goes in the middle of the note, at the end of a paragraph dense with marks.
  const { doc } = editor.state;
  let target = 1;
  doc.descendants((node, pos) => {
    if (target === 1 && node.type.name === 'paragraph' && pos > doc.content.size / 2) {
      target = pos + node.nodeSize - 1;
    }
    return target === 1;
  });
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, target)));
  editor.view.focus();
  await new Promise((resolve) => setTimeout(resolve, 100));
  if (!editor.view.dom.isConnected || !editor.view.hasFocus()) throw new Error('the editor went');
  keystrokes.reset();
}

Object.assign(globalThis, {
  convertOnce,
  openEditor,
  resetKeystrokes: () => keystrokes.reset(),
  keystrokeTimes: () => keystrokes.take(),
});
