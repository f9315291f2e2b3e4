// The rich editor with its editing engine and Markdown conversion is the largest piece of the
// app; it loads when the first "txt" note opens, so the first render stays small.
import { lazy, Suspense } from 'react';
import type { NoteEditorProps } from '../../editor/NoteEditor';
import { Spinner } from './Spinner';

const NoteEditor = lazy(() =>
  import('../../editor/NoteEditor').then((module) => ({ default: module.NoteEditor })),
);

export function LazyNoteEditor(props: NoteEditorProps) {
  return (
    <Suspense
      fallback={
        <div className="flex flex-1 items-center justify-center" aria-busy="true">
          <Spinner size={20} />
        </div>
      }
    >
      <NoteEditor {...props} />
    </Suspense>
  );
}
