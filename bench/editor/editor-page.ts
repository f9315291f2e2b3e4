// The editor benchmarks' page, bundled for Chromium: reading and writing Markdown at three
// sizes beside markdown-it's parse alone, and an editor whose keystrokes are timed to the
// paint that shows them (keystrokePaint.ts). Driven by editor-bench.ts.
import { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { markdownParser } from '../../web/editor/markdown/parser';
import { readMarkdown } from '../../web/editor/markdown/read';
import { writeMarkdown } from '../../web/editor/markdown/write';
import { deferredWrite } from '../../web/editor/rich/deferredWrite';
import { editorExtensions } from '../../web/editor/rich/editorExtensions';
import { stripBlobImages } from '../../web/editor/rich/stripBlobImages';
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

let editor: Editor | null = null;
const keystrokes = recordKeystrokes();

function openEditor(markdown: string): void {
  editor?.destroy();
  // What the note editor does after every change: the Markdown is written after the paint.
  const writer = deferredWrite(() => {
    if (editor === null) return;
    (globalThis as { lastMarkdown?: string }).lastMarkdown = stripBlobImages(
      writeMarkdown(editor.state.doc),
    );
  });
  document.body.innerHTML = '<div id="mount" style="height:100vh;overflow:auto"></div>';
  editor = new Editor({
    element: document.getElementById('mount'),
    extensions: editorExtensions(),
    editorProps: { attributes: { class: 'markdown-body note-editor-surface', spellcheck: 'true' } },
    content: readMarkdown(markdown).toJSON(),
    onUpdate: () => {
      keystrokes.changed();
      writer.schedule();
    },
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
  keystrokes.reset();
}

Object.assign(globalThis, {
  convertOnce,
  openEditor: (bytes: number) => openEditor(bytes === 0 ? '' : mixedMarkdown(bytes)),
  resetKeystrokes: () => keystrokes.reset(),
  keystrokeTimes: () => keystrokes.take(),
});
