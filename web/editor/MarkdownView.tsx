// The read-only rendering of a note's Markdown: the note screen's preview.
export function MarkdownView({ content }: { content: string }) {
  return <pre className="whitespace-pre-wrap p-6">{content}</pre>;
}
