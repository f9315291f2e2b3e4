// The rich editor mounted for browser tests: in a box of a desktop window's size, every text it
// reports kept in order.
import type { Editor } from '@tiptap/core';
import { render } from '@testing-library/react';
import { NoteEditor } from './NoteEditor';
import type { UploadImage } from './rich/imageInsertion';

export interface MountedEditor {
  surface: HTMLElement;
  editor: Editor;
  changes: string[];
  /** The last text reported, or "" before any. */
  last: () => string;
  container: HTMLElement;
}

export function mountNoteEditor(
  value = '',
  onUploadImage: UploadImage = () => undefined,
): MountedEditor {
  const changes: string[] = [];
  const { container } = render(
    <div style={{ display: 'flex', height: '600px', width: '900px' }}>
      <NoteEditor
        value={value}
        onChange={(md) => changes.push(md)}
        onUploadImage={onUploadImage}
        placeholder="Text"
      />
    </div>,
  );
  const surface = container.querySelector('[role="textbox"]') as HTMLElement;
  const { editor } = surface as HTMLElement & { editor: Editor };
  return { surface, editor, changes, last: () => changes.at(-1) ?? '', container };
}
