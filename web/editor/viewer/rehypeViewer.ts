// The viewer's own step between the Markdown tree and the page: math is typeset and fenced code
// highlighted when those libraries are loaded (otherwise the rendering says it needs them).
// Each such block is kept in the cache of the last rendering by its exact input and stands in
// the tree as one placeholder element, so that a re-render after a small edit neither redoes
// nor redraws the blocks that did not change.
import type { Element, ElementContent, Nodes, Parents, Root } from 'hast';
import type { ReactNode } from 'react';
import type { BlockCache } from './blockCache';
import type { LoadedLibraries } from './libraries';

/** The element that stands for a cached block; its `dataBlock` property is the cache key. */
export const BLOCK_TAG = 'korvo-block';

export interface CachedBlock {
  nodes: ElementContent[];
  /** Made once from `nodes` by the first rendering that shows the block. */
  element?: ReactNode;
}

export interface ViewerNeeds {
  math: boolean;
  code: boolean;
}

export interface RehypeViewerOptions {
  cache: BlockCache<CachedBlock>;
  libraries: LoadedLibraries;
  /** Set during the transform: which libraries this content would use but are not loaded. */
  needs: ViewerNeeds;
}

const NO_HIGHLIGHT = new Set(['no-highlight', 'nohighlight']);

function classesOf(element: Element): string[] {
  const value = element.properties.className;
  return Array.isArray(value) ? value.map(String) : [];
}

function textOf(node: Nodes): string {
  if (node.type === 'text') return node.value;
  if ('children' in node) return node.children.map((child) => textOf(child)).join('');
  return '';
}

/** The language a code element names by a "language-" or "lang-" class. */
export function codeLanguage(classes: string[]): string | undefined {
  for (const name of classes) {
    if (name.startsWith('language-')) return name.slice('language-'.length);
    if (name.startsWith('lang-')) return name.slice('lang-'.length);
  }
  return undefined;
}

function isMath(classes: string[]): boolean {
  return (
    classes.includes('language-math') ||
    classes.includes('math-display') ||
    classes.includes('math-inline')
  );
}

function placeholder(key: string): Element {
  return { type: 'element', tagName: BLOCK_TAG, properties: { dataBlock: key }, children: [] };
}

export function rehypeViewer(options: RehypeViewerOptions) {
  const { cache, libraries, needs } = options;

  function typeset(element: Element, display: boolean): Element | undefined {
    const typesetMath = libraries.typeset;
    if (!typesetMath) {
      needs.math = true;
      return undefined;
    }
    const tex = textOf(element);
    const key = `${display ? 'D' : 'I'}\u0000${tex}`;
    cache.get(key, () => ({ nodes: typesetMath(tex, display) }));
    return placeholder(key);
  }

  /** A fenced code block that names a language: highlighted, or plain when it has no grammar. */
  function highlight(pre: Element, code: Element): Element {
    const classes = classesOf(code);
    const language = codeLanguage(classes);
    if (language === undefined || language === 'mermaid') return pre;
    if (classes.some((name) => NO_HIGHLIGHT.has(name))) return pre;
    const marked: Element = {
      ...code,
      properties: { ...code.properties, className: ['hljs', ...classes] },
    };
    const highlightCode = libraries.highlight;
    if (!highlightCode) {
      needs.code = true;
      return { ...pre, children: [marked] };
    }
    const text = textOf(code);
    const key = `C\u0000${classes.join(' ')}\u0000${text}`;
    cache.get(key, () => {
      const children = highlightCode(language.toLowerCase(), text) ?? marked.children;
      return { nodes: [{ ...pre, position: undefined, children: [{ ...marked, children }] }] };
    });
    return placeholder(key);
  }

  function walk(parent: Parents): void {
    parent.children = parent.children.map((child) => {
      if (child.type !== 'element') return child;
      const first = child.children[0];
      const fencedCode =
        child.tagName === 'pre' && first?.type === 'element' && first.tagName === 'code'
          ? first
          : undefined;
      if (fencedCode && classesOf(fencedCode).includes('language-math')) {
        return typeset(fencedCode, true) ?? child;
      }
      const classes = classesOf(child);
      if (isMath(classes)) return typeset(child, classes.includes('math-display')) ?? child;
      if (fencedCode) return highlight(child, fencedCode);
      walk(child);
      return child;
    }) as typeof parent.children;
  }

  return (tree: Root) => {
    cache.begin();
    walk(tree);
    cache.end();
  };
}
