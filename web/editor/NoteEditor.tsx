import type { TiptapEditorHTMLElement } from '@tiptap/core';
import type { EditorProps, EditorView } from '@tiptap/pm/view';
import { EditorContent, useEditor } from '@tiptap/react';
import type { Node as PMNode } from '@tiptap/pm/model';
import { useEffect, useMemo, useRef, useState } from 'react';
import { readMarkdown } from './markdown/read';
import { writeMarkdown } from './markdown/write';
import { WRITE_PENDING_EDITS } from './pendingEdits';
import { inSchema, markdownToSlice, plainTextSlice, sliceToMarkdown } from './rich/clipboard';
import { deferredWrite, type DeferredWrite } from './rich/deferredWrite';
import { editorExtensions } from './rich/editorExtensions';
import { imageFilesOf, insertImageFiles, type UploadImage } from './rich/imageInsertion';
import { stripBlobImages } from './rich/stripBlobImages';
import { Toolbar } from './rich/Toolbar';
import './rich/editor.css';

// The rich editor of "txt" notes: reads the note's Markdown and writes Markdown back after
// every change, once the change is on screen. One editor per note; the note screen gives a new
// note a new editor.
/** How many reported texts are remembered as this editor's own until they come back. */
const OWN_TEXTS = 32;

export interface NoteEditorProps {
  value: string;
  onChange: (markdown: string) => void;
  onUploadImage: UploadImage;
  /** The accessible label of the editing surface. */
  placeholder: string;
}

export function NoteEditor({ value, onChange, onUploadImage, placeholder }: NoteEditorProps) {
  // The text last applied and every text reported since, oldest first: a `value` among them is
  // this editor's own text coming back. It may come back late, after newer texts were reported
  // (the screen renders after the next keystroke's write), and must then not replace the newer
  // document.
  const own = useRef([value]);
  const callbacks = useRef({ onChange, onUploadImage });
  useEffect(() => {
    callbacks.current = { onChange, onUploadImage };
  });
  // The document of the last change, written after the paint that shows it (or sooner, see
  // `flushBeforeLeaving`).
  const latest = useRef<PMNode | null>(null);
  const writer = useRef<DeferredWrite | null>(null);
  const report = () => {
    if (latest.current === null) return;
    const markdown = stripBlobImages(writeMarkdown(latest.current));
    own.current.push(markdown);
    if (own.current.length > OWN_TEXTS) own.current.shift();
    callbacks.current.onChange(markdown);
  };
  const reportRef = useRef(report);
  useEffect(() => {
    reportRef.current = report;
  });
  useEffect(() => {
    const deferred = deferredWrite(() => reportRef.current());
    writer.current = deferred;
    const stop = flushBeforeLeaving(deferred.flush);
    return () => {
      writer.current = null;
      stop();
      deferred.flush();
    };
  }, []);

  // The editor compares its options on every render and applies any that differ, so they stay
  // the same objects from one render to the next: the note screen renders again after every
  // written change, and reading the whole note's Markdown there each time cost more than the
  // keystroke. The content is read once, on creation.
  const [initial] = useState(() => ({
    extensions: editorExtensions(),
    content: readMarkdown(value).toJSON(),
  }));
  const editorProps = useMemo(
    (): EditorProps => ({
      attributes: {
        'aria-label': placeholder,
        'aria-multiline': 'true',
        role: 'textbox',
        class: 'markdown-body note-editor-surface',
        spellcheck: 'true',
      },
      clipboardTextSerializer: (slice) => sliceToMarkdown(slice),
      clipboardTextParser: (text, _context, plain, view) =>
        inSchema(plain ? plainTextSlice(text) : markdownToSlice(text), view.state.schema),
      handlePaste: (view, event) => {
        const files = imageFilesOf(event.clipboardData?.files);
        const current = editorOf(view);
        if (files.length === 0 || current === undefined) return false;
        event.preventDefault();
        insertImageFiles(current, files, (...args) => callbacks.current.onUploadImage(...args));
        return true;
      },
      handleDrop: (view, event, _slice, moved) => {
        const files = imageFilesOf(event.dataTransfer?.files);
        const current = editorOf(view);
        if (moved || files.length === 0 || current === undefined) return false;
        event.preventDefault();
        const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
        if (at) current.commands.setTextSelection(at.pos);
        insertImageFiles(current, files, (...args) => callbacks.current.onUploadImage(...args));
        return true;
      },
    }),
    [placeholder],
  );
  const editor = useEditor({
    ...initial,
    editorProps,
    onUpdate: ({ editor: current }) => {
      latest.current = current.state.doc;
      if (writer.current) writer.current.schedule();
      else reportRef.current();
    },
    onBlur: () => writer.current?.flush(),
  });
  useEffect(() => {
    if (editor === null) return;
    const at = own.current.indexOf(value);
    if (at !== -1) {
      own.current = own.current.slice(at);
      return;
    }
    own.current = [value];
    editor.commands.setContent(readMarkdown(value).toJSON(), { emitUpdate: false });
    // The text from outside wins over a change not yet written, as it would had it come later.
    latest.current = null;
  }, [editor, value]);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="order-1 min-h-0 flex-1 overflow-y-auto [scrollbar-gutter:stable]">
        <EditorContent
          editor={editor}
          className="mx-auto w-full max-w-[calc(var(--note-measure)+2*var(--note-measure-gutter))] px-[var(--note-measure-gutter)] py-4"
        />
      </div>
      <div className="order-2 md:order-first">
        <Toolbar
          editor={editor}
          onUploadImage={(...args) => callbacks.current.onUploadImage(...args)}
        />
      </div>
    </div>
  );
}

/** The editor a view belongs to (set on its element when the editor mounts it). */
function editorOf(view: EditorView) {
  return (view.dom as TiptapEditorHTMLElement).editor;
}

/**
 * Writes what waits before anything else can read the note's text: the page being hidden or
 * closed, a shortcut (which may open another note), or the screen about to take a text from
 * outside. Returns the way to stop listening.
 */
function flushBeforeLeaving(flush: () => void): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.key === 'Escape') flush();
  };
  // Capturing on the window runs before the listeners that save the note on these events.
  const options = { capture: true };
  window.addEventListener('keydown', onKey, options);
  window.addEventListener('visibilitychange', flush, options);
  window.addEventListener('pagehide', flush, options);
  window.addEventListener('korvo:before-close', flush, options);
  window.addEventListener(WRITE_PENDING_EDITS, flush);
  return () => {
    window.removeEventListener('keydown', onKey, options);
    window.removeEventListener('visibilitychange', flush, options);
    window.removeEventListener('pagehide', flush, options);
    window.removeEventListener('korvo:before-close', flush, options);
    window.removeEventListener(WRITE_PENDING_EDITS, flush);
  };
}
