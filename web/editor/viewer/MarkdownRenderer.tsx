// The viewer's rendering: CommonMark with the GFM extensions and math, then typeset math,
// highlighted code, diagrams and images. Loaded apart from the app's first render; KaTeX, the
// highlighter and the diagram library load later still, when a note first needs them.
import { useEffect, useState } from 'react';
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import type { ElementContent } from 'hast';
import { filterAddress } from './addressFilter';
import { BlockCache } from './blockCache';
import { loaded, loadHighlight, loadTypeset } from './libraries';
import { markdownComponents } from './markdownComponents';
import { rehypeViewer, type ViewerNeeds } from './rehypeViewer';

const EMPTY_NOTE = '_Nothing to preview yet._';
const remarkPlugins = [remarkGfm, remarkMath];

export default function MarkdownRenderer({ content }: { content: string }) {
  const [cache] = useState(() => new BlockCache<ElementContent[] | undefined>());
  const [, setLibrariesLoaded] = useState(0);
  const needs: ViewerNeeds = { math: false, code: false };

  useEffect(() => {
    const loading: Promise<unknown>[] = [];
    if (needs.math && !loaded.typeset) loading.push(loadTypeset());
    if (needs.code && !loaded.highlight) loading.push(loadHighlight());
    if (loading.length === 0) return;
    let current = true;
    // A library that cannot load leaves its blocks as source text, which is still readable.
    void Promise.allSettled(loading).then(() => {
      if (current) setLibrariesLoaded((count) => count + 1);
    });
    return () => {
      current = false;
    };
  });

  const text = content.trim() === '' ? EMPTY_NOTE : content;
  return (
    <div className="markdown-body">
      <Markdown
        remarkPlugins={remarkPlugins}
        rehypePlugins={[[rehypeViewer, { cache, libraries: loaded, needs }]]}
        components={markdownComponents}
        urlTransform={filterAddress}
      >
        {text}
      </Markdown>
    </div>
  );
}
