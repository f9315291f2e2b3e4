// The viewer's rendering: CommonMark with the GFM extensions and math, then typeset math,
// highlighted code, diagrams and images. Loaded apart from the app's first render; KaTeX, the
// highlighter and the diagram library load later still, when a note first needs them.
import { memo, useEffect, useMemo, useState } from 'react';
import type { Element, Root } from 'hast';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { filterAddress } from './addressFilter';
import { BlockCache } from './blockCache';
import { splitAtHeadings } from './chunks';
import { loaded, loadHighlight, loadTypeset } from './libraries';
import { markdownComponents } from './markdownComponents';
import { BLOCK_TAG, rehypeViewer, type CachedBlock, type ViewerNeeds } from './rehypeViewer';

const EMPTY_NOTE = '_Nothing to preview yet._';
const remarkPlugins = [remarkGfm, remarkMath];

/** Draws a cached block: the same React element every time, so React skips the whole block. */
function blockComponent(cache: BlockCache<CachedBlock>) {
  return function CachedBlockView({ node }: { node?: Element }) {
    const block = cache.peek(String(node?.properties.dataBlock ?? ''));
    if (!block) return null;
    block.element ??= toJsxRuntime({ type: 'root', children: block.nodes } as Root, {
      Fragment,
      jsx,
      jsxs,
      components: markdownComponents,
    });
    return block.element;
  };
}

/** One piece of the note, with its own block cache; React skips it while its text is unchanged. */
const Chunk = memo(function Chunk({
  text,
  needs,
}: {
  text: string;
  needs: ViewerNeeds;
  /** Changes when a library has loaded, so that every piece draws what it now can. */
  librariesLoaded: number;
}) {
  const [cache] = useState(() => new BlockCache<CachedBlock>());
  const components = useMemo(
    () => ({ ...markdownComponents, [BLOCK_TAG]: blockComponent(cache) }) as Components,
    [cache],
  );
  return (
    <Markdown
      remarkPlugins={remarkPlugins}
      rehypePlugins={[[rehypeViewer, { cache, libraries: loaded, needs }]]}
      components={components}
      urlTransform={filterAddress}
    >
      {text}
    </Markdown>
  );
});

export default function MarkdownRenderer({ content }: { content: string }) {
  const [librariesLoaded, setLibrariesLoaded] = useState(0);
  // Kept across renderings: a piece React skips has said what it needs before.
  const [needs] = useState<ViewerNeeds>(() => ({ math: false, code: false }));

  useEffect(() => {
    const loading: Promise<unknown>[] = [];
    if (needs.math && !loaded.typeset) loading.push(loadTypeset());
    if (needs.code && !loaded.highlight) loading.push(loadHighlight());
    if (loading.length === 0) return;
    let current = true;
    // A library that cannot load leaves its blocks as source text, which is still readable;
    // the next change of the content tries again (not this rendering, which would loop).
    void Promise.allSettled(loading).then((results) => {
      if (!current || results.every((result) => result.status === 'rejected')) return;
      setLibrariesLoaded((count) => count + 1);
    });
    return () => {
      current = false;
    };
  });

  const text = content.trim() === '' ? EMPTY_NOTE : content;
  const chunks = useMemo(() => splitAtHeadings(text), [text]);
  return (
    <div className="markdown-body">
      {chunks.map((chunk, index) => (
        <Chunk key={index} text={chunk} needs={needs} librariesLoaded={librariesLoaded} />
      ))}
    </div>
  );
}
