// The rich editor of "txt" notes: reads the note's Markdown and writes Markdown back after
// every change. One editor per note; the note screen gives a new note a new editor.
export interface NoteEditorProps {
  value: string;
  onChange: (markdown: string) => void;
  onUploadImage: (file: File, onSuccess: (url: string) => void, onFailure: () => void) => void;
  /** The accessible label of the editing surface. */
  placeholder: string;
}

export function NoteEditor({ value, onChange, placeholder }: NoteEditorProps) {
  return (
    <textarea
      aria-label={placeholder}
      defaultValue={value}
      onChange={(event) => onChange(event.target.value)}
      className="min-h-0 flex-1 resize-none bg-transparent p-6 outline-none"
    />
  );
}
