// The read-only rendering of a note's Markdown: the note screen's preview. The renderer loads
// on first use, so the app's first render does not carry the Markdown libraries.
import { lazy, Suspense } from 'react';

const MarkdownRenderer = lazy(() => import('./viewer/MarkdownRenderer'));

export function MarkdownView({ content }: { content: string }) {
  return (
    <Suspense fallback={<div className="markdown-body" aria-busy="true" />}>
      <MarkdownRenderer content={content} />
    </Suspense>
  );
}
