// The editor benchmarks' page, bundled for Chromium: reading and writing Markdown at three
// sizes beside markdown-it's parse alone, and an editor whose keystrokes are timed to the
// paint that shows them. Driven by editor-bench.ts.
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { markdownParser } from '../../web/editor/markdown/parser';
import { readMarkdown } from '../../web/editor/markdown/read';
import { writeMarkdown } from '../../web/editor/markdown/write';
import { deferredWrite } from '../../web/editor/rich/deferredWrite';
import { editorExtensions } from '../../web/editor/rich/editorExtensions';
import { stripBlobImages } from '../../web/editor/rich/stripBlobImages';
import { median } from '../median';
import { mixedMarkdown } from './mixedMarkdown';

function time(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

async function conversion(bytes: number) {
  const markdown = mixedMarkdown(bytes);
  const parse: number[] = [];
  const read: number[] = [];
  const write: number[] = [];
  for (let round = 0; round < 5; round++) {
    parse.push(time(() => markdownParser.parse(markdown, {})));
    let doc = readMarkdown(markdown);
    read.push(time(() => (doc = readMarkdown(markdown))));
    // A freshly read document: nothing of it has been written before.
    write.push(time(() => writeMarkdown(doc)));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return {
    bytes: markdown.length,
    parseMs: median(parse),
    readMs: median(read),
    writeMs: median(write),
  };
}

let editor: Editor | null = null;
const keystrokes: number[] = [];
let pressedAt: number | null = null;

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
      const start = pressedAt;
      pressedAt = null;
      // A task queued from the frame callback runs once that frame has been painted.
      if (start !== null) {
        requestAnimationFrame(() =>
          setTimeout(() => keystrokes.push(performance.now() - start), 0),
        );
      }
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
  keystrokes.length = 0;
}

document.addEventListener(
  'keydown',
  (event) => {
    pressedAt = event.timeStamp;
  },
  true,
);

Object.assign(globalThis, {
  runConversion: async () => ({
    small: await conversion(100_000),
    medium: await conversion(1_000_000),
    large: await conversion(4_000_000),
  }),
  openEditor: (bytes: number) => openEditor(bytes === 0 ? '' : mixedMarkdown(bytes)),
  keystrokeTimes: () => [...keystrokes],
});
