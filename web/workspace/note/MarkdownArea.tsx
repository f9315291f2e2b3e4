// The plain text area of the note screen. Pasted or dropped images become placeholders at the
// selection while they upload; each is then replaced where it stands by its own text.
import {
  useLayoutEffect,
  useRef,
  type ClipboardEvent,
  type DragEvent,
  type RefObject,
} from 'react';
import { useI18n } from '../../prefs/i18n';
import { showToast } from '../kit';
import {
  altTextOf,
  imageFiles,
  insertAt,
  placeholderFor,
  randomToken,
  replacePlaceholder,
} from './markdownImages';

export interface MarkdownAreaProps {
  noteId: string;
  text: string;
  markdown: boolean;
  /** Changes when the text was replaced from outside; the selection is then put back. */
  replaced: number;
  onChange: (text: string) => void;
  /** Applies a change to the note's text, on screen or, once the user left it, where it is stored. */
  changeNote: (noteId: string, change: (text: string) => string) => void;
  upload: (file: File) => Promise<string>;
  failureMessage: (error: unknown) => string;
  areaRef: RefObject<HTMLTextAreaElement | null>;
}

export function MarkdownArea({
  noteId,
  text,
  markdown,
  replaced,
  onChange,
  changeNote,
  upload,
  failureMessage,
  areaRef,
}: MarkdownAreaProps) {
  const { t } = useI18n();
  const selection = useRef<[number, number]>([0, 0]);

  // The area is not controlled: reading back a long text from the element on every keystroke
  // costs more than the keystroke itself. Only a text that did not come from typing is written.
  const typed = useRef<string | null>(null);
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (area === null || text === typed.current) return;
    typed.current = text;
    area.value = text;
  }, [text, areaRef]);

  useLayoutEffect(() => {
    const area = areaRef.current;
    if (area === null || replaced === 0) return;
    const [start, end] = selection.current;
    area.setSelectionRange(Math.min(start, text.length), Math.min(end, text.length));
    // Only a replacement from outside moves the cursor back; typing keeps it where it is.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [replaced]);

  const remember = (area: HTMLTextAreaElement) => {
    selection.current = [area.selectionStart, area.selectionEnd];
  };

  function insertImages(files: File[]): void {
    const area = areaRef.current;
    const placeholders = files.map((file) => placeholderFor(file, randomToken()));
    const start = area?.selectionStart ?? text.length;
    const end = area?.selectionEnd ?? text.length;
    const inserted = insertAt(text, start, end, placeholders.map((p) => p.text).join('\n\n'));
    onChange(inserted.text);
    requestAnimationFrame(() => {
      areaRef.current?.focus();
      areaRef.current?.setSelectionRange(inserted.cursor, inserted.cursor);
    });
    for (const placeholder of placeholders) {
      upload(placeholder.file).then(
        (url) =>
          changeNote(noteId, (current) =>
            replacePlaceholder(
              current,
              placeholder.text,
              `![${altTextOf(placeholder.file.name)}](${url})`,
            ),
          ),
        (error: unknown) => {
          changeNote(noteId, (current) => replacePlaceholder(current, placeholder.text, ''));
          showToast(failureMessage(error));
        },
      );
    }
  }

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = imageFiles(event.clipboardData.files);
    if (files.length === 0) return;
    event.preventDefault();
    insertImages(files);
  };
  const onDrop = (event: DragEvent<HTMLTextAreaElement>) => {
    const files = imageFiles(event.dataTransfer.files);
    if (files.length === 0) return;
    event.preventDefault();
    insertImages(files);
  };
  const onDragOver = (event: DragEvent<HTMLTextAreaElement>) => {
    if (event.dataTransfer.types.includes('Files')) event.preventDefault();
  };

  return (
    <textarea
      ref={areaRef}
      onChange={(event) => {
        remember(event.currentTarget);
        typed.current = event.target.value;
        onChange(typed.current);
      }}
      onSelect={(event) => remember(event.currentTarget)}
      onKeyUp={(event) => remember(event.currentTarget)}
      onMouseUp={(event) => remember(event.currentTarget)}
      onPaste={onPaste}
      onDrop={onDrop}
      onDragOver={onDragOver}
      spellCheck={false}
      placeholder={t('editor.placeholder')}
      aria-label={markdown ? t('editor.markdownEditor') : t('editor.textEditor')}
      className={`mx-auto block h-full w-full max-w-[calc(var(--note-measure)+2*var(--note-measure-gutter))] resize-none bg-transparent px-5 pt-2 pb-24 text-ink outline-none placeholder:text-ink-subtle md:px-6 md:pt-4 md:pb-32 ${markdown ? 'font-mono text-[14px] leading-6' : 'font-sans text-base leading-7'}`}
    />
  );
}
