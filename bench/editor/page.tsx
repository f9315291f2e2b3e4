// The editor benchmarks' page, built like the app: reading and writing Markdown at three sizes
// beside markdown-it's parse alone, and the note editor whose keystrokes are timed to the
// paint that shows them (keystrokePaint.ts). Driven by editor-bench.ts.
import type { TiptapEditorHTMLElement } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import './page.css';
import { NoteEditor } from '../../web/editor/NoteEditor';
import { markdownParser } from '../../web/editor/markdown/parser';
import { readMarkdown } from '../../web/editor/markdown/read';
import { writeMarkdown } from '../../web/editor/markdown/write';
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

/** The note as the note screen holds it: every text the editor reports is its new value. */
function Note({ initial }: { initial: string }) {
  const [text, setText] = useState(initial);
  return (
    <NoteEditor
      value={text}
      onChange={setText}
      onUploadImage={(_file, _onSuccess, onFailure) => onFailure()}
      placeholder="Note"
    />
  );
}

const root = createRoot(document.getElementById('root') as HTMLElement);
let opened = 0;

function openEditor(markdown: string): void {
  flushSync(() => root.render(<Note key={++opened} initial={markdown} />));
  const editor = document.querySelector<TiptapEditorHTMLElement>('.ProseMirror')?.editor;
  if (editor === undefined) throw new Error('the editor did not mount');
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
  keystrokes.reset();
}

Object.assign(globalThis, {
  convertOnce,
  openEditor: (bytes: number) => openEditor(bytes === 0 ? '' : mixedMarkdown(bytes)),
  resetKeystrokes: () => keystrokes.reset(),
  keystrokeTimes: () => keystrokes.take(),
});
