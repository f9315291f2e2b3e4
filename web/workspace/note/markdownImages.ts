// Image references put into Markdown source while their uploads run. Each upload finds its
// own placeholder by its exact text, never by position, so uploads that end in any order and
// typing meanwhile all land where they belong.

export interface ImagePlaceholder {
  file: File;
  text: string;
}

/** Random base-36 digits that tell placeholders of files of the same name apart. */
export function randomToken(): string {
  const bytes = crypto.getRandomValues(new Uint32Array(2));
  return [...bytes].map((value) => value.toString(36)).join('');
}

export function placeholderFor(file: File, token: string): ImagePlaceholder {
  return { file, text: `![uploading ${file.name}…](uploading:${token})` };
}

/** The alt text of an uploaded image: its file name without the last extension. */
export function altTextOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

/** Replaces the first occurrence of `placeholder`; text where the user changed it stays as it is. */
export function replacePlaceholder(text: string, placeholder: string, replacement: string): string {
  const at = text.indexOf(placeholder);
  if (at < 0) return text;
  return text.slice(0, at) + replacement + text.slice(at + placeholder.length);
}

/** Puts `inserted` in place of the selection; the cursor goes after it. */
export function insertAt(
  text: string,
  start: number,
  end: number,
  inserted: string,
): { text: string; cursor: number } {
  return {
    text: text.slice(0, start) + inserted + text.slice(end),
    cursor: start + inserted.length,
  };
}

/** An image appended to a note's content: after a blank line, or as the whole content. */
export function appendImage(content: string, url: string): string {
  const reference = `![](${url})`;
  return content.trim() === '' ? reference : `${content}\n\n${reference}`;
}

export function imageFiles(files: FileList | readonly File[] | null | undefined): File[] {
  return [...(files ?? [])].filter((file) => file.type.startsWith('image/'));
}
